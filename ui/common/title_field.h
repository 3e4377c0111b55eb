// The fields where a map's title is typed: the main window's, the zoom-in
// dialog's and the map window's in-place editor.
#pragma once

#include <limits>

#include <QLineEdit>

namespace vorlune::ui {

// A title has no length limit: the field would cut a long paste at Qt's
// 32,767 characters without a word. What the map file cannot hold is
// refused where the title is confirmed.
inline void LiftTitleLengthLimit(QLineEdit* edit) { edit->setMaxLength(std::numeric_limits<int>::max()); }

}  // namespace vorlune::ui
