// The palette editor: the four ramp colours of the current map, picked from a
// colour sample, and the separator level on a track bar. It edits the current
// map's parameters in place and lets the main window preview every change;
// the command that opens it keeps the old values and restores them unless
// the dialog closes with OK.
#pragma once

#include <functional>

#include <QButtonGroup>
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "maps/zoom_prm.h"
#include "platform/ini_file.h"
#include "render/bmp256.h"
#include "ui/common/bitmap_image.h"

namespace vorlune::ui {

// One of the four colour buttons: `Tag` names the ramp colour it stands for
// (0 ColorL, 1 ColorS1L, 2 ColorS1U, 3 ColorU), `Glyph` is its swatch. While
// `MayToggle` says no, a click leaves the button as it was (help mode).
class TSwatchButton : public QToolButton {
    Q_OBJECT
public:
    TSwatchButton(QWidget* parent, const char* name, int tag);

    int Tag;
    QImage Glyph;
    std::function<bool()> MayToggle;

    // Shows the glyph as it stands.
    void GlyphChanged();

protected:
    void nextCheckState() override;
};

class TEditPaletteDlg : public QDialog {
    Q_OBJECT
public:
    explicit TEditPaletteDlg(TIniFile* iniFile, QWidget* parent = nullptr);

    // Set by the creator. The current map's parameters, edited in place, and
    // its image, whose palette the strip shows (either may be null before the
    // first map exists: then the dialog changes and shows nothing of them).
    std::function<TZoomPrm*()> CurrentPrm;
    std::function<const TBmp256*()> CurrentBmp;
    // Rebuilds the current map's palette from its parameters and shows it.
    std::function<void()> ChangeCurrentMapPaletteTemporary;
    // Help mode and the help window; unset means never in help mode.
    std::function<bool()> IsHelpMode;
    std::function<void(QObject*)> DisplayHelp;
    // The main window's menu item of this dialog, whose help text shows when
    // the dialog is opened in help mode.
    QObject* HelpModeItem = nullptr;

    // Runs on every showing and hiding of the dialog.
    void FormShow();
    void FormHide();
    // Section "EditPalette": the dialog's top-left corner on the screen.
    void LoadIniFile();
    FileResult SaveIniFile();

    void UpdateImagePalette();
    void MakeColorSample(TBitmapImage* image);
    void UpdateButtonColor(TSwatchButton* button);
    TSwatchButton* SelectedSpeedButton() const;

    void TrackBarSeparator1Change();
    void ImageColorSampleMouseDown(Qt::MouseButton button, int x, int y);
    void ImageColorSampleMouseMove(Qt::MouseButtons buttons, int x, int y);
    void ButtonOkClick();
    void ButtonCancelClick();
    void ClickToHelp(QObject* sender);

    QFrame* PanelPalette;
    TBitmapImage* ImagePalette;
    QSlider* TrackBarSeparator1;
    TSwatchButton* SpeedButtonL;
    TSwatchButton* SpeedButtonS1L;
    TSwatchButton* SpeedButtonS1U;
    TSwatchButton* SpeedButtonU;
    QButtonGroup* SpeedButtonGroup;
    QFrame* PanelColorSample;
    TBitmapImage* ImageColorSample;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

    // Placed from the settings before it comes on the screen.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool HelpMode() const { return IsHelpMode && IsHelpMode(); }
    void Help(QObject* sender);
    void Preview();

    TIniFile* FIniFile;
};

}  // namespace vorlune::ui
