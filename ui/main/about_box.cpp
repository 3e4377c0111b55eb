/*
 * Lays out a fixed-size dialog by hard-coded pixel positions and runs it modally. The constructor
 * makes the controls, rendering the icon's picture on the spot, and leaves the dialog hidden.
 * Execute() then lets the test hook answer or centres the dialog and waits in exec() until the OK
 * button accepts it.
 */
#include "ui/main/about_box.h"

#include "ui/common/labels.h"
#include "ui/common/pictures.h"
#include "ui/common/placement.h"
#include "ui/common/seams.h"

namespace vorlune::ui {

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    // A size in pixels, not points, keeps the text in step with the fixed positions on screens of
    // any resolution.
    QFont helvetica("helvetica");
    helvetica.setPixelSize(13);
    setFont(helvetica);
    setFixedSize(302, 255);

    PanelAbout = new QFrame(this);
    PanelAbout->setObjectName("PanelAbout");
    PanelAbout->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelAbout->setGeometry(16, 15, 259, 154);
    ProgramIcon = new QLabel(PanelAbout);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(19, 20, 100, 100);
    ProgramIcon->setPixmap(EntireMapPicture(100, 100));
    const auto label = [&](const char* name, const QString& text, QPoint at, int pixels, bool bold) {
        return PlacedLabel(PanelAbout, name, text, at, helvetica, pixels, bold);
    };
    // the product's name in two labels, set off from each other
    LabelName1 = label("LabelName1", "Vor", {133, 26}, 15, true);
    LabelName2 = label("LabelName2", "lune", {159, 50}, 15, true);
    LabelVersion = label("LabelVersion", "Ver. 1.00", {162, 93}, 13, false);
    LabelNotice = label("LabelNotice", "(C) 2026 the Vorlune developers", {36, 129}, 12, false);

    ButtonOk = new QPushButton("OK (&O)", this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setGeometry(100, 186, 94, 27);
    ButtonOk->setDefault(true);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
}

int TAboutBox::Execute() {
    // The hook is asked first, so under a test the box is neither moved nor shown from here.
    if (Seams().AboutBox) return Seams().AboutBox(*this);
    CenterOnScreen(this);
    return exec();
}

}  // namespace vorlune::ui
