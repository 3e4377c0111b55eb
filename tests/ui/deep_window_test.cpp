// Deep maps in the window: zooming on past the 80-bit wall with the window's
// own commands and by double-clicks, the readouts, zoom boxes and guides at
// depth, the deep limits, the deep engine's own limit, and every deep map
// found again, with its picture, after a restart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "maps/centred_place.h"
#include "maps/deep_place.h"
#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

TBoxRect Geometry(const QWidget* w) { return {w->x(), w->y(), w->width(), w->height()}; }

void Mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void DoubleClick(QWidget* target, QPoint local) {
    Mouse(target, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
    Mouse(target, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
    Mouse(target, QEvent::MouseButtonDblClick, local, Qt::LeftButton, Qt::LeftButton);
    Mouse(target, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
}

void Wheel(QWidget* target, int angle) {
    const QPointF at(2, 2);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// All nine readouts as one text: any change of any of them shows.
std::string Readouts(const TFormMain& f) {
    std::string all;
    for (const QLabel* l : {f.LabelTitle, f.LabelR1, f.LabelI1, f.LabelR2, f.LabelI2, f.LabelSpan, f.LabelMag,
                            f.LabelNestLevel, f.LabelMaxIter}) {
        all += S(l->text()) + "\n";
    }
    return all;
}

// The Misiurewicz point i: its neighbourhood shows arms and spirals at every
// depth, within a few hundred iterations.
constexpr const char* kRe = "0";
constexpr const char* kIm = "1";

class DeepWindowTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        zoomInAnswer = [this](TZoomInDlg& dlg) {
            ++dialogs;
            proposedLimits.clear();
            for (int i = 0; i < dlg.ListBoxMaxIteration->count(); ++i)
                proposedLimits.push_back(S(dlg.ListBoxMaxIteration->item(i)->text()));
            proposedRow = dlg.ListBoxMaxIteration->currentRow();
            if (chooseRow >= 0) dlg.ListBoxMaxIteration->setCurrentRow(chooseRow);
            return int(QDialog::Accepted);
        };
    }
    TMapNode* Current() { return formMain->MapNode(slCurrent); }
    // Ticks until the chain has ended: deep maps come from worker threads,
    // so the ticks go on (yielding to them) for as long as those take.
    void Ready() {
        for (long ticks = 0; formMain->MainMode() != mmReady && ticks < 100000000; ++ticks) {
            formMain->Idle();
            if (formMain->MainMode() != mmReady) std::this_thread::yield();
        }
        ASSERT_EQ(formMain->MainMode(), mmReady);
    }

    // A child of the root centred on re + i im, `span` wide, made as
    // vorlune-render --add-map makes it, and made current.
    TMapNode* JumpToPlace(const char* re, const char* im, const char* span, std::int32_t limit) {
        TZoomPrm base = Root()->Data;
        base.MaxIteration = limit;
        const TCentredPlace place = ZoomPrmFromCentre(base, re, im, span);
        EXPECT_TRUE(place.prm) << place.refusal;
        TMapNode* node = zoomPrmDlg->AddZoomPrm(Root(), "Near", *place.prm);
        formMain->TreeChanged();
        formMain->JumpTree(node);
        Ready();
        EXPECT_EQ(Current(), node);
        return node;
    }

    // One zoom-in by the commands: a new zoom box, the wheel over it down to
    // the smallest box, the zoom-in command; or by a double-click in the
    // middle of the map (the box then has the size of the last one placed).
    void ZoomInByCommands() {
        formMain->SpeedButtonNewZoomBox->click();
        Wheel(formMain->ResizeBox, 30 * 120);
        ASSERT_EQ(Geometry(formMain->ResizeBox).Width, 24);
        formMain->SpeedButtonZoomIn->click();
    }
    void ZoomInByDoubleClick() { DoubleClick(formMain->ImageCurrent, QPoint(192, 160)); }

    int dialogs = 0;
    std::vector<std::string> proposedLimits;
    int proposedRow = -1;
    int chooseRow = -1;  // the row the dialog's answer selects; -1 the proposal
};

TEST_F(DeepWindowTest, ZoomingOnPastTheWallToBelow1e30ByCommandsAndDoubleClicks) {
    StartReady();
    TMapNode* start = JumpToPlace(kRe, kIm, "1e-13", 300);
    ASSERT_FALSE(start->Data.Deep);  // an ordinary map, a little above the wall
    std::string readouts = Readouts(*formMain);
    std::set<std::string> seen{readouts};
    TMapNode* parent = start;
    int deepMaps = 0;
    for (int zoom = 0; zoom < 15; ++zoom) {
        if (zoom % 2 == 0) {
            ZoomInByCommands();
        } else {
            ZoomInByDoubleClick();
        }
        TMapNode* child = Current();
        ASSERT_NE(child, parent) << zoom;
        ASSERT_EQ(child->Parent(), parent) << zoom;
        ASSERT_EQ(formMain->MainMode(), mmZoomIn) << zoom;
        // the new map is deep once 80 bits no longer tell its pixels apart
        EXPECT_EQ(child->Data.Deep != nullptr, IsDeepExtent(child->Data.R1, child->Data.I1, child->Data.Span) ||
                                                   parent->Data.Deep != nullptr)
            << zoom;
        if (child->Data.Deep) ++deepMaps;
        EXPECT_EQ(child->Data.MaxIteration, 300);  // the parent's limit, proposed and taken
        // its readouts differ from every map's before it
        const std::string now = Readouts(*formMain);
        EXPECT_TRUE(seen.insert(now).second) << zoom << "\n" << now;
        // the frame on the Wide map marks the box the map came from, at half size
        const TBoxRect frame = Geometry(formMain->WideGuideBox);
        EXPECT_TRUE(Shown(formMain->WideGuideBox)) << zoom;
        EXPECT_EQ(frame.Width, 12) << zoom;
        EXPECT_EQ(frame.Height, 10) << zoom;
        EXPECT_NEAR(frame.Left, 90, 1) << zoom;
        EXPECT_NEAR(frame.Top, 75, 1) << zoom;
        // and the cross on the Entire map stays on the point i
        EXPECT_TRUE(Shown(formMain->EntireGuideLineV)) << zoom;
        EXPECT_EQ(formMain->EntireGuideLineV->x(), 141) << zoom;  // (0 + 2.2) x 192 / 3 = 140.8
        Ready();
        ASSERT_EQ(formMain->MainMode(), mmReady) << zoom;
        parent = child;
    }
    EXPECT_GE(deepMaps, 13);
    EXPECT_EQ(dialogs, 15);
    ASSERT_TRUE(Current()->Data.Deep);
    EXPECT_LT(Current()->Data.Span, 1e-30L);
    EXPECT_EQ(Current()->Level(), 16);
    EXPECT_TRUE(S(formMain->LabelSpan->text()).find("e-3") != std::string::npos) << S(formMain->LabelSpan->text());
    EXPECT_TRUE(S(formMain->LabelMag->text()).find("e+") != std::string::npos) << S(formMain->LabelMag->text());
    // the corners' labels leave out the shared middle; pointing at one shows it whole
    const TDeepCorners corners = DeepCornerTexts(Current()->Data);
    EXPECT_NE(S(formMain->LabelR1->text()).find("..."), std::string::npos);
    EXPECT_EQ(S(formMain->LabelR1->toolTip()), corners.FullR1);
    EXPECT_EQ(S(formMain->LabelI2->toolTip()), corners.FullI2);
    EXPECT_GE(corners.Decimals, 33);  // a step below 1e-33

    // zoom out: the deep child's zoom box stands where its box was placed
    formMain->SpeedButtonZoomOut->click();
    Ready();
    ASSERT_EQ(Current(), parent->Parent());
    EXPECT_TRUE(seen.count(Readouts(*formMain)));  // the parent's readouts again
    formMain->SpeedButtonDisplayZoomBox->click();
    ASSERT_EQ(formMain->MainMode(), mmSelectZoomBox);
    const TBoxRect box = Geometry(formMain->ZoomBoxShape(1));
    EXPECT_EQ(box.Width, 24);
    EXPECT_EQ(box.Height, 20);
    EXPECT_NEAR(box.Left, 180 + 1, 1);  // the box placed, one pixel right
    EXPECT_NEAR(box.Top, 150, 1);
    formMain->ZoomBoxMouseDown(formMain->ZoomBoxShape(1));
    formMain->SpeedButtonZoomIn->click();
    Ready();
    EXPECT_EQ(Current(), parent);
    // and jump to the entire map and back to the deepest one
    formMain->SpeedButtonJumpToEntire->click();
    Ready();
    EXPECT_EQ(Current(), Root());
    EXPECT_TRUE(formMain->LabelR1->toolTip().isEmpty());  // an ordinary map's readouts say it all
    formMain->JumpTree(parent);
    Ready();
    EXPECT_EQ(Current(), parent);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DeepWindowTest, EveryDeepMapIsWhereItWasAfterARestartWithItsOwnPicture) {
    StartReady();
    JumpToPlace(kRe, kIm, "5e-15", 200);
    // the smallest box, then double-clicks in the middle: each map a
    // sixteenth of the one before, centred on i, down to 1e-31
    formMain->SpeedButtonNewZoomBox->click();
    Wheel(formMain->ResizeBox, 30 * 120);
    std::map<std::int32_t, TZoomPrm> places;
    std::map<std::int32_t, std::array<std::uint8_t, kMapPixels>> pictures;
    for (int zoom = 0;; ++zoom) {
        if (zoom > 0) {
            places[Current()->Data.MapNo] = Current()->Data;
            pictures[Current()->Data.MapNo] = formMain->MapBmp(slCurrent).Bits;
        }
        if (zoom == 14) break;
        ZoomInByDoubleClick();  // the first moves the box shown, at its size
        Ready();
    }
    ASSERT_TRUE(Current()->Data.Deep);
    ASSERT_LT(Current()->Data.Span, 1e-30L);
    // each map has its own picture
    std::set<std::array<std::uint8_t, kMapPixels>> distinct;
    for (const auto& [number, bits] : pictures) distinct.insert(bits);
    EXPECT_EQ(distinct.size(), pictures.size());
    const std::string readoutsBefore = Readouts(*formMain);

    // exit and start again in the same folder
    TearDown();
    errors.clear();
    SetUp();
    StartReady();
    int found = 0;
    zoomPrmDlg->Tree().ForEach([&](TMapNode* n) {
        auto p = places.find(n->Data.MapNo);
        if (p == places.end()) return;
        ++found;
        EXPECT_EQ(n->Data, p->second) << n->Data.MapNo;  // the deep place too, exactly
        EXPECT_EQ(n->Data.Deep != nullptr, p->second.Deep != nullptr);
        if (n != Current()) formMain->JumpTree(n);
        Ready();
        EXPECT_EQ(formMain->MapBmp(slCurrent).Bits, pictures[n->Data.MapNo]) << n->Data.MapNo;
        // its cache file was read, under its own number, and is what the
        // renderer computes for the map as the files now hold it (a poster
        // at 384 gives the cache file's colours)
        const std::string cache = formMain->GetImageFileName(n);
        EXPECT_TRUE(vorlune::FileExists(cache)) << n->Data.MapNo;
        if (n->Data.Deep && vorlune::FileExists(cache)) {
            EXPECT_EQ(vorlune::test::ReadFile(cache), RenderedBytes(n->Data)) << n->Data.MapNo;
        }
    });
    EXPECT_EQ(found, static_cast<int>(places.size()));
    // the deepest map reads as before the exit
    TMapNode* deepest = Root()->Child(0);
    while (deepest->ChildCount() > 0) deepest = deepest->Child(0);
    if (deepest != Current()) formMain->JumpTree(deepest);
    Ready();
    EXPECT_EQ(Readouts(*formMain), readoutsBefore);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DeepWindowTest, DeepMapsOfferTheDeepLimitsAndTheirChildrenFollowTheParent) {
    StartReady();
    // an ordinary map whose middle quarter is ordinary too: the eight as ever
    formMain->SpeedButtonNewZoomBox->click();
    formMain->SpeedButtonZoomIn->click();
    EXPECT_EQ(proposedLimits.size(), 8u);
    EXPECT_EQ(proposedLimits.front(), "  100");
    Ready();
    formMain->SpeedButtonChangeMaxIteration->click();
    EXPECT_EQ(formMain->ListBoxMaxIteration->count(), 8);
    formMain->ButtonCancelClick();

    // a deep map: fifteen, up to a million, and the limit command sets them
    TMapNode* deep = JumpToPlace(kRe, kIm, "1e-20", 200);
    ASSERT_TRUE(deep->Data.Deep);
    formMain->SpeedButtonChangeMaxIteration->click();
    ASSERT_EQ(formMain->MainMode(), mmChangeMaxIteration);
    ASSERT_EQ(formMain->ListBoxMaxIteration->count(), 15);
    EXPECT_EQ(S(formMain->ListBoxMaxIteration->item(14)->text()), "1000000");
    EXPECT_EQ(S(formMain->ListBoxMaxIteration->item(0)->text()), "    100");
    EXPECT_EQ(formMain->ListBoxMaxIteration->currentRow(), 1);  // 200
    // all fifteen rows show: the list grew upwards from where it ends
    EXPECT_EQ(formMain->ListBoxMaxIteration->geometry().bottom(), 297 + 108 - 1);
    EXPECT_GE(formMain->ListBoxMaxIteration->height(), 15 * 13);
    formMain->ListBoxMaxIteration->setCurrentRow(8);  // 10000
    formMain->ButtonOkClick();
    EXPECT_EQ(deep->Data.MaxIteration, 10000);
    EXPECT_TRUE(S(formMain->LabelMaxIter->text()).find("10000") != std::string::npos);
    Ready();

    // its child is proposed the parent's limit among the fifteen
    formMain->SpeedButtonNewZoomBox->click();
    formMain->SpeedButtonZoomIn->click();
    ASSERT_EQ(proposedLimits.size(), 15u);
    EXPECT_EQ(proposedRow, 8);
    EXPECT_EQ(Current()->Data.MaxIteration, 10000);
    Ready();
    // and may be given more
    chooseRow = 11;
    formMain->SpeedButtonNewZoomBox->click();
    formMain->SpeedButtonZoomIn->click();
    EXPECT_EQ(Current()->Data.MaxIteration, 100000);
    Ready();

    // back on an ordinary map, the eight again
    formMain->SpeedButtonJumpToEntire->click();
    Ready();
    formMain->SpeedButtonChangeMaxIteration->click();
    EXPECT_EQ(formMain->ListBoxMaxIteration->count(), 8);
    EXPECT_EQ(S(formMain->ListBoxMaxIteration->item(7)->text()), " 5000");
    EXPECT_EQ(formMain->ListBoxMaxIteration->geometry(), QRect(158, 297, 65, 108));
    formMain->ButtonCancelClick();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(DeepWindowTest, AZoomInPastTheDeepEnginesReachIsRefusedAndTheBoxStays) {
    StartReady();
    // a map whose smallest child's step lies below the finest the engine computes;
    // its picture comes from a cache file, so nothing is computed at that depth here
    TZoomPrm base = Root()->Data;
    const TCentredPlace place = ZoomPrmFromCentre(base, kRe, kIm, "1e-4813");
    ASSERT_TRUE(place.prm) << place.refusal;
    TMapNode* node = zoomPrmDlg->AddZoomPrm(Root(), "Floor", *place.prm);
    vorlune::test::WriteFile(formMain->GetImageFileName(node), RenderedBytes(Root()->Data));
    formMain->JumpTree(node);
    Ready();
    ASSERT_EQ(Current(), node);
    formMain->SpeedButtonNewZoomBox->click();
    Wheel(formMain->ResizeBox, 30 * 120);
    const TBoxRect small = Geometry(formMain->ResizeBox);
    formMain->SpeedButtonZoomIn->click();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "これより深いマップは計算できません。ズーム枠を大きくしてください。");
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(node->ChildCount(), 0);
    EXPECT_EQ(formMain->MainMode(), mmNewZoomBox);  // the box stays, to be made larger
    EXPECT_TRUE(Shown(formMain->ResizeBox));
    EXPECT_EQ(Geometry(formMain->ResizeBox), small);
}

TEST_F(DeepWindowTest, TitlePaletteClipboard3DViewAndDeletingWorkOnDeepMaps) {
    StartReady();
    TMapNode* deep = JumpToPlace(kRe, kIm, "1e-20", 200);
    ASSERT_TRUE(deep->Data.Deep);
    const std::string exactFile = dir.file("Vrl.map.exact");
    // the 3D view shows the deep map
    EXPECT_EQ(view3DDlg->SrcBmp().Bits, formMain->MapBmp(slCurrent).Bits);
    // title in place
    formMain->SpeedButtonEditTitle->click();
    formMain->EditTitle->setText("Tief");
    formMain->ButtonOkClick();
    EXPECT_EQ(deep->Text, "Tief");
    EXPECT_EQ(S(formMain->LabelTitle->text()), "Title[Tief]");
    // a committed palette rewrites its cache file
    Seams().EditPalette = [&](QDialog&) {
        formMain->MapNode(slCurrent)->Data.ColorL = 0x123456;
        formMain->ChangeCurrentMapPaletteTemporary();
        return int(QDialog::Accepted);
    };
    formMain->SpeedButtonEditPalette->click();
    Seams().EditPalette = nullptr;
    EXPECT_EQ(deep->Data.ColorL, 0x123456u);
    ASSERT_TRUE(deep->Data.Deep);  // the place stays with the map
    EXPECT_EQ(vorlune::test::ReadFile(formMain->GetImageFileName(deep)), formMain->MapBmp(slCurrent).ToFileBytes());
    // the clipboard takes the picture as shown
    formMain->SpeedButtonCopyToClipboard->click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(384, 320));

    // two deep children, one with a child of its own
    ZoomInByDoubleClick();
    Ready();
    TMapNode* first = Current();
    const std::string firstPlace = first->Data.Deep->ToText();
    ZoomInByDoubleClick();
    Ready();
    const std::string grandchildFile = formMain->GetImageFileName(Current());
    formMain->JumpTree(deep);
    Ready();
    DoubleClick(formMain->ImageCurrent, QPoint(60, 60));
    Ready();
    formMain->SpeedButtonZoomOut->click();
    Ready();
    ASSERT_EQ(deep->ChildCount(), 2);
    ASSERT_NE(vorlune::test::ReadFile(exactFile).find(firstPlace), std::string::npos);
    // delete the first with everything below it
    formMain->SpeedButtonDisplayZoomBox->click();
    formMain->ZoomBoxMouseDown(formMain->ZoomBoxShape(1));
    Seams().ConfirmBox = [](const QString&) { return true; };
    const std::string firstFile = formMain->GetImageFileName(first);
    formMain->SpeedButtonDeleteZoomBox->click();
    Seams().ConfirmBox = nullptr;
    EXPECT_EQ(deep->ChildCount(), 1);
    EXPECT_FALSE(vorlune::FileExists(firstFile));
    EXPECT_FALSE(vorlune::FileExists(grandchildFile));
    // The save of the deletion keeps the deleted map's block while the map
    // file it replaces still holds the map (a kill between the two writes
    // must find it); the next save drops it.
    formMain->SpeedButtonUpdateMapFile->click();
    EXPECT_EQ(vorlune::test::ReadFile(exactFile).find(firstPlace), std::string::npos);
    EXPECT_EQ(formMain->MainMode(), mmSelectZoomBox);  // the other box remains
    // the second child's box: 192 x 160 centred on (60, 60), held inside the map
    EXPECT_EQ(Geometry(formMain->ZoomBoxShape(1)), (TBoxRect{3 + 1, 3, 192, 160}));
    formMain->CancelCommand();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace vorlune::ui::test
