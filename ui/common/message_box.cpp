#include "ui/common/message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace vorlune::ui {

namespace {
std::function<void(const QString&)> gErrorHook;
std::function<bool(const QString&)> gConfirmHook;
}  // namespace

void SetErrorBoxHook(std::function<void(const QString&)> hook) { gErrorHook = std::move(hook); }
void SetConfirmBoxHook(std::function<bool(const QString&)> hook) { gConfirmHook = std::move(hook); }

void ShowErrorBox(const QString& text, QWidget* parent) {
    if (gErrorHook) {
        gErrorHook(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("エラー"), text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool ShowConfirmBox(const QString& text, QWidget* parent) {
    if (gConfirmHook) return gConfirmHook(text);
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text, QMessageBox::NoButton, parent);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    return box.clickedButton() == ok;
}

}  // namespace vorlune::ui
