// The skeleton view: a front view of one frame, joints as green dots on a black canvas.
#pragma once

#include "dialog/gdi.h"
#include "posewire.h"

// Paints the whole width x height canvas black and draws one dot per joint. x and y are metres,
// screen-oriented (y grows downwards); the canvas spans 2.2 m x 1.6 m over 80 % of its width and
// height, centred on the origin.
void DrawSkeleton(CDC& dc, int width, int height, const SkeletonJoint joints[SKELETON_JOINT_COUNT]);
