/*
 * Keeps the one TSeams object, built at the first call.
 */
#include "ui/common/seams.h"

namespace vorlune::ui {

TSeams& Seams() {
    static TSeams seams;
    return seams;
}

}  // namespace vorlune::ui
