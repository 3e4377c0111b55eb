/*
 * Shows modal message boxes, unless Seams() holds a handler, which then replaces the box and, for
 * a confirmation, gives the answer.
 */
#include "ui/common/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui/common/seams.h"

namespace vorlune::ui {

void ShowErrorBox(const QString& text, QWidget* parent) {
    if (Seams().ErrorBox) {
        Seams().ErrorBox(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool ShowConfirmBox(const QString& text, QWidget* parent) {
    if (Seams().ConfirmBox) return Seams().ConfirmBox(text);
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    // Only the OK button, the default that Enter presses, counts as consent: cancelling, Escape
    // and the close box all return false.
    return box.clickedButton() == ok;
}

}  // namespace vorlune::ui
