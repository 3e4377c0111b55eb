// The places where a person answers the program: the message boxes and the
// modal dialogs. A test answers them here instead; unset, the real box or
// dialog runs. They are one set, so a test fixture clears them all at once
// and a failed assertion never leaves one pointing at a finished test.
#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QFont>
#include <QString>

namespace vorlune::ui {

struct TSeams {
    std::function<void(const QString& text)> ErrorBox;
    std::function<bool(const QString& text)> ConfirmBox;  // true for OK
    // The modal dialogs, each given the dialog (filled as it opens; the
    // answer may fill it further) and answering as exec() would.
    std::function<int(QDialog& closeQueryDlg)> CloseQuery;
    std::function<int(QDialog& zoomInDlg)> ZoomIn;
    std::function<int(QDialog& editPaletteDlg)> EditPalette;
    std::function<int(QDialog& aboutBox)> AboutBox;
    std::function<std::optional<QFont>(const QFont& current)> FontDialog;
};

// The one set of the program.
TSeams& Seams();
inline void ResetSeams() { Seams() = TSeams{}; }

}  // namespace vorlune::ui
