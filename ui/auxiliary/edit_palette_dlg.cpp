#include "ui/auxiliary/edit_palette_dlg.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>

#include "render/color_sample.h"

namespace vorlune::ui {

namespace {

const char* const kSection = "EditPalette";

constexpr int kSeparatorMin = 2;
constexpr int kSeparatorMax = 252;

// A panel with a raised outer and a lowered inner bevel, one pixel each, so
// that its contents begin at 2, 2.
QFrame* BevelPanel(QWidget* parent, const char* name, const QRect& bounds) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Box | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    panel->setGeometry(bounds);
    return panel;
}

}  // namespace

TSwatchButton::TSwatchButton(QWidget* parent, const char* name, int tag)
    : QToolButton(parent), Tag(tag), Glyph(kSwatchSize, kSwatchSize, QImage::Format_RGB32) {
    setObjectName(name);
    setCheckable(true);
    // A speed button never takes the focus: Tab and Enter reach only the
    // track bars and the dialog's own buttons.
    setFocusPolicy(Qt::NoFocus);
    setIconSize(Glyph.size());
    Glyph.fill(Qt::black);
}

void TSwatchButton::GlyphChanged() { setIcon(QIcon(QPixmap::fromImage(Glyph))); }

void TSwatchButton::nextCheckState() {
    if (!MayToggle || MayToggle()) QToolButton::nextCheckState();
}

TEditPaletteDlg::TEditPaletteDlg(TIniFile* iniFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FIniFile(iniFile) {
    setObjectName("EditPaletteDlg");
    setWindowTitle("Palette Editor");
    QFont helvetica("Helvetica");
    helvetica.setPixelSize(13);
    setFont(helvetica);
    setFixedSize(306, 336);

    PanelPalette = BevelPanel(this, "PanelPalette", {24, 16, 259, 37});
    PanelPalette->setAutoFillBackground(true);
    QPalette black = PanelPalette->palette();
    black.setColor(QPalette::Window, Qt::black);
    PanelPalette->setPalette(black);
    // one column narrower than the control: its last column is the panel's black
    ImagePalette = new TBitmapImage(PanelPalette, "ImagePalette", {kPaletteStripWidth, kPaletteStripHeight});
    ImagePalette->setGeometry(2, 2, 255, 33);

    TrackBarSeparator1 = new QSlider(Qt::Horizontal, this);
    TrackBarSeparator1->setObjectName("TrackBarSeparator1");
    TrackBarSeparator1->setGeometry(16, 53, 273, 28);
    TrackBarSeparator1->setRange(kSeparatorMin, kSeparatorMax);
    TrackBarSeparator1->setSingleStep(1);
    TrackBarSeparator1->setPageStep(2);
    TrackBarSeparator1->setTickInterval(1);
    TrackBarSeparator1->setTickPosition(QSlider::NoTicks);
    TrackBarSeparator1->setValue(126);

    SpeedButtonL = new TSwatchButton(this, "SpeedButtonL", 0);
    SpeedButtonS1L = new TSwatchButton(this, "SpeedButtonS1L", 1);
    SpeedButtonS1U = new TSwatchButton(this, "SpeedButtonS1U", 2);
    SpeedButtonU = new TSwatchButton(this, "SpeedButtonU", 3);
    SpeedButtonGroup = new QButtonGroup(this);
    SpeedButtonGroup->setExclusive(true);
    const int lefts[] = {24, 112, 156, 240};
    int i = 0;
    for (TSwatchButton* b : {SpeedButtonL, SpeedButtonS1L, SpeedButtonS1U, SpeedButtonU}) {
        b->setGeometry(lefts[i++], 84, 41, 41);
        b->MayToggle = [this] { return !HelpMode(); };
        SpeedButtonGroup->addButton(b);
        b->GlyphChanged();
        connect(b, &QToolButton::clicked, this, [this, b] { ClickToHelp(b); });
    }
    SpeedButtonL->setChecked(true);

    PanelColorSample = BevelPanel(this, "PanelColorSample", {24, 132, 257, 149});
    ImageColorSample = new TBitmapImage(PanelColorSample, "ImageColorSample", {kColorSampleWidth, kColorSampleHeight});
    ImageColorSample->setGeometry(2, 2, kColorSampleWidth, kColorSampleHeight);
    ImageColorSample->setCursor(Qt::CrossCursor);

    ButtonOk = new QPushButton("OK (&O)", this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setGeometry(46, 297, 94, 27);
    ButtonOk->setDefault(true);  // Enter presses the button with the focus, and OK when none has it
    ButtonCancel = new QPushButton("Cancel (&C)", this);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setGeometry(165, 297, 93, 27);

    // The track bar is set to 126 above before it is connected, as the
    // dialog is made; from here on every change of its position counts.
    connect(TrackBarSeparator1, &QSlider::valueChanged, this, [this] { TrackBarSeparator1Change(); });
    connect(ImagePalette, &TBitmapImage::Click, this, [this] { ClickToHelp(ImagePalette); });
    // The sample's help text shows on the press already; its click adds nothing.
    connect(ImageColorSample, &TBitmapImage::MouseDown, this, &TEditPaletteDlg::ImageColorSampleMouseDown);
    connect(ImageColorSample, &TBitmapImage::MouseMove, this, &TEditPaletteDlg::ImageColorSampleMouseMove);
    connect(ButtonOk, &QPushButton::clicked, this, &TEditPaletteDlg::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TEditPaletteDlg::ButtonCancelClick);
}

void TEditPaletteDlg::setVisible(bool visible) {
    // Left and Top place the frame: before the window has a native window,
    // and after it has been on the screen once, when its frame is known. By
    // the time it is shown it has a native window that would take them as
    // its client area's.
    if (visible && !isVisible()) LoadIniFile();
    QDialog::setVisible(visible);
}

void TEditPaletteDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();  // not when the window manager restores it
}

void TEditPaletteDlg::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) FormHide();
    QDialog::hideEvent(event);
}

void TEditPaletteDlg::keyPressEvent(QKeyEvent* event) {
    // Cancel is no cancel button: Escape closes nothing here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TEditPaletteDlg::FormShow() {
    if (TZoomPrm* prm = CurrentPrm ? CurrentPrm() : nullptr) {
        // The dialog is visible already: when this moves the track bar, its
        // change handler takes the position, so a separator outside the track
        // bar's range (a hand-made map file) becomes the nearest end of it,
        // previewed like any other change.
        TrackBarSeparator1->setValue(prm->Separator);
    }
    UpdateImagePalette();
    MakeColorSample(ImageColorSample);
    for (TSwatchButton* b : {SpeedButtonL, SpeedButtonS1L, SpeedButtonS1U, SpeedButtonU}) UpdateButtonColor(b);
    if (HelpMode()) Help(HelpModeItem);
}

void TEditPaletteDlg::FormHide() {
    SaveIniFile();  // a settings file that cannot be written keeps the old place
}

void TEditPaletteDlg::LoadIniFile() {
    if (!FIniFile) return;
    move(FIniFile->ReadInteger(kSection, "Left", 0), FIniFile->ReadInteger(kSection, "Top", 0));
}

FileResult TEditPaletteDlg::SaveIniFile() {
    if (!FIniFile) return FileResult::Success();
    FileResult r = FIniFile->WriteInteger(kSection, "Left", x());
    if (!r) return r;
    return FIniFile->WriteInteger(kSection, "Top", y());
}

void TEditPaletteDlg::UpdateImagePalette() {
    const TBmp256* bmp = CurrentBmp ? CurrentBmp() : nullptr;
    if (!bmp) return;
    MakePaletteStrip(*bmp, ImagePalette->Picture().height(), ImagePalette->Pixels());
    ImagePalette->update();
}

void TEditPaletteDlg::MakeColorSample(TBitmapImage* image) {
    vorlune::MakeColorSample(image->Pixels(), image->Picture().width(), image->Picture().height());
    image->update();
}

void TEditPaletteDlg::UpdateButtonColor(TSwatchButton* button) {
    const TZoomPrm* prm = CurrentPrm ? CurrentPrm() : nullptr;
    const ColorWord color = prm ? RampColor(*prm, button->Tag) : 0x000000;
    MakeSwatch(color, button->Glyph.width(), button->Glyph.height(),
               reinterpret_cast<std::uint32_t*>(button->Glyph.bits()));
    button->GlyphChanged();
}

TSwatchButton* TEditPaletteDlg::SelectedSpeedButton() const {
    for (TSwatchButton* b : {SpeedButtonL, SpeedButtonS1L, SpeedButtonS1U, SpeedButtonU}) {
        if (b->isChecked()) return b;
    }
    return nullptr;
}

void TEditPaletteDlg::TrackBarSeparator1Change() {
    if (HelpMode()) {
        Help(TrackBarSeparator1);
        return;
    }
    // Setting the position while the dialog is hidden (as it is made) is no
    // change of the map.
    if (!isVisible()) return;
    TZoomPrm* prm = CurrentPrm ? CurrentPrm() : nullptr;
    if (!prm) return;
    prm->Separator = TrackBarSeparator1->value();
    Preview();
    UpdateImagePalette();
}

void TEditPaletteDlg::ImageColorSampleMouseDown(Qt::MouseButton button, int x, int y) {
    if (HelpMode()) {
        Help(ImageColorSample);
        return;
    }
    if (button == Qt::LeftButton) ImageColorSampleMouseMove(Qt::LeftButton, x, y);
}

void TEditPaletteDlg::ImageColorSampleMouseMove(Qt::MouseButtons buttons, int x, int y) {
    if (HelpMode() || !(buttons & Qt::LeftButton)) return;
    const QImage& sample = ImageColorSample->Picture();
    // a drag that leaves the sample keeps reporting, from outside it
    if (x < 0 || x >= sample.width() || y < 0 || y >= sample.height()) return;
    TZoomPrm* prm = CurrentPrm ? CurrentPrm() : nullptr;
    TSwatchButton* selected = SelectedSpeedButton();
    if (!prm || !selected) return;
    const auto* line = reinterpret_cast<const std::uint32_t*>(sample.constScanLine(y));
    SetRampColor(*prm, selected->Tag, line[x] & 0x00FFFFFF);
    Preview();
    UpdateButtonColor(selected);
    UpdateImagePalette();
}

void TEditPaletteDlg::ButtonOkClick() {
    if (HelpMode()) {
        Help(ButtonOk);  // the modeless dialog of help mode closes only with help mode
        return;
    }
    accept();
}

void TEditPaletteDlg::ButtonCancelClick() {
    if (HelpMode()) {
        Help(ButtonCancel);
        return;
    }
    reject();
}

void TEditPaletteDlg::ClickToHelp(QObject* sender) {
    if (HelpMode()) Help(sender);
}

void TEditPaletteDlg::Help(QObject* sender) {
    if (DisplayHelp) DisplayHelp(sender);
}

void TEditPaletteDlg::Preview() {
    if (ChangeCurrentMapPaletteTemporary) ChangeCurrentMapPaletteTemporary();
}

}  // namespace vorlune::ui
