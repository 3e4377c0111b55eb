/*
 * Forwards each row unchanged to the cycle-detecting loop, so no trap is consulted.
 */
#include "render/fast_iteration.h"

namespace vorlune {

void CalcRowCounts(const Extended* cr, int n, const Extended& ci, std::uint16_t limit, std::int32_t* counts) {
    CalcRowCountsBrent(cr, n, ci, limit, counts);
}

}  // namespace vorlune
