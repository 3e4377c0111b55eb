// The exit confirmation: "Exit (&X)" or "Cancel (&C)", Cancel the default.
#pragma once


#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace vorlune::ui {

class TCloseQueryDlg : public QDialog {
    Q_OBJECT
public:
    explicit TCloseQueryDlg(QWidget* parent = nullptr);
    // Shows the dialog modally: QDialog::Accepted for "Exit (&X)". Tests
    // answer through the seams instead.
    int Ask();

    QFrame* PanelClose;
    QLabel* ImagePicture;
    QLabel* LabelMessage;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
};

}  // namespace vorlune::ui
