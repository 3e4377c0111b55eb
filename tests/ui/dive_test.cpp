// Diving by hand: a double-click on the current map places the resize box
// there and opens the zoom-in dialog; the wheel over the box scales it. The
// mouse events arrive as the window system sends them (press, release,
// double-click, release); the dialog is answered through its seam, by Enter
// where the proposals are taken.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include "ui_fixture.h"
#include "zoom_prm_at.h"

namespace vorlune::ui::test {
namespace {

TBoxRect Geometry(const QWidget* w) { return {w->x(), w->y(), w->width(), w->height()}; }

void Mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A left double-click at `local` of `target`, as it reaches a widget.
void DoubleClick(QWidget* target, QPoint local) {
    Mouse(target, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
    Mouse(target, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
    Mouse(target, QEvent::MouseButtonDblClick, local, Qt::LeftButton, Qt::LeftButton);
    Mouse(target, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
}

// The wheel turned over `target` by `angle` eighths of a degree (120 a
// notch, positive away from the user).
void Wheel(QWidget* target, int angle) {
    const QPointF at(2, 2);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

class DiveTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // the dialog as a user meets it: shown, the focus in the limit list,
        // Enter pressed; what it proposed and where the box stood are noted
        zoomInAnswer = [this](TZoomInDlg& dlg) {
            ++dialogs;
            proposedTitle = dlg.EditTitle->text();
            proposedRow = dlg.ListBoxMaxIteration->currentRow();
            boxAtDialog = Geometry(formMain->ResizeBox);
            if (!answerWithEnter) return int(QDialog::Rejected);
            dlg.setResult(-1);
            dlg.show();
            dlg.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
            dlg.ListBoxMaxIteration->setFocus();
            QTest::keyClick(dlg.ListBoxMaxIteration, Qt::Key_Return);
            EXPECT_FALSE(dlg.isVisible());
            return dlg.result();
        };
    }
    TMapNode* Current() { return formMain->MapNode(slCurrent); }
    void DoubleClickMap(int x, int y) { DoubleClick(formMain->ImageCurrent, QPoint(x, y)); }

    int dialogs = 0;
    bool answerWithEnter = true;  // false: Cancel
    QString proposedTitle;
    int proposedRow = -1;
    TBoxRect boxAtDialog;
};

TEST_F(DiveTest, ADoubleClickAndEnterMakeAChildCentredOnTheClick) {
    StartReady();
    TMapNode* root = Root();
    DoubleClickMap(150, 120);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(proposedTitle, "Map2");
    EXPECT_EQ(proposedRow, 0);  // the parent's limit, 100
    // the box of the initial size, centred on the clicked pixel of the map
    const TBoxRect box{54, 40, 192, 160};
    EXPECT_EQ(boxAtDialog, box);
    ASSERT_EQ(formMain->MainMode(), mmZoomIn);
    EXPECT_FALSE(Shown(formMain->ResizeBox));
    TMapNode* child = Current();
    ASSERT_EQ(child->Parent(), root);
    EXPECT_EQ(child->Text, "Map2");
    EXPECT_EQ(child->Data.MaxIteration, 100);
    const TZoomPrm expected = ChildZoomPrm(root->Data, box, 384, 320, 100);
    EXPECT_EQ(child->Data.R1, expected.R1);
    EXPECT_EQ(child->Data.I1, expected.I1);
    EXPECT_EQ(child->Data.Span, expected.Span);
    // the clicked point of the map is the child's centre
    const Extended step = root->Data.Span / 384;
    EXPECT_NEAR(double(child->Data.R1 + child->Data.Span / 2), double(root->Data.R1 + 150 * step), 1e-15);
    EXPECT_NEAR(double(child->Data.I1 + child->Data.Span * 320 / 384 / 2), double(root->Data.I1 + (320 - 120) * step),
                1e-15);
    TicksUntilReady();

    // again from the child, near its top-right corner: held inside as a dragged box is
    DoubleClickMap(380, 5);
    EXPECT_EQ(boxAtDialog, (TBoxRect{192, 3, 192, 160}));
    ASSERT_EQ(Current()->Parent(), child);
    EXPECT_EQ(Current()->Data.Span, child->Data.Span / 2);
    TicksUntilReady();
    EXPECT_TRUE(errors.empty());
}

TEST_F(DiveTest, TheBoxComesAtTheSizeOfTheLastZoomInAndIsHeldInsideTheMap) {
    StartReady();
    answerWithEnter = false;
    struct Case {
        const char* what;
        int x, y;
        TBoxRect box;
    } cases[] = {
        {"the middle", 192, 160, {96, 80, 192, 160}},
        {"top-left corner", 0, 0, {3, 3, 192, 160}},
        {"bottom-right corner", 383, 319, {192, 160, 192, 160}},
        {"left edge, low", 20, 300, {3, 160, 192, 160}},
        {"right edge 382 stays", 286, 100, {190, 20, 192, 160}},
        {"right edge 383 goes onto the map's edge", 287, 100, {192, 20, 192, 160}},
    };
    for (const Case& c : cases) {
        const int before = dialogs;
        DoubleClickMap(c.x, c.y);
        EXPECT_EQ(dialogs, before + 1) << c.what;
        EXPECT_EQ(boxAtDialog, c.box) << c.what;
        // Cancel ends as the zoom-in command's Cancel: no map, no box
        EXPECT_EQ(formMain->MainMode(), mmReady) << c.what;
        EXPECT_FALSE(Shown(formMain->ResizeBox)) << c.what;
    }
    EXPECT_EQ(Root()->ChildCount(), 0);

    // a box made smaller and zoomed into by the commands sets the next size
    formMain->SpeedButtonNewZoomBox->click();
    Wheel(formMain->ResizeBox, 2 * 120);
    EXPECT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{116, 97, 152, 126}));
    answerWithEnter = true;
    formMain->SpeedButtonZoomIn->click();
    TicksUntilReady();
    EXPECT_EQ(formMain->LastBoxPlaced().Width, 152);
    answerWithEnter = false;
    DoubleClickMap(0, 0);
    EXPECT_EQ(boxAtDialog, (TBoxRect{3, 3, 152, 126}));
    // a cancelled dialog leaves the size as it was; the commands' box starts as ever
    formMain->SpeedButtonNewZoomBox->click();
    EXPECT_EQ(Geometry(formMain->ResizeBox), InitialResizeBox());
    formMain->SpeedButtonAbort->click();
    DoubleClickMap(192, 160);
    EXPECT_EQ(boxAtDialog, (TBoxRect{116, 97, 152, 126}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DiveTest, ShownBoxesAndZoomBoxesGiveWayToTheDoubleClick) {
    StartReady();
    answerWithEnter = false;
    // the resize box already shown goes to the click as it is, also when the
    // double-click lands on the box itself
    formMain->SpeedButtonNewZoomBox->click();
    Wheel(formMain->ResizeBox, 120);
    ASSERT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{107, 89, 171, 142}));
    DoubleClick(formMain->ResizeBox, QPoint(10, 10));  // the map's pixel 115, 97
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(boxAtDialog, (TBoxRect{30, 26, 171, 142}));
    EXPECT_FALSE(Shown(formMain->ResizeBox));
    EXPECT_EQ(formMain->MainMode(), mmReady);

    // shown zoom boxes are hidden first, as the new-zoom-box command hides them
    zoomPrmDlg->AddZoomPrm(Root(), "c", ZoomPrmAt(-2.2L, -1.2L + 3.0L * 280 / 384, 3.0L * 48 / 384));
    formMain->UpdateMainMenu();
    formMain->UpdateSpeedButton();
    formMain->SpeedButtonDisplayZoomBox->click();
    ASSERT_EQ(formMain->MainMode(), mmSelectZoomBox);
    answerWithEnter = true;
    DoubleClickMap(300, 250);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(boxAtDialog, (TBoxRect{192, 160, 192, 160}));
    EXPECT_FALSE(Shown(formMain->ZoomBoxShape(1)));
    EXPECT_EQ(formMain->MainMode(), mmZoomIn);
    EXPECT_EQ(Root()->ChildCount(), 2);
}

TEST_F(DiveTest, TenChildrenRefuseTheDoubleClickAsTheyRefuseTheCommand) {
    StartReady();
    for (int i = 0; i < 10; ++i) zoomPrmDlg->AddZoomPrm(Root(), "c", ZoomPrmAt(-2.0L, -1.0L, 0.5L));
    formMain->UpdateMainMenu();
    formMain->UpdateSpeedButton();
    DoubleClickMap(192, 160);
    EXPECT_EQ(errors, (std::vector<std::string>{"Sorry, Zoom Boxes are limited up to ten. Please nest."}));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(formMain->MainMode(), mmReady);
    EXPECT_FALSE(Shown(formMain->ResizeBox));
    EXPECT_EQ(Root()->ChildCount(), 10);
}

TEST_F(DiveTest, InHelpModeADoubleClickOnlyExplainsTheMap) {
    StartReady();
    std::vector<QObject*> shown;
    formMain->SetDisplayHelp([&](QObject* sender) { shown.push_back(sender); });
    formMain->ChangeMainMode(mmHelpMode);
    DoubleClickMap(192, 160);
    // the press as a click, the double-click again
    EXPECT_EQ(shown, (std::vector<QObject*>{formMain->ImageCurrent, formMain->ImageCurrent}));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(formMain->MainMode(), mmHelpMode);
    EXPECT_FALSE(Shown(formMain->ResizeBox));
    EXPECT_EQ(Root()->ChildCount(), 0);
}

TEST_F(DiveTest, WhileAMapIsComputedADoubleClickDoesNothing) {
    Start();
    formMain->Idle();  // the first tick: the entire map is being computed
    ASSERT_EQ(formMain->MainMode(), mmInitialize);
    DoubleClickMap(192, 160);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(formMain->MainMode(), mmInitialize);
    TicksUntilReady();

    DoubleClickMap(192, 160);  // a zoom-in, whose child is now computed
    ASSERT_EQ(formMain->MainMode(), mmZoomIn);
    formMain->Idle();
    ASSERT_TRUE(formMain->Scanning());
    TMapNode* child = formMain->MapNode(slCurrent);
    DoubleClickMap(100, 100);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(formMain->MainMode(), mmZoomIn);
    EXPECT_FALSE(Shown(formMain->ResizeBox));
    EXPECT_EQ(child->ChildCount(), 0);
    EXPECT_EQ(formMain->MapNode(slCurrent), child);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DiveTest, TheWheelOverTheBoxScalesItInWholeNotches) {
    StartReady();
    // no box, nothing to scale
    Wheel(formMain->ImageCurrent, 120);
    formMain->SpeedButtonNewZoomBox->click();
    ASSERT_EQ(Geometry(formMain->ResizeBox), InitialResizeBox());
    struct Case {
        const char* what;
        QWidget* over;
        std::vector<int> angles;
        TBoxRect box;  // afterwards
    } cases[] = {
        {"a notch forward shrinks", formMain->ResizeBox, {120}, {107, 89, 171, 142}},
        {"a notch back grows it again", formMain->ResizeBox, {-120}, {96, 80, 192, 160}},
        {"over a handle too", formMain->ResizeBoxRB, {-120}, {84, 70, 216, 180}},
        {"eighths of a notch add up", formMain->ResizeBoxT, {15, 15, 15, 15, 15, 15, 15}, {84, 70, 216, 180}},
        {"... to a whole one", formMain->ResizeBoxT, {15}, {96, 80, 192, 160}},
        {"half a notch, turned back, is forgotten", formMain->ResizeBox, {60, -60, 60}, {96, 80, 192, 160}},
        {"... and another half makes one", formMain->ResizeBox, {60}, {107, 89, 171, 142}},
        {"far forward: the minimum", formMain->ResizeBox, {40 * 120}, {180, 150, 24, 20}},
        {"far back: the largest box", formMain->ResizeBox, {-80 * 120}, {3, 3, 381, 317}},
        {"the map around the box stays still", formMain->ImageCurrent, {120}, {3, 3, 381, 317}},
    };
    for (const Case& c : cases) {
        for (int angle : c.angles) Wheel(c.over, angle);
        EXPECT_EQ(Geometry(formMain->ResizeBox), c.box) << c.what;
        EXPECT_EQ(Geometry(formMain->ResizeBoxRB).Left, c.box.Left + c.box.Width - 3) << c.what;  // handles follow
        EXPECT_EQ(formMain->MainMode(), mmNewZoomBox) << c.what;
    }
    // near an edge the grown box is shifted inside
    formMain->SpeedButtonAbort->click();
    formMain->SpeedButtonNewZoomBox->click();
    QTest::mousePress(formMain->ResizeBox, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseMove(formMain->ResizeBox, QPoint(50 + 200, 50 + 200));
    QTest::mouseRelease(formMain->ResizeBox, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    ASSERT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{192, 160, 192, 160}));
    Wheel(formMain->ResizeBox, -120);
    EXPECT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{168, 140, 216, 180}));
    // the box hidden, the wheel does nothing
    formMain->SpeedButtonAbort->click();
    Wheel(formMain->ResizeBox, 120);
    EXPECT_EQ(Geometry(formMain->ResizeBox), (TBoxRect{168, 140, 216, 180}));
    EXPECT_EQ(formMain->MainMode(), mmReady);
}

}  // namespace
}  // namespace vorlune::ui::test
