// The 3D view on its own: what it draws, what its buttons do, its settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ini_file.h"
#include "render/image_cache.h"
#include "render/png_file.h"
#include "test_support.h"
#include "ui/auxiliary/view3d_dlg.h"

namespace vorlune::ui::test {
namespace {

// The entire map at the limit 100, with its palette: a relief with flat
// ground, steep walls and the black plateau of the set.
const TBmp256& EntireMap() {
    // Rendered on the first call and kept for the rest of the run, so the tests share one map and
    // get it only as const.
    static const std::unique_ptr<TBmp256> bmp = [] {
        auto b = std::make_unique<TBmp256>();
        RenderMap(DefaultRootZoomPrm(), *b);
        return b;
    }();
    return *bmp;
}

// Calls MakeRotBmp directly, with no window involved, to get the pixels a window with the same
// angles and depth direction has to show. The angles are given in degrees, in the order x, z.
std::unique_ptr<TReliefPixels> CoreRelief(const TBmp256& bmp, int thetaX, int thetaZ, bool depthDown) {
    auto pixels = std::make_unique<TReliefPixels>();
    MakeRotBmp(bmp, thetaX, thetaZ, depthDown, *pixels);
    return pixels;
}

// The window's picture, pixel for pixel, is the core's relief.
bool ShowsRelief(const TView3DDlg& dlg, const TReliefPixels& expected) {
    const QImage& picture = dlg.Image3D->Picture();
    // Has to come before the loop, which reads kReliefSide 32-bit pixels from each of kReliefSide
    // lines. A smaller picture or another pixel format would be read wrongly or past its end.
    if (picture.size() != QSize(kReliefSide, kReliefSide) || picture.format() != QImage::Format_RGB32) return false;
    for (int line = 0; line < kReliefSide; ++line) {
        const auto* shown = reinterpret_cast<const QRgb*>(picture.constScanLine(line));
        for (int c = 0; c < kReliefSide; ++c) {
            // The relief is one array, line after line, so column c of a line is at line *
            // kReliefSide + c. The mask drops the top byte, which is alpha in a QRgb and is no
            // part of the colour compared.
            if ((shown[c] & 0xFFFFFF) != expected[static_cast<size_t>(line * kReliefSide + c)]) return false;
        }
    }
    return true;
}

// A pixel that no rendering leaves as it is: gone means the picture was drawn again.
constexpr QRgb kMarker = 0x00123457;
// Writes through the reference that Picture() returns, so the window's own image changes and not a
// copy.
void Mark(TView3DDlg& dlg) { dlg.Image3D->Picture().setPixel(0, 0, kMarker); }
// An RGB32 image has no alpha of its own and pixel() reports it as opaque: 0x00123457 written
// comes back as 0xFF123457.
bool Marked(const TView3DDlg& dlg) { return dlg.Image3D->Picture().pixel(0, 0) == (kMarker | 0xFF000000u); }

// Each test gets a new folder, ini file and window. The order of the members matters: ini needs
// the path from dir, and dlg takes a pointer to ini, so dlg must be built last and destroyed
// first.
class View3DDlgTest : public ::testing::Test {
protected:
    vorlune::test::TempDir dir;
    TIniFile ini{dir.file("vorlune.ini")};
    TView3DDlg dlg{&ini};
};

TEST_F(View3DDlgTest, IsCreatedMinimizedWithItsStartingStateAndNothingRendered) {
    EXPECT_TRUE(dlg.windowState() & Qt::WindowMinimized);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.windowTitle(), "3D View");
    EXPECT_EQ(dlg.size(), QSize(370, 408));
    EXPECT_EQ(dlg.ThetaX(), 30);
    EXPECT_EQ(dlg.ThetaZ(), 30);
    EXPECT_EQ(dlg.RotStep(), 10);
    EXPECT_EQ(dlg.Depth(), 128);
    EXPECT_FALSE(dlg.DepthDown());
    EXPECT_TRUE(dlg.SpeedButtonDepthU->isChecked());
    EXPECT_FALSE(dlg.SpeedButtonDepthD->isChecked());
    // the picture before the first map: the relief of the empty copy, all black
    EXPECT_TRUE(ShowsRelief(dlg, *CoreRelief(TBmp256(), 30, 30, false)));

    // the buttons sit where the layout puts them, in the switches panel
    const std::pair<QToolButton*, QRect> places[] = {
        {dlg.SpeedButtonDepthU, {23, 13, 37, 37}}, {dlg.SpeedButtonDepthD, {23, 50, 37, 37}},
        {dlg.SpeedButtonRotL, {79, 32, 37, 37}},   {dlg.SpeedButtonRotU, {116, 13, 37, 37}},
        {dlg.SpeedButtonRotD, {116, 50, 37, 37}},  {dlg.SpeedButtonRotR, {153, 32, 37, 37}},
    };
    for (const auto& [button, place] : places) {
        EXPECT_EQ(button->parentWidget(), dlg.PanelSwitches) << button->objectName().toStdString();
        EXPECT_EQ(button->geometry(), place) << button->objectName().toStdString();
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    }
    // The panels' sizes and places are read only after the window is shown and its events are
    // handled, because a layout need not have been applied to a window never shown.
    dlg.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(dlg.PanelBottom->height(), 102);
    EXPECT_EQ(dlg.PanelSwitches->width(), 209);
    // Both right() values are the last column inside the rectangle, so equality means that the
    // switches touch the right edge inside the bottom panel's frame.
    EXPECT_EQ(dlg.PanelSwitches->geometry().right(), dlg.PanelBottom->contentsRect().right());
    // QRect::bottom() is the last row inside the rectangle. One more is the first row below it,
    // where the bottom panel must start, with neither gap nor overlap.
    EXPECT_EQ(dlg.PanelClient->geometry().bottom() + 1, dlg.PanelBottom->y());
}

TEST_F(View3DDlgTest, RendersEveryNewMapEvenWhileHidden) {
    dlg.SrcBmpChanged(EntireMap());
    EXPECT_FALSE(dlg.isVisible());
    // Bits and palette are compared by content, apart from the picture, so a failure tells whether
    // the map was taken over wrongly or drawn wrongly.
    EXPECT_EQ(dlg.SrcBmp().Bits, EntireMap().Bits);
    EXPECT_EQ(dlg.SrcBmp().Palette, EntireMap().Palette);
    EXPECT_TRUE(ShowsRelief(dlg, *CoreRelief(EntireMap(), 30, 30, false)));
}

TEST_F(View3DDlgTest, RotationButtonsStopAtTheLimitsWrapAtHalfATurnAndAlwaysRender) {
    dlg.SrcBmpChanged(EntireMap());
    // Three steps of 10 bring the starting 30 degrees exactly to the lower limit, 30 - 3 * 10 = 0,
    // so the next click is the first one that has to be held back.
    for (int i = 0; i < 3; ++i) dlg.SpeedButtonRotU->click();
    EXPECT_EQ(dlg.ThetaX(), 0);
    Mark(dlg);
    dlg.SpeedButtonRotU->click();  // at the limit: the angle stays, the picture is drawn again
    EXPECT_EQ(dlg.ThetaX(), 0);
    EXPECT_FALSE(Marked(dlg));
    EXPECT_TRUE(ShowsRelief(dlg, *CoreRelief(EntireMap(), 0, 30, false)));

    // From 0, nine clicks reach 90 and the tenth must leave it there.
    for (int i = 0; i < 10; ++i) dlg.SpeedButtonRotD->click();
    EXPECT_EQ(dlg.ThetaX(), 90);

    // The z angle goes round instead of stopping. 30 + 15 * 10 = 180 is still kept as 180; one
    // more step gives 190, which becomes -170.
    for (int i = 0; i < 15; ++i) dlg.SpeedButtonRotR->click();
    EXPECT_EQ(dlg.ThetaZ(), 180);
    dlg.SpeedButtonRotR->click();
    EXPECT_EQ(dlg.ThetaZ(), -170);
    // Going back, -170 - 10 = -180 stays as it is, though it is the same direction as 180. Only
    // the next step, to -190, wraps to 170.
    dlg.SpeedButtonRotL->click();
    EXPECT_EQ(dlg.ThetaZ(), -180);
    dlg.SpeedButtonRotL->click();
    EXPECT_EQ(dlg.ThetaZ(), 170);
    EXPECT_TRUE(ShowsRelief(dlg, *CoreRelief(EntireMap(), 90, 170, false)));
}

TEST_F(View3DDlgTest, DepthButtonsAreAGroupAndSwitchToValleys) {
    dlg.SrcBmpChanged(EntireMap());
    // A click has to change three things together: the DepthDown state, the checked button of the
    // pair and the picture.
    dlg.SpeedButtonDepthD->click();
    EXPECT_TRUE(dlg.DepthDown());
    EXPECT_TRUE(dlg.SpeedButtonDepthD->isChecked());
    EXPECT_FALSE(dlg.SpeedButtonDepthU->isChecked());
    EXPECT_TRUE(ShowsRelief(dlg, *CoreRelief(EntireMap(), 30, 30, true)));
    Mark(dlg);
    dlg.SpeedButtonDepthD->click();  // pressed again: stays down, drawn again
    EXPECT_TRUE(dlg.SpeedButtonDepthD->isChecked());
    EXPECT_FALSE(Marked(dlg));
    dlg.SpeedButtonDepthU->click();
    EXPECT_FALSE(dlg.DepthDown());
    EXPECT_FALSE(dlg.SpeedButtonDepthD->isChecked());
    EXPECT_TRUE(ShowsRelief(dlg, *CoreRelief(EntireMap(), 30, 30, false)));
}

TEST_F(View3DDlgTest, InHelpModeEveryClickOnlyShowsHelpForWhatWasClicked) {
    dlg.SrcBmpChanged(EntireMap());
    std::vector<QObject*> helped;
    // The window asks this callback about the mode when it is clicked, so replacing it later in
    // the test switches the mode with no other call.
    dlg.IsHelpMode = [] { return true; };
    dlg.DisplayHelp = [&](QObject* sender) { helped.push_back(sender); };
    Mark(dlg);
    // Kept as QObject pointers because DisplayHelp reports its sender as one. The list can then be
    // compared directly with helped, in the order of the clicks.
    const std::vector<QObject*> buttons = {dlg.SpeedButtonDepthD, dlg.SpeedButtonDepthU, dlg.SpeedButtonRotL,
                                           dlg.SpeedButtonRotU,   dlg.SpeedButtonRotD,   dlg.SpeedButtonRotR};
    for (QObject* b : buttons) static_cast<QToolButton*>(b)->click();
    // Shown so that the picture has its place for the mouse press. The marker was set before this,
    // so the check at the end also covers that showing the window renders nothing.
    dlg.showNormal();
    QApplication::processEvents();
    // Image3D is no button and has no click(), so it gets a real mouse event. sendEvent delivers
    // it at once, without a turn of the event loop.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), dlg.Image3D->mapToGlobal(QPointF(10, 10)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.Image3D, &press);

    std::vector<QObject*> expected = buttons;
    expected.push_back(dlg.Image3D);
    EXPECT_EQ(helped, expected);
    EXPECT_EQ(dlg.ThetaX(), 30);
    EXPECT_EQ(dlg.ThetaZ(), 30);
    EXPECT_FALSE(dlg.DepthDown());
    EXPECT_TRUE(dlg.SpeedButtonDepthU->isChecked());  // the pressed depth button did not stay down
    EXPECT_FALSE(dlg.SpeedButtonDepthD->isChecked());
    EXPECT_TRUE(Marked(dlg));  // nothing rendered

    // out of help mode a click on the picture does nothing
    dlg.IsHelpMode = [] { return false; };
    QApplication::sendEvent(dlg.Image3D, &press);
    EXPECT_EQ(helped.size(), expected.size());
}

TEST_F(View3DDlgTest, SettingsHoldTheNormalBoundsAlsoWhenMinimizedOrMaximized) {
    dlg.LoadIniFile();  // no section yet: the defaults; Left and Top place the frame
    // pos() is the corner of the window with its frame, size() the area without it. The rectangle
    // joins the two because the settings store them that way.
    EXPECT_EQ(QRect(dlg.pos(), dlg.size()), QRect(0, 0, 400, 503));

    vorlune::test::WriteFile(dir.file("vorlune.ini"), "[View3D]\r\nLeft=30\r\nTop=40\r\nWidth=350\r\nHeight=420\r\n");
    dlg.LoadIniFile();
    EXPECT_EQ(QRect(dlg.pos(), dlg.size()), QRect(30, 40, 350, 420));
    EXPECT_TRUE(dlg.windowState() & Qt::WindowMinimized);  // still minimized

    const std::string saved = "[View3D]\r\nLeft=30\r\nTop=40\r\nWidth=350\r\nHeight=420\r\n";
    dlg.show();  // shown minimized, as at start-up
    QApplication::processEvents();
    // The file is removed first so that the text compared below was written by this save alone,
    // with nothing left from the file the test made.
    std::remove(dir.file("vorlune.ini").c_str());
    ASSERT_TRUE(dlg.SaveIniFile());
    EXPECT_EQ(vorlune::test::ReadFile(dir.file("vorlune.ini")), saved);

    dlg.showMaximized();
    QApplication::processEvents();
    // Makes sure that maximizing really changed the geometry. Otherwise the save below would pass
    // even if it stored the current bounds.
    ASSERT_NE(dlg.geometry(), QRect(30, 40, 350, 420));  // the screen's size now
    // Adds the minimized flag and leaves the maximized one set, so the save meets both states at
    // once and must still find the normal bounds.
    dlg.setWindowState(dlg.windowState() | Qt::WindowMinimized);
    std::remove(dir.file("vorlune.ini").c_str());
    ASSERT_TRUE(dlg.SaveIniFile());
    EXPECT_EQ(vorlune::test::ReadFile(dir.file("vorlune.ini")), saved);
}

TEST_F(View3DDlgTest, ResizingRescalesThePictureWithoutRenderingAgain) {
    dlg.SrcBmpChanged(EntireMap());
    dlg.showNormal();
    QApplication::processEvents();
    Mark(dlg);
    const QSize before = dlg.Image3D->size();
    dlg.resize(600, 700);
    QApplication::processEvents();
    // repaint() paints at once instead of queueing it. If painting rendered the relief, the marker
    // would be gone by the check below.
    dlg.Image3D->repaint();
    // The picture takes the whole growth of the window: 600 - 370 = 230 across and 700 - 408 = 292
    // down. The panel below keeps its height.
    EXPECT_EQ(dlg.Image3D->size(), before + QSize(230, 292));
    EXPECT_TRUE(Marked(dlg));
    // the picture fills the control, stretched both ways
    const QImage shown = dlg.Image3D->grab().toImage();
    const QImage& picture = dlg.Image3D->Picture();
    for (QPoint at : {QPoint(272, 100), QPoint(300, 300), QPoint(200, 400)}) {
        // Takes a point of the picture to the matching one in the grab, with a factor of its own
        // for each direction, since the control need not be square.
        const QPoint there(at.x() * shown.width() / kReliefSide, at.y() * shown.height() / kReliefSide);
        EXPECT_EQ(shown.pixel(there) & 0xFFFFFF, picture.pixel(at) & 0xFFFFFF);
    }
}

TEST_F(View3DDlgTest, TheCloseBoxOnlyHidesTheWindow) {
    dlg.showNormal();
    QApplication::processEvents();
    // close() returning true means the window accepted it. The object has to live on, as it is a
    // member of the fixture and is asked again on the next line.
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
}

// The PNG writer, read back by Qt's own decoder.
TEST(PngFile, APngOfTheReliefReadsBackAsThePicture) {
    const auto relief = CoreRelief(EntireMap(), 30, 30, false);
    vorlune::test::TempDir dir;
    ASSERT_TRUE(WritePicturePng(relief->data(), kReliefSide, kReliefSide, dir.file("relief.png")));
    const std::string png = vorlune::test::ReadFile(dir.file("relief.png"));
    EXPECT_LT(png.size(), 200000u);  // compressed, not stored
    QImage read;
    // The format is named, so Qt tries its PNG decoder only and does not guess from the content.
    ASSERT_TRUE(read.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
    ASSERT_EQ(read.size(), QSize(kReliefSide, kReliefSide));
    // Wrong pixels are counted and checked once, so a bad picture gives one failure with a number
    // and not one for each pixel.
    int wrong = 0;
    for (int y = 0; y < kReliefSide; ++y) {
        for (int x = 0; x < kReliefSide; ++x) wrong += (read.pixel(x, y) & 0xFFFFFF) != (*relief)[y * kReliefSide + x];
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace vorlune::ui::test
