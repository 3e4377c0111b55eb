/*
 * Asks whether to leave the program and hands the answer back as a dialog result code. The
 * constructor places the picture, the message and two buttons at fixed positions, one button
 * accepting and the other rejecting. Ask() passes the dialog to the test hook if one is set;
 * otherwise it centres it, sets the focus and blocks in exec().
 */
#include "ui/main/close_query_dlg.h"

#include "ui/common/pictures.h"
#include "ui/common/placement.h"
#include "ui/common/seams.h"

namespace vorlune::ui {

TCloseQueryDlg::TCloseQueryDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("CloseQueryDlg");
    setWindowTitle("Confirm");
    QFont helvetica("helvetica");
    helvetica.setPixelSize(13);
    setFont(helvetica);
    setFixedSize(253, 220);

    PanelClose = new QFrame(this);
    PanelClose->setObjectName("PanelClose");
    PanelClose->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelClose->setGeometry(19, 15, 209, 127);
    ImagePicture = new QLabel(PanelClose);
    ImagePicture->setGeometry(16, 13, 100, 100);
    ImagePicture->setPixmap(DetailPicture(100, 100));
    LabelMessage = new QLabel("See you !", PanelClose);
    LabelMessage->setObjectName("LabelMessage");
    QFont bold = helvetica;
    bold.setPixelSize(16);
    bold.setBold(true);
    LabelMessage->setFont(bold);
    // The picture ends at x = 16 + 100 = 116, so the text starts 8 pixels to its right.
    LabelMessage->move(124, 93);
    LabelMessage->adjustSize();

    ButtonOk = new QPushButton("Exit (&X)", this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setGeometry(22, 156, 94, 27);
    ButtonCancel = new QPushButton("Cancel (&C)", this);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setGeometry(130, 156, 94, 27);
    // Enter presses the button with the focus, and Cancel when none has it
    ButtonCancel->setDefault(true);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);  // so does the close box
}

int TCloseQueryDlg::Ask() {
    if (Seams().CloseQuery) return Seams().CloseQuery(*this);
    CenterOnScreen(this);
    // Set at each asking, since the exit button comes first in the tab order and would otherwise
    // take the focus, and with it the Enter key.
    ButtonCancel->setFocus();
    return exec();
}

}  // namespace vorlune::ui
