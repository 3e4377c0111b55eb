/*
 * Registers process-wide fallback families with Qt, used where a requested family is not
 * installed; helvetica gets the proportional one too.
 */
#include "ui/common/fonts.h"

#include <QFont>

namespace vorlune::ui {

void InstallFontSubstitutes() {
    QFont::insertSubstitution(QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("helvetica"), QStringLiteral("IPAPGothic"));
}

}  // namespace vorlune::ui
