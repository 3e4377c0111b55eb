// UTF-8 std::string (the core's text) and QString (the windows' text).
#pragma once

#include <string>

#include <QString>

namespace vorlune::ui {

inline QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string S(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace vorlune::ui
