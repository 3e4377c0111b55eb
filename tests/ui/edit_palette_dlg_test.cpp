// The palette editor on its own, with the main window's part played by a map
// record, its image and a preview that rebuilds the image's palette.
#include "ui/auxiliary/edit_palette_dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QMouseEvent>

#include "platform/ini_file.h"
#include "render/palette.h"
#include "test_support.h"

namespace vorlune::ui::test {
namespace {

// The fixture stands in for the main window through callbacks. The dialog gets a pointer to prm,
// so its edits land straight in the record, and each preview request rebuilds the palette of bmp
// from that record and raises previews. Tests send events or clicks, then compare prm, bmp,
// previews and helped with what they expect. Most tests call dlg.show() first, because showing is
// what draws the pictures and brings the separator from the record to the track bar.
class EditPaletteDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetPalette(*bmp, prm);
        dlg.CurrentPrm = [this] { return &prm; };
        dlg.CurrentBmp = [this]() -> const TBmp256* { return bmp.get(); };
        dlg.ChangeCurrentMapPaletteTemporary = [this] {
            SetPalette(*bmp, prm);
            ++previews;
        };
        dlg.IsHelpMode = [this] { return helpMode; };
        dlg.DisplayHelp = [this](QObject* sender) { helped.push_back(sender); };
        dlg.HelpModeItem = &miEditPalette;
    }

    // sendEvent delivers straight to the widget and returns after it is handled, so a test can
    // check the result on the next line. It does no hit testing either: a point outside the widget
    // still arrives, as it does in a real drag that has left it.
    static void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        Mouse(dlg.ImageColorSample, type, at, button, buttons);
    }
    // The pressed button is passed twice because Qt counts it in the held buttons of a press. A
    // move carries NoButton with the held ones, and a release names its button but no longer holds
    // it.
    void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        Mouse(QEvent::MouseButtonPress, at, button, button);
    }
    void Drag(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint at) { Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

    // The mask drops the alpha byte, so a pixel compares directly with a 0xRRGGBB literal.
    QRgb Sample(int x, int y) const { return dlg.ImageColorSample->Picture().pixel(x, y) & 0xFFFFFF; }

    // Declaration order matters from here on: ini needs dir's path and dlg needs ini. With dlg
    // last, it is destroyed first, while the settings, the record and the image its callbacks use
    // still exist.
    vorlune::test::TempDir dir;
    TIniFile ini{dir.file("vorlune.ini")};
    TZoomPrm prm = DefaultRootZoomPrm();
    std::unique_ptr<TBmp256> bmp = std::make_unique<TBmp256>();
    int previews = 0;
    bool helpMode = false;
    std::vector<QObject*> helped;
    QObject miEditPalette;
    TEditPaletteDlg dlg{&ini};
};

TEST_F(EditPaletteDlgTest, ControlsStandWhereTheyBelong) {
    EXPECT_EQ(dlg.windowTitle(), "Palette Editor");
    EXPECT_EQ(dlg.size(), QSize(306, 336));
    EXPECT_EQ(dlg.font().pixelSize(), 13);
    // Each place is relative to the widget's parent. The images start at 2, 2 because of the
    // panels' frames: 259 by 37 outside leaves 255 by 33 inside.
    const std::pair<QWidget*, QRect> places[] = {
        {dlg.PanelPalette, {24, 16, 259, 37}},       {dlg.ImagePalette, {2, 2, 255, 33}},
        {dlg.TrackBarSeparator1, {16, 53, 273, 28}}, {dlg.SpeedButtonL, {24, 84, 41, 41}},
        {dlg.SpeedButtonS1L, {112, 84, 41, 41}},     {dlg.SpeedButtonS1U, {156, 84, 41, 41}},
        {dlg.SpeedButtonU, {240, 84, 41, 41}},       {dlg.PanelColorSample, {24, 132, 257, 149}},
        {dlg.ImageColorSample, {2, 2, 253, 145}},    {dlg.ButtonOk, {46, 297, 94, 27}},
        {dlg.ButtonCancel, {165, 297, 93, 27}},
    };
    for (auto [w, r] : places) EXPECT_EQ(w->geometry(), r) << w->objectName().toStdString();
    EXPECT_EQ(dlg.findChild<QWidget*>("ImageColorSample"), dlg.ImageColorSample);
    EXPECT_EQ(dlg.PanelPalette->contentsRect(), QRect(2, 2, 255, 33));
    EXPECT_EQ(dlg.TrackBarSeparator1->minimum(), 2);
    EXPECT_EQ(dlg.TrackBarSeparator1->maximum(), 252);
    // This is the value before the first showing, not the record's separator, which is 40.
    EXPECT_EQ(dlg.TrackBarSeparator1->value(), 126);
    EXPECT_EQ(dlg.TrackBarSeparator1->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(dlg.SelectedSpeedButton(), dlg.SpeedButtonL);
    EXPECT_EQ(dlg.SpeedButtonS1U->Tag, 2);
    EXPECT_EQ(dlg.ButtonOk->text(), "OK (&O)");
    EXPECT_TRUE(dlg.ButtonOk->isDefault());
    EXPECT_EQ(dlg.ButtonCancel->text(), "Cancel (&C)");
    EXPECT_EQ(dlg.ImageColorSample->cursor().shape(), Qt::CrossCursor);
}

TEST_F(EditPaletteDlgTest, ShowingDrawsTheStripTheSampleAndTheSwatches) {
    dlg.show();
    EXPECT_EQ(Sample(0, 0), 0xFFFFFFu);
    EXPECT_EQ(Sample(126, 72), 0x00FFFFu);
    const QImage strip = dlg.PanelPalette->grab().toImage();
    EXPECT_EQ(strip.pixel(2, 2) & 0xFFFFFF, bmp->Color(1));
    // The strip's column 0 shows entry 1, so column n shows entry n + 1; the extra 2 is the
    // panel's frame. Entry 254 thus falls on column 253, and column 254, the last of 255, is left
    // uncovered.
    EXPECT_EQ(strip.pixel(2 + 38, 20) & 0xFFFFFF, 0xFF0000u);   // entry 39
    EXPECT_EQ(strip.pixel(2 + 253, 34) & 0xFFFFFF, 0xFFFFFFu);  // entry 254
    EXPECT_EQ(strip.pixel(2 + 254, 2) & 0xFFFFFF, 0x000000u);   // the panel behind
    const QImage& glyph = dlg.SpeedButtonS1L->Glyph;
    EXPECT_EQ(glyph.size(), QSize(33, 33));
    EXPECT_EQ(glyph.pixel(16, 16) & 0xFFFFFF, prm.ColorS1L);
    EXPECT_EQ(glyph.pixel(32, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(glyph.pixel(0, 32) & 0xFFFFFF, prm.ColorS1L ^ 0x808080);
}

// Showing moves the track bar from 126 to the record's 40. That move must not leave any trace in
// the record or the palette.
TEST_F(EditPaletteDlgTest, ShowingWithTheDefaultSeparatorChangesNothing) {
    const TZoomPrm before = prm;
    const auto palette = bmp->Palette;
    dlg.show();
    EXPECT_EQ(dlg.TrackBarSeparator1->value(), 40);
    EXPECT_EQ(prm, before);
    EXPECT_EQ(bmp->Palette, palette);
}

TEST_F(EditPaletteDlgTest, ASeparatorOutsideTheTrackBarIsClampedAndPreviewed) {
    prm.Separator = 300;  // a hand-made map file
    dlg.show();
    EXPECT_EQ(prm.Separator, 252);
    EXPECT_EQ(previews, 1);
    // Entry Separator takes ColorS1U and the entry below it ColorS1L, so a separator clamped from
    // 300 to 252 puts ColorS1U at 252.
    EXPECT_EQ(bmp->Color(252), prm.ColorS1U);
}

TEST_F(EditPaletteDlgTest, PicksFollowTheLeftButtonOverTheSample) {
    dlg.show();
    // Counted after showing, so the checks below cover the picks alone.
    const int shown = previews;
    Press({252, 144});
    EXPECT_EQ(prm.ColorL, 0x000000u);
    // Across, the hue goes once round in 252 steps, 42 to a sixth: 126 is cyan. Down, row 0 is
    // white, row 72 the pure colour and row 144 black, so 0, 36 is red half way to white, FF8080.
    Drag({126, 72});
    EXPECT_EQ(prm.ColorL, 0x00FFFFu);
    Drag({0, 36});
    EXPECT_EQ(prm.ColorL, 0xFF8080u);
    EXPECT_EQ(previews, shown + 3);
    EXPECT_EQ(dlg.SpeedButtonL->Glyph.pixel(5, 5) & 0xFFFFFF, 0xFF8080u);

    // outside the sample, during a drag and on a press
    for (QPoint outside : {QPoint(253, 10), QPoint(10, 145), QPoint(-1, 10)}) {
        // The sample is 253 by 145, so 253 and 145 are the first column and row beyond it. These
        // points are ignored, not clamped to the edge.
        Drag(outside);
        Press(outside);
    }
    Release({0, 36});
    Press({126, 72}, Qt::RightButton);
    Mouse(QEvent::MouseMove, {126, 72}, Qt::NoButton, Qt::RightButton);
    Mouse(QEvent::MouseMove, {126, 72}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(prm.ColorL, 0xFF8080u);
    EXPECT_EQ(previews, shown + 3);
}

TEST_F(EditPaletteDlgTest, TheButtonThatIsDownDecidesTheColour) {
    const TZoomPrm before = prm;
    dlg.show();
    dlg.SpeedButtonU->click();
    EXPECT_EQ(dlg.SelectedSpeedButton(), dlg.SpeedButtonU);
    EXPECT_FALSE(dlg.SpeedButtonL->isChecked());
    Press({42, 72});
    EXPECT_EQ(prm.ColorU, 0xFFFF00u);
    EXPECT_EQ(prm.ColorL, before.ColorL);
    EXPECT_EQ(prm.ColorS1L, before.ColorS1L);
    EXPECT_EQ(prm.ColorS1U, before.ColorS1U);
    EXPECT_EQ(bmp->Color(254), 0xFFFF00u);
    const QImage strip = dlg.ImagePalette->Picture();
    // Column 253 is entry 254, the one that takes ColorU.
    EXPECT_EQ(strip.pixel(253, 0) & 0xFFFFFF, 0xFFFF00u);

    dlg.SpeedButtonS1U->click();
    Press({168, 72});
    EXPECT_EQ(prm.ColorS1U, 0x0000FFu);
    EXPECT_EQ(prm.ColorU, 0xFFFF00u);
}

TEST_F(EditPaletteDlgTest, MovingTheSeparatorPreviewsIt) {
    dlg.show();
    const int before = previews;
    dlg.TrackBarSeparator1->setValue(100);
    EXPECT_EQ(prm.Separator, 100);
    EXPECT_EQ(previews, before + 1);
    EXPECT_EQ(bmp->Color(99), prm.ColorS1L);
    EXPECT_EQ(dlg.ImagePalette->Picture().pixel(98, 0) & 0xFFFFFF, prm.ColorS1L);
    dlg.hide();
    // The track bar itself still moves, but the record keeps 100.
    dlg.TrackBarSeparator1->setValue(60);  // hidden: no change of the map
    EXPECT_EQ(prm.Separator, 100);
}

TEST_F(EditPaletteDlgTest, InHelpModeControlsOnlyShowTheirHelp) {
    helpMode = true;
    // Outside the track bar's range on purpose: outside help mode, showing would clamp it to 252
    // and preview. The copy below is taken afterwards, so 300 itself has to survive.
    prm.Separator = 300;
    const TZoomPrm before = prm;
    dlg.show();
    ASSERT_FALSE(helped.empty());
    EXPECT_EQ(helped.back(), &miEditPalette);
    helped.clear();

    Press({10, 10});
    Drag({20, 20});
    dlg.SpeedButtonU->click();
    dlg.TrackBarSeparator1->setValue(80);
    dlg.ButtonOk->click();
    dlg.ButtonCancel->click();
    Mouse(dlg.ImagePalette, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    Mouse(dlg.ImagePalette, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);

    // One entry for each control used: the drag after the press adds none, nor does the release
    // after the press on the strip.
    const std::vector<QObject*> expected{dlg.ImageColorSample, dlg.SpeedButtonU, dlg.TrackBarSeparator1,
                                         dlg.ButtonOk,         dlg.ButtonCancel, dlg.ImagePalette};
    EXPECT_EQ(helped, expected);
    EXPECT_EQ(prm, before);
    EXPECT_EQ(previews, 0);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.SelectedSpeedButton(), dlg.SpeedButtonL);
}

TEST_F(EditPaletteDlgTest, ThePlaceIsReadOnShowingAndWrittenOnHiding) {
    dlg.show();
    EXPECT_EQ(dlg.pos(), QPoint(0, 0));
    dlg.move(70, 80);
    dlg.hide();
    // The default of -1 would show up if hiding had stored nothing.
    EXPECT_EQ(ini.ReadInteger("EditPalette", "Left", -1), 70);
    EXPECT_EQ(ini.ReadInteger("EditPalette", "Top", -1), 80);
    // Changed behind the dialog's back, to prove that each showing reads the settings again
    // instead of keeping the last position.
    ini.WriteInteger("EditPalette", "Left", 40);
    ini.WriteInteger("EditPalette", "Top", 30);
    dlg.show();
    EXPECT_EQ(dlg.pos(), QPoint(40, 30));
}

TEST_F(EditPaletteDlgTest, OkAcceptsAndCancelRejects) {
    dlg.show();
    dlg.ButtonOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    // Cancel comes second because Rejected is 0, which is also the result of a fresh dialog; after
    // an Accepted the check means something.
    dlg.show();
    dlg.ButtonCancel->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace vorlune::ui::test
