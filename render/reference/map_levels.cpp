/*
 * Sets up one scan state for the map and steps its row index, which tells ComputeRow the row to
 * fill.
 */
#include "render/reference/map_levels.h"

#include "render/iteration.h"

namespace vorlune {

bool ComputeMapLevels(const TZoomPrm& prm, TBmp256& bmp, const std::atomic<bool>* stop) {
    TScanState state;
    PrepareScan(state, prm);
    for (state.FScanRow = 0; state.FScanRow < kMapHeight; ++state.FScanRow) {
        if (stop && stop->load()) return false;
        ComputeRow(state, bmp);
    }
    return true;
}

}  // namespace vorlune
