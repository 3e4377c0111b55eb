// The exit confirmation: "Exit (&X)" or "Cancel (&C)", Cancel the default.
#pragma once

#include <functional>

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace vorlune::ui {

class TCloseQueryDlg;
extern TCloseQueryDlg* CloseQueryDlg;

class TCloseQueryDlg : public QDialog {
    Q_OBJECT
public:
    explicit TCloseQueryDlg(QWidget* parent = nullptr);
    ~TCloseQueryDlg() override {
        if (CloseQueryDlg == this) CloseQueryDlg = nullptr;
    }

    // Shows the dialog modally: QDialog::Accepted for "Exit (&X)". Tests
    // answer through the hook instead.
    int Ask();
    static std::function<int()> AskHook;

    QFrame* PanelClose;
    QLabel* ImagePicture;
    QLabel* LabelMessage;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
};

extern TCloseQueryDlg* CloseQueryDlg;

}  // namespace vorlune::ui
