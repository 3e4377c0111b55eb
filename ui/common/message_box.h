// The two message boxes of the program: the error box (caption "エラー",
// button "OK") and the confirmation box (caption "確認", buttons "OK" and
// "キャンセル"). Tests answer them through the seams instead of a person.
#pragma once


#include <QString>

class QWidget;

namespace vorlune::ui {

void ShowErrorBox(const QString& text, QWidget* parent = nullptr);
bool ShowConfirmBox(const QString& text, QWidget* parent = nullptr);  // true for OK

}  // namespace vorlune::ui
