// The 3D view and the palette editor as the main window drives them: shown
// and hidden by their commands, following the current map, kept quiet while
// a map is computed, and their settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <cstdlib>

#include "render/relief.h"
#include "ui_fixture.h"

namespace vorlune::ui::test {
namespace {

using vorlune::test::ReadFile;
using vorlune::test::WriteFile;

// The relief the core draws for a map image at the starting angles.
bool ShowsReliefOf(const TView3DDlg& view, const TBmp256& bmp, int thetaX = 30, int thetaZ = 30) {
    auto pixels = std::make_unique<TReliefPixels>();
    MakeRotBmp(bmp, thetaX, thetaZ, false, *pixels);
    const QImage& picture = view.Image3D->Picture();
    for (int y = 0; y < kReliefSide; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
        for (int x = 0; x < kReliefSide; ++x) {
            if ((line[x] & 0xFFFFFF) != (*pixels)[static_cast<size_t>(y * kReliefSide + x)]) return false;
        }
    }
    return true;
}

using AuxWindowsTest = WindowsTest;

TEST_F(AuxWindowsTest, TheThreeDCommandBringsTheViewUpHidesItAndItsCheckMarkFollows) {
    StartReady();
    EXPECT_TRUE(view3DDlg->isVisible());    // shown at start, as the settings' default says...
    EXPECT_TRUE(view3DDlg->isMinimized());  // ...minimized, as it was created
    EXPECT_TRUE(ShowsReliefOf(*view3DDlg, formMain->MapBmp(slCurrent)));
    formMain->SpeedButtonDisplay3DWindow->click();
    EXPECT_TRUE(view3DDlg->isVisible());
    EXPECT_FALSE(view3DDlg->isMinimized());
    formMain->miOptionDisplay3DWindow->trigger();
    EXPECT_FALSE(view3DDlg->isVisible());
    formMain->UpdateMainMenu();
    EXPECT_FALSE(formMain->miOptionDisplay3DWindow->isChecked());
    formMain->miOptionDisplay3DWindow->trigger();
    EXPECT_TRUE(view3DDlg->isVisible());
    formMain->UpdateMainMenu();
    EXPECT_TRUE(formMain->miOptionDisplay3DWindow->isChecked());
    view3DDlg->close();  // its own close box
    formMain->UpdateMainMenu();
    EXPECT_FALSE(formMain->miOptionDisplay3DWindow->isChecked());

    // help mode: the item's text, and the window shown so its parts can be clicked
    std::vector<QObject*> helped;
    formMain->SetDisplayHelp([&](QObject* s) { helped.push_back(s); });
    formMain->ChangeMainMode(mmHelpMode);
    formMain->SpeedButtonDisplay3DWindow->click();
    EXPECT_TRUE(view3DDlg->isVisible());
    view3DDlg->SpeedButtonRotR->click();
    EXPECT_EQ(view3DDlg->ThetaZ(), 30);  // nothing turned
    EXPECT_EQ(helped, (std::vector<QObject*>{formMain->SpeedButtonDisplay3DWindow, view3DDlg->SpeedButtonRotR}));
    formMain->ChangeMainMode(mmReady);

    // the exit stores whether it is shown, and its normal bounds
    ASSERT_TRUE(formMain->close());
    TIniFile settings(dir.file("vorlune.ini"));
    EXPECT_EQ(settings.ReadString("MainForm", "View3DDlg", ""), "1");
    EXPECT_EQ(settings.ReadSection("View3D"), (std::vector<std::string>{"Left", "Top", "Width", "Height"}));
}

TEST_F(AuxWindowsTest, TheReliefFollowsTheCurrentMapAndItsButtonsRestWhileAMapIsComputed) {
    WriteFile(dir.file("vorlune.ini"), "[MainForm]\r\nView3DDlg=0\r\n");
    StartReady();
    EXPECT_FALSE(view3DDlg->isVisible());  // stored as hidden
    TZoomPrm child = DefaultRootZoomPrm();
    child.R1 = -1.45L;
    child.I1 = -0.575L;
    child.Span = 1.5L;
    formMain->ZoomIn(zoomPrmDlg->AddZoomPrm(Root(), "child", child));
    EXPECT_FALSE(view3DDlg->PanelSwitches->isEnabled());
    TicksUntilReady();
    EXPECT_TRUE(view3DDlg->PanelSwitches->isEnabled());
    // rendered at the end of the computation, though the window is hidden
    EXPECT_TRUE(ShowsReliefOf(*view3DDlg, formMain->MapBmp(slCurrent)));
    // zoom out: the root's image at once
    formMain->ZoomOut();
    EXPECT_TRUE(ShowsReliefOf(*view3DDlg, formMain->MapBmp(slEntire)));
    TicksUntilReady();
    // a palette preview reaches the relief too
    Root()->Data.ColorU = 0x00FFFF;
    formMain->ChangeCurrentMapPaletteTemporary();
    EXPECT_TRUE(ShowsReliefOf(*view3DDlg, formMain->MapBmp(slCurrent)));
    EXPECT_EQ(formMain->MapBmp(slCurrent).Color(254), 0x00FFFFu);
}

TEST_F(AuxWindowsTest, ThePaletteEditorOpensOnTheCurrentMapAndPicksReachTheMap) {
    StartReady();
    QImage pictureOfEditor;
    Seams().EditPalette = [&](QDialog& dialog) {
        auto& dlg = static_cast<TEditPaletteDlg&>(dialog);
        dlg.show();  // as exec() would, without a loop
        EXPECT_EQ(dlg.TrackBarSeparator1->value(), 40);
        dlg.SpeedButtonU->click();
        dlg.ImageColorSampleMouseDown(Qt::LeftButton, 126, 72);  // pure cyan
        EXPECT_EQ(Root()->Data.ColorU, 0x00FFFFu);
        EXPECT_EQ(formMain->MapBmp(slCurrent).Color(254), 0x00FFFFu);  // previewed on the map
        EXPECT_TRUE(ShowsReliefOf(*view3DDlg, formMain->MapBmp(slCurrent)));
        pictureOfEditor = dlg.grab().toImage();
        dlg.hide();
        return int(QDialog::Accepted);
    };
    formMain->SpeedButtonEditPalette->click();
    Seams().EditPalette = nullptr;
    EXPECT_EQ(Root()->Data.ColorU, 0x00FFFFu);
    EXPECT_EQ(formMain->MainMode(), mmReady);
    // README pictures: VORLUNE_PALETTE_SCREENSHOT and VORLUNE_RELIEF_SCREENSHOT
    if (const char* path = std::getenv("VORLUNE_PALETTE_SCREENSHOT")) pictureOfEditor.save(path);
    if (const char* path = std::getenv("VORLUNE_RELIEF_SCREENSHOT")) {
        view3DDlg->showNormal();
        view3DDlg->resize(370, 408);
        view3DDlg->grab().save(path);
    }
}

}  // namespace
}  // namespace vorlune::ui::test
