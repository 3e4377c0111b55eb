/*
 * Builds the modal dialog that asks for a title and an iteration limit, and runs it. The
 * constructor lays out every control at fixed coordinates and leaves the list and the title empty,
 * so the caller has to fill them before Execute and read them after it. OK and Cancel end the
 * dialog through accept and reject, whose codes Execute returns. Plain Escape is swallowed before
 * QDialog can treat it as a rejection.
 */
#include "ui/main/zoom_in_dlg.h"

#include <QKeyEvent>

#include "ui/common/seams.h"
#include "ui/common/title_field.h"

namespace vorlune::ui {

TZoomInDlg::TZoomInDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("ZoomInDlg");
    setWindowTitle("Zoom In");
    QFont helvetica("helvetica");
    helvetica.setPixelSize(13);
    setFont(helvetica);
    // The controls have absolute positions and no layout, so the window must not change size.
    setFixedSize(289, 292);

    PanelZoomIn = new QFrame(this);
    PanelZoomIn->setObjectName("PanelZoomIn");
    PanelZoomIn->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelZoomIn->setLineWidth(2);
    PanelZoomIn->setGeometry(19, 15, 242, 198);
    QFont bold = helvetica;
    bold.setBold(true);
    LabelTitle = new QLabel("Title :", PanelZoomIn);
    LabelTitle->setObjectName("LabelTitle");
    LabelTitle->setFont(bold);
    LabelTitle->move(15, 15);
    // Must follow setFont and the text, because the size is computed from both.
    LabelTitle->adjustSize();
    EditTitle = new QLineEdit(PanelZoomIn);
    EditTitle->setObjectName("EditTitle");
    EditTitle->setGeometry(64, 11, 157, 24);
    LiftTitleLengthLimit(EditTitle);
    LabelMaxIteration = new QLabel("Max Iteration :", PanelZoomIn);
    LabelMaxIteration->setObjectName("LabelMaxIteration");
    LabelMaxIteration->setFont(bold);
    LabelMaxIteration->move(15, 48);
    LabelMaxIteration->adjustSize();
    ListBoxMaxIteration = new QListWidget(PanelZoomIn);
    ListBoxMaxIteration->setObjectName("ListBoxMaxIteration");
    ListBoxMaxIteration->setGeometry(112, 48, 109, 135);
    ListBoxMaxIteration->setUniformItemSizes(true);
    // Rows of 16 pixels show about eight entries in the list's height of 135.
    ListBoxMaxIteration->setStyleSheet("QListWidget::item { height: 16px; }");

    ButtonOk = new QPushButton("OK (&O)", this);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setGeometry(30, 227, 94, 27);
    // Enter presses the button with the focus, and OK when none has it (as
    // in the title field or the list): a dialog's buttons are auto-default
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton("Cancel (&C)", this);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setGeometry(157, 227, 93, 27);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);  // so does the close box

    // Each call links a pair, so the chain must be built in this order: list, title, OK, Cancel.
    setTabOrder(ListBoxMaxIteration, EditTitle);
    setTabOrder(EditTitle, ButtonOk);
    setTabOrder(ButtonOk, ButtonCancel);
}

// A ZoomIn seam, when set, replaces the modal loop entirely and its return value is the result.
// Otherwise the focus goes to the list, not the title, each time the dialog opens.
int TZoomInDlg::Execute() {
    if (Seams().ZoomIn) return Seams().ZoomIn(*this);
    ListBoxMaxIteration->setFocus();
    return exec();
}

void TZoomInDlg::keyPressEvent(QKeyEvent* event) {
    // Cancel is no cancel button: Escape closes nothing here.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Enter must still get here, since QDialog's handler is what presses the default button.
    QDialog::keyPressEvent(event);
}

}  // namespace vorlune::ui
