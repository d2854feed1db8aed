// The body-part forest's truth on a drawn frame: which of the measured person's grid cells show
// which class (part_forest.h), from the renderer's part of each pixel and the drawn joints.
#pragma once

#include "tracker/eval/drawn_sequences.h"
#include "tracker/src/body_model.h"
#include "tracker/src/body_parts/part_forest.h"

#include <cstdint>
#include <vector>

namespace tracker::eval {

constexpr int8_t kNotThePerson = -1;

struct CellParts {
  std::vector<uint32_t> owners;  // 1 for the person's cells, 0 for the rest (cutOutPerson's owner ids)
  std::vector<int8_t> classes;   // per cell: the class, or kNotThePerson
};

// `grid` is the frame's depth reduced (reduceDepth); each cell is judged at the pixel it took its
// depth from. A cell of the person's surface takes the class of the nearest joint its part borders
// (an upper arm's cell: its shoulder or its elbow).
void cellParts(const DrawnFrame& frame, int frameWidth, const DepthGrid& grid, uint32_t person,
               CellParts& out);

}  // namespace tracker::eval

namespace tracker::eval {

// One drawn frame as the forest sees it: the depth reduced, the person cut out and each cell's truth.
struct PartFrame {
  DrawnFrame drawn;
  DepthGrid grid;
  CellParts truth;
  PersonDepth person;  // empty when the person is not in the picture
};
void drawPartFrame(SequencePlayer& player, size_t frame, uint32_t person, PartFrame& out);

}  // namespace tracker::eval
