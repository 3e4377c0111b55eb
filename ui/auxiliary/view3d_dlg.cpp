#include "ui/auxiliary/view3d_dlg.h"

#include <algorithm>
#include <utility>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QVBoxLayout>

#include "ui/common/bevel_panel.h"
#include "ui/common/placement.h"

namespace vorlune::ui {

namespace {

const char* const kSection = "View3D";
constexpr int kBorderWidth = 5;  // between PanelClient's outer and inner bevels

// The buttons' glyphs: 16 x 16, black on transparent, drawn without
// smoothing so that they stay as crisp as pixel art.
QIcon Glyph(const QPolygon& shape) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(shape);
    return QIcon(pixmap);
}

QIcon PeakGlyph() { return Glyph(QPolygon({{1, 14}, {6, 6}, {8, 8}, {11, 2}, {14, 14}})); }
QIcon FunnelGlyph() { return Glyph(QPolygon({{1, 2}, {14, 2}, {9, 8}, {9, 14}, {6, 14}, {6, 8}})); }
QIcon LeftGlyph() { return Glyph(QPolygon({{4, 7}, {11, 1}, {11, 14}})); }
QIcon RightGlyph() { return Glyph(QPolygon({{11, 7}, {4, 1}, {4, 14}})); }
QIcon UpGlyph() { return Glyph(QPolygon({{7, 4}, {1, 11}, {14, 11}})); }
QIcon DownGlyph() { return Glyph(QPolygon({{7, 11}, {1, 4}, {14, 4}})); }

}  // namespace

// Until the first map arrives the picture is what the relief of the empty
// copy (every level 0, every colour black) would be: all black. So a button
// pressed before it renders the same picture again.
TImage3D::TImage3D(QWidget* parent) : TImageControl(kReliefSide, kReliefSide, 0u, parent) {}

TView3DDlg::TView3DDlg(TIniFile* iniFile, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint),
      FIniFile(iniFile) {
    setObjectName("View3DDlg");
    setWindowTitle("3D View");
    QFont helvetica("helvetica");
    helvetica.setPixelSize(13);
    setFont(helvetica);
    resize(370, 408);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panel = new TLoweredInnerBevelPanel(this, "PanelClient", kBorderWidth);
    PanelClient = panel;
    layout->addWidget(PanelClient, 1);
    auto* client = new QVBoxLayout(PanelClient);
    const int margin = panel->InnerMargin();
    client->setContentsMargins(margin, margin, margin, margin);

    Panel3DBackground = new QFrame(PanelClient);
    Panel3DBackground->setObjectName("Panel3DBackground");
    Panel3DBackground->setFrameStyle(QFrame::NoFrame);
    QPalette green = Panel3DBackground->palette();
    green.setColor(QPalette::Window, QColor(0, 128, 0));
    Panel3DBackground->setPalette(green);
    Panel3DBackground->setAutoFillBackground(true);
    client->addWidget(Panel3DBackground);
    auto* background = new QVBoxLayout(Panel3DBackground);
    background->setContentsMargins(0, 0, 0, 0);

    Image3D = new TImage3D(Panel3DBackground);
    Image3D->setObjectName("Image3D");
    background->addWidget(Image3D);
    connect(Image3D, &TImage3D::clicked, this, [this] { ClickToHelp(Image3D); });

    PanelBottom = new QFrame(this);
    PanelBottom->setObjectName("PanelBottom");
    PanelBottom->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelBottom->setLineWidth(1);
    PanelBottom->setFixedHeight(102);
    layout->addWidget(PanelBottom);
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addStretch(1);

    PanelSwitches = new QFrame(PanelBottom);
    PanelSwitches->setObjectName("PanelSwitches");
    PanelSwitches->setFrameStyle(QFrame::NoFrame);
    PanelSwitches->setFixedWidth(209);
    bottom->addWidget(PanelSwitches);

    const auto button = [this](const char* name, int left, int top, const QIcon& glyph) {
        auto* b = new QToolButton(PanelSwitches);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setGeometry(left, top, 37, 37);
        b->setIconSize(QSize(16, 16));
        b->setIcon(glyph);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    SpeedButtonDepthU = button("SpeedButtonDepthU", 23, 13, PeakGlyph());
    SpeedButtonDepthD = button("SpeedButtonDepthD", 23, 50, FunnelGlyph());
    SpeedButtonRotL = button("SpeedButtonRotL", 79, 32, LeftGlyph());
    SpeedButtonRotU = button("SpeedButtonRotU", 116, 13, UpGlyph());
    SpeedButtonRotD = button("SpeedButtonRotD", 116, 50, DownGlyph());
    SpeedButtonRotR = button("SpeedButtonRotR", 153, 32, RightGlyph());

    // the depth buttons form a group: the one last pressed stays down
    auto* depthGroup = new QButtonGroup(this);
    depthGroup->setExclusive(true);
    for (QToolButton* b : {SpeedButtonDepthU, SpeedButtonDepthD}) {
        b->setCheckable(true);
        depthGroup->addButton(b);
        connect(b, &QToolButton::clicked, this, [this, b] { SpeedButtonDepthClick(b); });
    }
    for (QToolButton* b : {SpeedButtonRotL, SpeedButtonRotU, SpeedButtonRotD, SpeedButtonRotR}) {
        connect(b, &QToolButton::clicked, this, [this, b] { SpeedButtonRotClick(b); });
    }

    FormCreate();
}

void TView3DDlg::FormCreate() {
    FSrcBmp = std::make_unique<TBmp256>();
    FThetaX = kInitialThetaX;
    FThetaZ = kInitialThetaZ;
    FRotStep = kRotStep;
    FDepth = kReliefDepth;
    FDepthDown = false;
    ShowDepthMode();
    // The picture is rendered from the first map on, not now (see TImage3D).
    setWindowState(Qt::WindowMinimized);
}

void TView3DDlg::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && isVisible() && windowState() == Qt::WindowNoState) {
        FPlacedBounds.reset();  // its normal bounds are its own from now on
    }
    QDialog::changeEvent(event);
}

void TView3DDlg::LoadIniFile() {
    if (!FIniFile) return;  // no settings file: the design bounds stay
    const int left = FIniFile->ReadInteger(kSection, "Left", 0);
    const int top = FIniFile->ReadInteger(kSection, "Top", 0);
    const int width = std::max(1, FIniFile->ReadInteger(kSection, "Width", 400));
    const int height = std::max(1, FIniFile->ReadInteger(kSection, "Height", 503));
    // These are the bounds of the normal state, set with the state lifted
    // around the change (a platform may ignore them for a minimized window;
    // the offscreen one does). At start-up the window is hidden: nothing
    // flickers. Left and Top place the window's frame, as for the other
    // windows, so that the title bar of a window at 0, 0 is on the screen.
    FPlacedBounds.reset();
    if (isVisible()) {
        const Qt::WindowStates state = windowState();
        if (state != Qt::WindowNoState) setWindowState(Qt::WindowNoState);
        move(left, top);
        resize(width, height);
        if (state != Qt::WindowNoState) setWindowState(state);
    } else {
        PlaceHiddenWindow(this, QPoint(left, top), QSize(width, height), [this] { destroy(); });
        if (windowState() != Qt::WindowNoState) FPlacedBounds = QRect(left, top, width, height);
    }
}

FileResult TView3DDlg::SaveIniFile() {
    if (!FIniFile) return FileResult::Success();
    // A minimized or maximized window keeps the bounds it had in the normal
    // state; those are the ones it comes back with.
    QRect bounds = normalGeometry();
    if (bounds.isEmpty()) bounds = geometry();
    // the client area's bounds, moved to where the frame begins
    const QPoint frame = geometry().topLeft() - frameGeometry().topLeft();
    bounds.translate(-frame);
    if (FPlacedBounds && windowState() != Qt::WindowNoState) bounds = *FPlacedBounds;  // never normal since
    for (auto [key, value] : {std::pair{"Left", bounds.x()},
                              {"Top", bounds.y()},
                              {"Width", bounds.width()},
                              {"Height", bounds.height()}}) {
        FileResult r = FIniFile->WriteInteger(kSection, key, value);
        if (!r) return r;
    }
    return FileResult::Success();
}

int TView3DDlg::RotThetaX(TRotDirection direction) const { return vorlune::RotThetaX(FThetaX, direction, FRotStep); }

int TView3DDlg::RotThetaZ(TRotDirection direction) const { return vorlune::RotThetaZ(FThetaZ, direction, FRotStep); }

void TView3DDlg::MakeRotBmp() {
    // RGB32 lines and the relief's pixels share one layout (0x00RRGGBB);
    // scanLine(0) detaches the picture from any copy a paint still holds.
    QImage& picture = Image3D->Picture();
    vorlune::MakeRotBmp(*FSrcBmp, FThetaX, FThetaZ, FDepthDown, picture.scanLine(0), picture.bytesPerLine());
}

void TView3DDlg::DrawRotBmp() { Image3D->update(); }

void TView3DDlg::SrcBmpChanged(const TBmp256& current) {
    FSrcBmp->CopyFrom(current);  // palette, then levels
    MakeRotBmp();
    DrawRotBmp();
}

void TView3DDlg::SpeedButtonRotClick(QObject* sender) {
    if (InHelpMode()) {
        if (DisplayHelp) DisplayHelp(sender);
        return;
    }
    TRotDirection direction;
    if (sender == SpeedButtonRotU) {
        direction = rdUp;
    } else if (sender == SpeedButtonRotD) {
        direction = rdDown;
    } else if (sender == SpeedButtonRotL) {
        direction = rdLeft;
    } else if (sender == SpeedButtonRotR) {
        direction = rdRight;
    } else {
        return;
    }
    if (direction == rdUp || direction == rdDown) {
        FThetaX = RotThetaX(direction);
    } else {
        FThetaZ = RotThetaZ(direction);
    }
    // rendered also when the angle stood at its limit already
    MakeRotBmp();
    DrawRotBmp();
}

void TView3DDlg::SpeedButtonDepthClick(QObject* sender) {
    if (InHelpMode()) {
        ShowDepthMode();  // the press moved the group's down button: put it back
        if (DisplayHelp) DisplayHelp(sender);
        return;
    }
    if (sender == SpeedButtonDepthU) {
        FDepthDown = false;
    } else if (sender == SpeedButtonDepthD) {
        FDepthDown = true;
    } else {
        return;
    }
    ShowDepthMode();
    MakeRotBmp();
    DrawRotBmp();
}

void TView3DDlg::ClickToHelp(QObject* sender) {
    if (InHelpMode() && DisplayHelp) DisplayHelp(sender);
}

void TView3DDlg::ShowDepthMode() {
    // in an exclusive group, checking one button releases the other
    (FDepthDown ? SpeedButtonDepthD : SpeedButtonDepthU)->setChecked(true);
}

void TView3DDlg::closeEvent(QCloseEvent* event) {
    event->accept();  // the close box only hides the window; it lives on
}

}  // namespace vorlune::ui
