// The zoom-in dialog: the new map's title and iteration limit. It has no code
// of its own; the main window's zoom-in command fills and reads it.
#pragma once


#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace vorlune::ui {

class TZoomInDlg : public QDialog {
    Q_OBJECT
public:
    explicit TZoomInDlg(QWidget* parent = nullptr);

    // Shows the dialog modally: QDialog::Accepted for OK. Tests answer
    // through the seams instead, which may change the fields first.
    int Execute();

    QFrame* PanelZoomIn;
    QLabel* LabelTitle;
    QLineEdit* EditTitle;
    QLabel* LabelMaxIteration;
    QListWidget* ListBoxMaxIteration;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vorlune::ui
