// The 3D view: the current map as a relief, turned and tilted with four
// buttons, its levels standing as peaks or sinking as valleys. The picture
// is rendered by the core (render/relief.h) straight into the bitmap that
// Image3D shows.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QToolButton>

#include "platform/ini_file.h"
#include "render/bmp256.h"
#include "render/relief.h"
#include "ui/common/image_control.h"

namespace vorlune::ui {

// Image3D: holds the 544 x 544 picture and draws it stretched to its own
// size, aspect not kept. Resizing rescales what is there; only the window's
// operations render anew.
class TImage3D : public TImageControl {
    Q_OBJECT
public:
    explicit TImage3D(QWidget* parent = nullptr);
};

class TView3DDlg : public QDialog {
    Q_OBJECT
public:
    TView3DDlg(TIniFile* iniFile, QWidget* parent = nullptr);

    // Set by the creator: whether the program is in help mode, and the help
    // window's display of the clicked object. Unset means never in help mode.
    std::function<bool()> IsHelpMode;
    std::function<void(QObject*)> DisplayHelp;

    // Section "View3D": the bounds of the normal (not minimized) window.
    void LoadIniFile();
    FileResult SaveIniFile();

    int RotThetaX(TRotDirection direction) const;
    int RotThetaZ(TRotDirection direction) const;
    void MakeRotBmp();
    void DrawRotBmp();
    // The current map's image or palette changed: takes a copy and renders it,
    // shown or not.
    void SrcBmpChanged(const TBmp256& current);

    void SpeedButtonRotClick(QObject* sender);
    void SpeedButtonDepthClick(QObject* sender);
    void ClickToHelp(QObject* sender);

    int ThetaX() const { return FThetaX; }
    int ThetaZ() const { return FThetaZ; }
    int RotStep() const { return FRotStep; }
    int Depth() const { return FDepth; }
    bool DepthDown() const { return FDepthDown; }
    const TBmp256& SrcBmp() const { return *FSrcBmp; }

    QFrame* PanelClient;
    QFrame* Panel3DBackground;
    TImage3D* Image3D;
    QFrame* PanelBottom;
    QFrame* PanelSwitches;
    QToolButton* SpeedButtonDepthU;
    QToolButton* SpeedButtonDepthD;
    QToolButton* SpeedButtonRotL;
    QToolButton* SpeedButtonRotU;
    QToolButton* SpeedButtonRotD;
    QToolButton* SpeedButtonRotR;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

public slots:
    // Escape does not close the view; the close box and the main window's
    // command hide it.
    void reject() override {}

private:
    void FormCreate();
    bool InHelpMode() const { return IsHelpMode && IsHelpMode(); }
    void ShowDepthMode();

    TIniFile* FIniFile;
    // The bounds read from the settings, its frame's place and its client
    // area's size, until the window has been in its normal state: till then
    // they are its normal bounds (Qt knows the frame only once it is shown).
    std::optional<QRect> FPlacedBounds;
    std::unique_ptr<TBmp256> FSrcBmp;
    int FThetaX = kInitialThetaX;
    int FThetaZ = kInitialThetaZ;
    int FRotStep = kRotStep;
    // The core draws with this height (kReliefDepth); the field records it.
    int FDepth = kReliefDepth;
    bool FDepthDown = false;
};

}  // namespace vorlune::ui
