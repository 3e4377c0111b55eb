// The about box: the product's name, version and a one-line notice.
#pragma once


#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace vorlune::ui {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // Shows the box modally. Tests answer through the seams instead.
    int Execute();

    QFrame* PanelAbout;
    QLabel* ProgramIcon;
    QLabel* LabelName1;
    QLabel* LabelName2;
    QLabel* LabelVersion;
    QLabel* LabelNotice;
    QPushButton* ButtonOk;
};

}  // namespace vorlune::ui
