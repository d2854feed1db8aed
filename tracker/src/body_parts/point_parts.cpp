/*
 * Cuts the person out once, then classifies each gathered point's cell within that cut-out,
 * keeping the points' order.
 */
#include "tracker/src/body_parts/point_parts.h"

namespace tracker {

void classifyPoints(const PartForest& forest, const PersonView& view, const BodyPoints& points,
                    PersonDepth& cutOut, std::vector<PartDistribution>& out) {
  cutOutPerson(view.grid, view.userCells, view.user, cutOut);
  out.resize(points.cells.size());
  for (size_t i = 0; i < points.cells.size(); ++i) {
    const int c = points.cells[i];
    // From grid index to box cell: in a grid 160 wide, cell 1000 is column 40, row 6, which in a
    // box starting at (30, 4) is (10, 2).
    forest.classify(cutOut, c % view.grid.width - cutOut.left, c / view.grid.width - cutOut.top, out[i]);
  }
}

}  // namespace tracker
