// The introduction: a longer text for a newcomer, from the help text file,
// shown on request beside whatever the program is doing.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QPlainTextEdit>

#include "platform/ini_file.h"

namespace vorlune::ui {

class THelpIntroDlg : public QDialog {
    Q_OBJECT
public:
    explicit THelpIntroDlg(const TIniFile* helpFile, QWidget* parent = nullptr);

    // Runs on every showing: fills MemoIntro anew from the file.
    void FormShow();

    QFrame* PanelIntro;
    QPlainTextEdit* MemoIntro;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const TIniFile* FHelpFile;
};

}  // namespace vorlune::ui
