// Is a part a person? Judged by its real-world size and shape, so that a chair, a table, a wall edge,
// a curtain or a dog is not, while a person cut by the picture's edge or so close that only the upper
// body shows still is.
#pragma once

#include "tracker/src/depth_grid.h"
#include "tracker/src/floor_plane.h"
#include "tracker/src/parts.h"

#include <optional>
#include <vector>

namespace tracker {

struct PersonSettings {
  double minArea = 0.05e6;        // mm²: seen surface; a head and shoulders at 4 m still has this
  double minExtent = 350;         // mm: tallest side (vertical or horizontal) of a person in view
  double maxHeightExtent = 2400;  // mm: from the lowest to the highest point
  double maxWidth = 2300;         // mm: arms spread wide
  // Above the floor: the top of a person (sitting or crouching ones too) and the most it may be.
  double minTopAboveFloor = 1050;  // mm
  double maxTopAboveFloor = 2400;  // mm
  // A small child sitting is lower, and is taken there only with a head no wider than a head (a
  // chair's back is wider), shoulders (a leg held up has none) and a body that is not flat (a chair
  // seen between someone's legs is).
  double minSeatedTopAboveFloor = 900;  // mm
  double maxSeatedTopBandWidth = 300;   // mm
  double minSeatedShoulderWidth = 250;  // mm
  // Flat things: a part's thickness is the standard deviation of its points along the normal of
  // their best-fit plane. The front of a person (head, chest, arms) is rarely that flat:
  // a flat part shorter than `flatMaxHeight` is a door frame, a shelf edge or a picture, unless it
  // has a head (a slim child seen from the front is that flat);
  double flatThickness = 33;    // mm
  double flatMaxHeight = 1000;  // mm
  // a flat part that is wide and solid is a wall, a door or a curtain.
  double sheetThickness = 30;  // mm
  double sheetMinSize = 700;   // mm: second-largest spread (2 standard deviations)
  double sheetFill = 0.6;
  // A part that fills its bounding box this much and is this wide is a wall, a curtain or a cupboard.
  double blockFill = 0.75;
  double blockMinWidth = 1000;  // mm
  // Top of a person: a head (or hands), never a solid band this wide.
  double topBand = 150;          // mm: depth of the band below the highest point
  double maxTopBandWidth = 550;  // mm: summed width of the cells in that band
  // A person has a head: the top band is at least a hand or a head wide (a pole is not), and the body
  // widens below it (shoulders, or the head below raised hands), where a column, a plant or a coat
  // stand keeps its width. Judged where the top of the part is in view, and the shoulders' band
  // too unless the picture's lower edge cuts the part.
  double minTopBandWidth = 90;     // mm
  double shoulderBandFrom = 250;   // mm below the highest point …
  double shoulderBandTo = 400;     // … to here
  double minShoulderToTop = 1.25;  // shoulder band width / top band width
  double maxWaitingWidth = 1200;   // mm: see mayBePerson
  // A part already tracked as a user needs only this much seen surface to stay one.
  double keepArea = 0.02e6;  // mm²
};

struct PartShape {
  double area = 0;               // mm²
  double width = 0;              // mm, across
  double heightExtent = 0;       // mm, along the up direction
  double top = 0;                // mm above the floor (valid if hasFloor)
  double thickness = 0;          // mm: spread along the best-fit plane's normal
  double sheetSize = 0;          // mm: second-largest spread
  double fill = 0;               // seen area / (width × heightExtent)
  double topBandWidth = 0;       // mm
  double shoulderBandWidth = 0;  // mm: seen width between shoulderBandFrom and shoulderBandTo below the top
  bool hasFloor = false;
  bool touchesTop = false, touchesBottom = false, touchesSide = false;
  bool topAtSide = false;  // the band below the highest point reaches the picture's side edge
  // Most of it stands in front of a part of the room already learned, where no user has been
  // lately: it came into view after the room was seen, as a person walking in does (the room's own
  // things were there from the start, a user going out was there moments ago).
  bool cameIn = false;  // set by the caller, who knows the room
  Point3 centre;        // mm: mean of the part's points
};

PartShape describePart(const DepthGrid& grid, const std::vector<uint16_t>& labels, uint16_t label,
                       const Part& part, const std::optional<FloorPlane>& floor,
                       const PersonSettings& settings = {});

// A flat sliver at the picture's side is taken for a person only if it came in: someone walking
// into view shows that first, a door frame or a shelf cut by the picture's side was always there.
bool looksLikePerson(const PartShape& shape, const PersonSettings& settings = {});
// Worth waiting for before it is taken into the background at first sight: its top is in view
// and is a head, and it is no wider than maxWaitingWidth (a wall seen behind a person is not).
bool mayBePerson(const PartShape& shape, const PersonSettings& settings = {});
// A head at the top: narrow, but not a pole, with a wider body below it.
bool hasHead(const PartShape& shape, const PersonSettings& settings = {});
// Enough of a body to keep an existing user going (partly hidden, crouching): not flat, not tiny.
// Flat is allowed at the picture's side, where only a sliver of someone going out shows.
bool couldBePerson(const PartShape& shape, const PersonSettings& settings = {});

}  // namespace tracker
