#pragma once

namespace vorlune::ui {

// Qt's own texts (the standard buttons, the font dialog, the context menus
// of text fields) in Japanese, from Qt's translation qtbase_ja.qm. The
// program speaks Japanese whatever the locale is, so Qt's texts do too.
// Before any window; false when the translation is not installed, and Qt's
// texts stay English.
bool InstallQtJapanese();

}  // namespace vorlune::ui
