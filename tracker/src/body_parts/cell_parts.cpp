/*
 * Cuts one person out of the depth grid once, then classifies each requested cell in that cutout.
 */
#include "tracker/src/body_parts/cell_parts.h"

namespace tracker {

void classifyCells(const PartForest& forest, const PersonView& view, const std::vector<int>& cells,
                   PersonDepth& cutOut, std::vector<PartDistribution>& out) {
  cutOutPerson(view.grid, view.userCells, view.user, cutOut);
  out.resize(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    const int c = cells[i];
    // Cell index to column and row, shifted to the cutout's corner.
    forest.classify(cutOut, c % view.grid.width - cutOut.left, c / view.grid.width - cutOut.top, out[i]);
  }
}

}  // namespace tracker
