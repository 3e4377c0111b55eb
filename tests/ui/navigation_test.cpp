// Zoom boxes, the resize box and the moves through the tree, driven as a user
// drives them: mouse presses and moves on the shapes, the speed buttons, the
// zoom-in dialog answered through its seam, and the timer ticked by hand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <cstdlib>

#include "maps/map_file.h"
#include "render/image_cache.h"
#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

using vorlune::test::ReadFile;
using vorlune::test::WriteFile;

TBoxRect Geometry(const QWidget* w) { return {w->x(), w->y(), w->width(), w->height()}; }

void Mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Press on `shape` at `at`, move the pointer by (dx, dy) in `steps` moves,
// release: QTest's mouse, as a user's would arrive. The shape may move under
// the pointer, so each position is taken in its coordinates anew.
void Drag(QWidget* shape, QPoint at, int dx, int dy, int steps = 1) {
    const QPoint global = shape->mapToGlobal(at);
    QTest::mousePress(shape, Qt::LeftButton, Qt::NoModifier, at);
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(shape, shape->mapFromGlobal(global + QPoint(dx * i / steps, dy * i / steps)));
    }
    QTest::mouseRelease(shape, Qt::LeftButton, Qt::NoModifier, shape->mapFromGlobal(global + QPoint(dx, dy)));
}

void Press(QWidget* shape) {
    Mouse(shape, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
    Mouse(shape, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::LeftButton, Qt::NoButton);
}

class NavigationTest : public WindowsTest {
protected:
    TMapNode* Current() { return formMain->MapNode(slCurrent); }
    int Ticks() { return TicksUntilReady(); }
};

TEST_F(NavigationTest, AZoomBoxDrawnWithTheResizeBoxBecomesAComputedChild) {
    StartReady();
    const QImage rootPicture = formMain->ImageCurrent->Picture();
    formMain->SpeedButtonNewZoomBox->click();
    ASSERT_EQ(formMain->MainMode(), mmNewZoomBox);
    EXPECT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{96, 80, 192, 160}));
    struct Handle {
        TShape* shape;
        TBoxRect at;
    } handles[] = {
        {formMain->ResizeBoxT, {190, 78, 5, 5}},  {formMain->ResizeBoxB, {190, 238, 5, 5}},
        {formMain->ResizeBoxL, {94, 158, 5, 5}},  {formMain->ResizeBoxR, {285, 158, 6, 5}},
        {formMain->ResizeBoxLT, {94, 78, 5, 5}},  {formMain->ResizeBoxRT, {285, 78, 6, 5}},
        {formMain->ResizeBoxLB, {94, 238, 5, 5}}, {formMain->ResizeBoxRB, {285, 238, 6, 5}},
    };
    for (const auto& h : handles) {
        EXPECT_EQ(Geometry(h.shape), h.at) << h.shape->objectName().toStdString();
        EXPECT_TRUE(Shown(h.shape));
    }
    EXPECT_EQ(formMain->ResizeBoxRT->cursor().shape(), Qt::SizeBDiagCursor);

    // the bottom-right handle dragged far out: the box stops at the map's edges
    Drag(formMain->ResizeBoxRB, {2, 2}, 200, 200);
    EXPECT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{96, 80, 288, 240}));
    EXPECT_EQ(formMain->MainMode(), mmNewZoomBox);
    // the top-left handle back in, then the box moved: each move keeps the aspect
    Drag(formMain->ResizeBoxLT, {2, 2}, 96, 80);
    EXPECT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{192, 160, 192, 160}));
    Drag(formMain->ResizeBox, {50, 50}, -1000, -1000);
    EXPECT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{3, 3, 192, 160}));
    // past the opposite corner: the minimum, with the fixed corner in place
    Drag(formMain->ResizeBoxLT, {2, 2}, 400, 400);
    EXPECT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{171, 143, 24, 20}));
    // a drag in many small steps ends where one long move would
    Drag(formMain->ResizeBoxLT, {2, 2}, -167, -140, 20);
    EXPECT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{3, 3, 192, 160}));
    Drag(formMain->ResizeBox, {50, 50}, 93, 77);
    const TBoxRect box{96, 80, 192, 160};
    ASSERT_EQ(Geometry(formMain->ResizeBox), box);
    // moves without a held button change nothing
    Mouse(formMain->ResizeBox, QEvent::MouseMove, {60, 60}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(Geometry(formMain->ResizeBox), box);

    zoomInAnswer = [](TZoomInDlg& dlg) {
        EXPECT_EQ(dlg.EditTitle->text(), "Map2");  // the number the new map will get
        EXPECT_EQ(dlg.ListBoxMaxIteration->count(), 8);
        EXPECT_EQ(dlg.ListBoxMaxIteration->item(0)->text(), "  100");
        EXPECT_EQ(dlg.ListBoxMaxIteration->item(7)->text(), " 5000");
        EXPECT_EQ(dlg.ListBoxMaxIteration->currentRow(), 0);  // the parent's limit, 100
        dlg.EditTitle->setText(QStringLiteral("左の芽"));
        dlg.ListBoxMaxIteration->setCurrentRow(2);  // 300
        return int(QDialog::Accepted);
    };
    formMain->SpeedButtonZoomIn->click();
    EXPECT_EQ(formMain->MainMode(), mmZoomIn);
    EXPECT_FALSE(Shown(formMain->ResizeBox));
    EXPECT_FALSE(Shown(formMain->ResizeBoxRB));
    TMapNode* child = Current();
    ASSERT_EQ(child->Parent(), Root());
    EXPECT_EQ(child->Text, "左の芽");
    EXPECT_EQ(child->Data.MapNo, 2);
    EXPECT_EQ(child->Data.MaxIteration, 300);
    EXPECT_EQ(child->Data.R1, -1.45L);
    EXPECT_EQ(child->Data.I1, (320 - (80 + 160)) * 3.0L / 384 + -1.2L);  // product first, then the division
    EXPECT_EQ(child->Data.Span, 1.5L);
    EXPECT_EQ(formMain->ImageWide->Picture(), rootPicture);  // the old current map, at once
    EXPECT_EQ(formMain->LabelMaxIter->text(), "MaxIter.[ 300]");
    // the guides mark the new map: cross on the Entire map, frame on the Wide map
    EXPECT_TRUE(Shown(formMain->EntireGuideLineH));
    EXPECT_EQ(formMain->EntireGuideLineH->pos(), QPoint(78, 80));
    EXPECT_EQ(formMain->EntireGuideLineV->pos(), QPoint(96, 62));
    EXPECT_EQ(Geometry(formMain->WideGuideBox), (TBoxRect{48, 40, 96, 80}));

    EXPECT_EQ(Ticks(), 320);  // one row per tick
    auto expected = std::make_unique<TBmp256>();
    RenderMap(child->Data, *expected);
    EXPECT_EQ(formMain->MapBmp(slCurrent).Bits, expected->Bits);
    EXPECT_EQ(ReadFile(dir.file("Map2.bmp")), expected->ToFileBytes());
    EXPECT_EQ(formMain->LabelMag->text(), "Mag.[                2.0]");
    EXPECT_TRUE(errors.empty());

    // the tree is there again after a restart
    ASSERT_TRUE(formMain->close());
    TearDown();
    SetUp();
    StartReady();
    ASSERT_EQ(Root()->ChildCount(), 1);
    EXPECT_EQ(Root()->Child(0)->Text, "左の芽");
    EXPECT_EQ(Root()->Child(0)->Data.Span, 1.5L);
}

TEST_F(NavigationTest, TheRoadOfAZoomInAsProposedWritesTheExampleMapFile) {
    StartReady();
    formMain->SpeedButtonNewZoomBox->click();
    formMain->SpeedButtonZoomIn->click();  // the dialog as proposed: "Map2", 100
    EXPECT_EQ(zoomInDlg->EditTitle->text(), "Map2");
    EXPECT_EQ(zoomInDlg->ListBoxMaxIteration->currentRow(), 0);
    EXPECT_EQ(TicksUntilReady(), 320);
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_TRUE(vorlune::FileExists(dir.file("Map2.bmp")));
    formMain->SpeedButtonUpdateMapFile->click();
    std::string expected = ReadFile(vorlune::test::TestData("mapfile_example/Vrl.map"));
    expected.replace(expected.find("C:\\Maps\\Vrl.map"), 15, dir.file("Vrl.map"));
    EXPECT_EQ(ReadFile(dir.file("Vrl.map")), expected);
    EXPECT_TRUE(errors.empty());

    // README picture: a zoom box being placed, with the cross and the frame
    formMain->SpeedButtonNewZoomBox->click();
    Drag(formMain->ResizeBoxRB, {2, 2}, -60, -50);
    const QImage shot = formMain->grab().toImage();
    EXPECT_EQ(shot.pixel(formMain->ResizeBox->mapTo(formMain, QPoint(0, 0))) & 0xFFFFFF, 0xFFFFFFu);
    if (const char* path = std::getenv("VORLUNE_ZOOMBOX_SCREENSHOT")) shot.save(path);
}

TEST_F(NavigationTest, EveryZoomModeEnablesWhatItShould) {
    Start();
    // before the first tick: what mmNone gives
    ExpectEnabled(*formMain, {"miFileUpdateMapFile", "miFileExit", "miHelpAbout"},
                  {"miEditTitle", "miZoomNewZoomBox", "miZoomIn", "miZoomOut", "miZoomAbort", "miHelpMode"});
    EXPECT_FALSE(formMain->SpeedButtonZoomIn->isEnabled());
    TicksUntilReady();
    zoomPrmDlg->AddZoomPrm(Root(), "child", ZoomPrmAt(-1.45L, -0.575L, 1.5L));
    formMain->SpeedButtonNewZoomBox->click();                 // mmNewZoomBox
    formMain->ResizeBoxMouseDown(formMain->ResizeBox, 5, 5);  // mmDragZoomBox
    EXPECT_EQ(formMain->MainMode(), mmDragZoomBox);
    ExpectEnabled(*formMain, {"miZoomDisplayZoomBox", "miZoomAbort", "piAbort"},
                  {"miZoomIn", "miZoomNewZoomBox", "miEditTitle", "miZoomOut"});
    formMain->ResizeBoxMouseUp(formMain->ResizeBox);
    formMain->SpeedButtonDisplayZoomBox->click();  // mmSelectZoomBox
    ExpectEnabled(*formMain, {"miZoomNewZoomBox", "miZoomAbort"},
                  {"miZoomIn", "miEditDeleteZoomBox", "miZoomDisplayZoomBox", "miEditTitle"});
    formMain->ZoomBoxMouseDown(formMain->ZoomBoxShape(1));  // mmZoomBoxSelected
    ExpectEnabled(*formMain, {"miZoomNewZoomBox", "miZoomIn", "miEditDeleteZoomBox", "miZoomAbort", "piZoomIn"},
                  {"miZoomDisplayZoomBox", "miEditTitle", "miEditPalette", "miHelpMode"});
    EXPECT_TRUE(formMain->SpeedButtonDeleteZoomBox->isEnabled());
    formMain->SpeedButtonZoomIn->click();  // mmZoomIn, computing: nothing but exit, introduction, about
    EXPECT_EQ(formMain->MainMode(), mmZoomIn);
    ExpectEnabled(*formMain, {"miFileExit", "miHelpIntroduction", "miHelpAbout"},
                  {"miFileUpdateMapFile", "miZoomNewZoomBox", "miZoomIn", "miZoomOut", "miZoomJumpToEntire",
                   "miZoomAbort", "miEditCopyToClipboard", "miOptionDisplayMapWindow", "miHelpMode"});
    TicksUntilReady();
    ExpectEnabled(*formMain, {"miZoomOut", "miZoomJumpToEntire", "piZoomOut", "piJumptoEntire"},
                  {"miZoomDisplayZoomBox"});
    EXPECT_TRUE(formMain->SpeedButtonZoomOut->isEnabled());
}

TEST_F(NavigationTest, TheMapWindowStaysUpAndOpensACollapsedParentForANewChild) {
    StartReady();
    formMain->SpeedButtonDisplayMapWindow->click();
    ASSERT_TRUE(zoomPrmDlg->isVisible());
    EXPECT_FALSE(zoomPrmDlg->isMinimized());
    QTest::keyClick(zoomPrmDlg, Qt::Key_Escape);
    EXPECT_TRUE(zoomPrmDlg->isVisible());  // no key closes it

    zoomPrmDlg->AddZoomPrm(Root(), "first", ZoomPrmAt(-1.45L, -0.575L, 1.5L));
    zoomPrmDlg->ItemOf(Root())->setExpanded(false);  // the user collapses the root
    TMapNode* second = zoomPrmDlg->AddZoomPrm(Root(), "second", ZoomPrmAt(-1.0L, -0.3L, 0.75L));
    EXPECT_TRUE(zoomPrmDlg->ItemOf(Root())->isExpanded());
    EXPECT_TRUE(Root()->Expanded);
    EXPECT_NE(zoomPrmDlg->ItemOf(second), nullptr);
}

TEST_F(NavigationTest, ZoomBoxesShowTheFirstTenChildrenAndOneIsSelected) {
    StartReady();
    TMapNode* root = Root();
    for (int i = 0; i < 12; ++i) {
        // child i: a 48 x 40 box at 24 i, 8 i
        zoomPrmDlg->AddZoomPrm(
            root, "c" + std::to_string(i),
            ZoomPrmAt(-2.2L + 3.0L * 24 * i / 384, -1.2L + 3.0L * (280 - 8 * i) / 384, 3.0L * 48 / 384));
    }
    formMain->UpdateMainMenu();
    formMain->UpdateSpeedButton();
    formMain->SpeedButtonDisplayZoomBox->click();
    ASSERT_EQ(formMain->MainMode(), mmSelectZoomBox);
    EXPECT_EQ(formMain->LabelStatus->text(), QStringLiteral("ズーム枠を選択してください。"));
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(Shown(formMain->ZoomBoxShape(i))) << i;
        EXPECT_EQ(formMain->ZoomBoxNode(i), root->Child(i - 1));
        EXPECT_EQ(Geometry(formMain->ZoomBoxShape(i)), (TBoxRect{24 * (i - 1) + 1, 8 * (i - 1), 48, 40})) << i;
    }
    Press(formMain->ZoomBoxShape(3));
    Press(formMain->ZoomBoxShape(5));
    EXPECT_EQ(formMain->SelectedZoomBox(), 5);
    EXPECT_EQ(formMain->ZoomBoxShape(3)->PenColor(), QColor(Qt::white));
    EXPECT_EQ(formMain->ZoomBoxShape(5)->PenColor(), QColor(Qt::red));
    EXPECT_EQ(formMain->MainMode(), mmZoomBoxSelected);
    EXPECT_EQ(formMain->LabelStatus->text(), QStringLiteral("選択されたズーム枠 : Map6[c4]"));

    // ten children refuse an eleventh box, however they were made
    formMain->SpeedButtonNewZoomBox->click();
    EXPECT_EQ(errors, std::vector<std::string>{"Sorry, Zoom Boxes are limited up to ten. Please nest."});
    EXPECT_EQ(formMain->MainMode(), mmZoomBoxSelected);

    // zoom into the selected box; its cache file is read, nothing is computed
    TMapNode* chosen = root->Child(4);
    auto cached = std::make_unique<TBmp256>();
    RenderMap(chosen->Data, *cached);
    ASSERT_TRUE(cached->SaveToFile(dir.file("Map6.bmp")));
    formMain->SpeedButtonZoomIn->click();
    for (int i = 1; i <= 10; ++i) EXPECT_FALSE(Shown(formMain->ZoomBoxShape(i)));
    EXPECT_EQ(formMain->SelectedZoomBox(), 0);
    EXPECT_EQ(Current(), chosen);
    EXPECT_LE(Ticks(), 2);
    EXPECT_EQ(formMain->MapBmp(slCurrent).Bits, cached->Bits);

    // a press on a zoom box outside the zoom-box modes changes nothing
    formMain->ZoomBoxMouseDown(formMain->ZoomBoxShape(1));
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_EQ(formMain->SelectedZoomBox(), 0);
}

TEST_F(NavigationTest, ZoomOutAndJumpsReuseTheImagesOnScreen) {
    StartReady();
    TMapNode* a = zoomPrmDlg->AddZoomPrm(Root(), "a", ZoomPrmAt(-1.45L, -0.575L, 1.5L));
    TMapNode* b = zoomPrmDlg->AddZoomPrm(a, "b", ZoomPrmAt(-1.0L, -0.3L, 0.375L));
    TMapNode* c = zoomPrmDlg->AddZoomPrm(b, "c", ZoomPrmAt(-0.9L, -0.2L, 0.09375L));
    formMain->ZoomIn(a);
    Ticks();
    const QImage aPicture = formMain->ImageCurrent->Picture();
    formMain->SpeedButtonZoomOut->click();  // from a child of the root
    EXPECT_EQ(formMain->MainMode(), mmZoomOut);
    EXPECT_EQ(Current(), Root());
    EXPECT_EQ(formMain->ImageCurrent->Picture(), formMain->ImageEntire->Picture());  // the old wide image, at once
    EXPECT_EQ(Ticks(), 1);  // the root has no wide map: nothing is computed
    EXPECT_EQ(formMain->ImageWide->Picture().pixel(10, 10) & 0xFFFFFF, 0x008000u);
    EXPECT_FALSE(Shown(formMain->WideGuideBox));
    EXPECT_FALSE(Shown(formMain->EntireGuideLineH));  // the root is current: no cross

    // the map window's jump, three levels down: wide then current are computed
    zoomPrmDlg->SelectNode(c);
    zoomPrmDlg->UpdatePopupMenu();
    zoomPrmDlg->piJump->trigger();
    EXPECT_EQ(formMain->MainMode(), mmJump);
    EXPECT_EQ(Ticks(), 640);
    EXPECT_EQ(Current(), c);
    EXPECT_EQ(formMain->LabelNestLevel->text(), "Nest Level[ 3]");
    EXPECT_TRUE(Shown(formMain->WideGuideBox));

    formMain->JumpTree(c);  // to the current map
    EXPECT_EQ(errors, std::vector<std::string>{"The distination is the current map."});
    EXPECT_EQ(formMain->MainMode(), mmReady);

    formMain->SpeedButtonJumpToEntire->click();  // the root: copies only
    EXPECT_EQ(Ticks(), 2);
    EXPECT_EQ(Current(), Root());
    EXPECT_EQ(formMain->ImageCurrent->Picture(), formMain->ImageEntire->Picture());
    EXPECT_EQ(formMain->ImageWide->Picture().pixel(100, 100) & 0xFFFFFF, 0x008000u);
    (void)aPicture;
}

TEST_F(NavigationTest, ASelectedBoxWithoutCacheFileIsComputed) {
    StartReady();
    TMapNode* child = zoomPrmDlg->AddZoomPrm(Root(), "child", ZoomPrmAt(-1.45L, -0.575L, 1.5L));
    formMain->UpdateMainMenu();
    formMain->UpdateSpeedButton();
    formMain->SpeedButtonDisplayZoomBox->click();
    Press(formMain->ZoomBoxShape(1));
    formMain->SpeedButtonZoomIn->click();
    EXPECT_EQ(formMain->MainMode(), mmZoomIn);
    EXPECT_EQ(Current(), child);
    EXPECT_TRUE(formMain->Computing());
    EXPECT_EQ(Ticks(), 320);
    auto expected = std::make_unique<TBmp256>();
    RenderMap(child->Data, *expected);
    EXPECT_EQ(formMain->MapBmp(slCurrent).Bits, expected->Bits);
}

TEST_F(NavigationTest, CancellingEndsOnlyTheBoxCommands) {
    StartReady();
    formMain->SpeedButtonNewZoomBox->click();
    formMain->SpeedButtonAbort->click();
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_FALSE(Shown(formMain->ResizeBox));

    // a cancelled dialog creates nothing and removes the resize box
    formMain->SpeedButtonNewZoomBox->click();
    zoomInAnswer = [](TZoomInDlg&) { return int(QDialog::Rejected); };
    formMain->SpeedButtonZoomIn->click();
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_FALSE(Shown(formMain->ResizeBox));
    EXPECT_EQ(Root()->ChildCount(), 0);

    // while a map is computed the cancel command does nothing
    zoomInAnswer = nullptr;
    formMain->SpeedButtonNewZoomBox->click();
    formMain->SpeedButtonZoomIn->click();
    formMain->Idle();
    formMain->miZoomAbortClick(formMain->miZoomAbort);
    EXPECT_EQ(formMain->MainMode(), mmZoomIn);
    EXPECT_TRUE(formMain->Computing());

    // Escape does not close the zoom-in dialog: Cancel is no cancel button
    zoomInDlg->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(zoomInDlg, &escape);
    EXPECT_TRUE(zoomInDlg->isVisible());
    zoomInDlg->ButtonCancel->click();
    EXPECT_FALSE(zoomInDlg->isVisible());
    EXPECT_EQ(zoomInDlg->result(), QDialog::Rejected);
}

TEST_F(NavigationTest, InHelpModeEachClickedItemReachesTheHelpWindowAndNothingRuns) {
    StartReady();
    std::vector<QObject*> shown;
    formMain->SetDisplayHelp([&](QObject* sender) { shown.push_back(sender); });
    formMain->ChangeMainMode(mmHelpMode);
    formMain->SpeedButtonNewZoomBox->click();
    formMain->piZoomIn->trigger();
    formMain->miZoomJumpToEntire->trigger();
    formMain->SpeedButtonAbort->click();
    EXPECT_EQ(shown, (std::vector<QObject*>{formMain->SpeedButtonNewZoomBox, formMain->piZoomIn,
                                            formMain->miZoomJumpToEntire, formMain->SpeedButtonAbort}));
    EXPECT_EQ(formMain->MainMode(), mmHelpMode);
    EXPECT_FALSE(Shown(formMain->ResizeBox));
    EXPECT_TRUE(errors.empty());
}

TEST_F(NavigationTest, BrokenChildrenFromAHandEditedFileNeverBreakTheView) {
    StartReady();
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    const Extended inf = std::numeric_limits<Extended>::infinity();
    const TZoomPrm broken[] = {
        ZoomPrmAt(-1.45L, -0.575L, 0), ZoomPrmAt(-1.45L, -0.575L, -1.5L), ZoomPrmAt(-1.45L, -0.575L, nan),
        ZoomPrmAt(inf, -0.575L, 1.5L), ZoomPrmAt(1e4000L, 1e4000L, 1.5L), ZoomPrmAt(-1.45L, -0.575L, 1e-4000L),
    };
    for (const TZoomPrm& p : broken) zoomPrmDlg->AddZoomPrm(Root(), "broken", p);
    formMain->UpdateMainMenu();
    formMain->UpdateSpeedButton();
    formMain->SpeedButtonDisplayZoomBox->click();
    EXPECT_EQ(formMain->MainMode(), mmSelectZoomBox);
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(Shown(formMain->ZoomBoxShape(i))) << i;  // nowhere to draw them
    EXPECT_TRUE(Shown(formMain->ZoomBoxShape(5)));                                     // far outside the map, clamped
    EXPECT_EQ(Geometry(formMain->ZoomBoxShape(6)), (TBoxRect{95, 238, 5, 5}));  // a point: a marker about it
    formMain->CancelCommand();
    // the tiny child as current map: the cross still marks its place
    formMain->ZoomIn(Root()->Child(5));
    EXPECT_TRUE(Shown(formMain->EntireGuideLineH));
    EXPECT_EQ(formMain->EntireGuideLineV->pos(), QPoint(48, 102));
}

}  // namespace
}  // namespace vorlune::ui::test
