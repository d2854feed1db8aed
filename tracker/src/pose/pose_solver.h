// Levenberg–Marquardt over the pose: each step solves (JᵀJ + λ·diag(JᵀJ)) δ = −Jᵀr from the
// objective's normal equations, keeps the step if the cost fell (and trusts the model more), else
// damps harder and tries again.
#pragma once

#include "tracker/src/pose/pose_objective.h"

namespace tracker {

struct PoseSolverSettings {
  int iterations = 8;         // steps tried, kept or not
  double damping = 1e-3;      // λ at the start
  double dampingDown = 0.3;   // λ times this after a kept step
  double dampingUp = 5;       // λ times this after a refused one
  double minDiagonal = 1e-6;  // added to diag(JᵀJ): unknowns no term touches stay put
};

struct PoseSolution {
  Pose pose;
  double startCost = 0;
  double cost = 0;
  int keptSteps = 0;
};

// Unknowns the solver may move: all, or the root's only (the body moved and turned as one piece,
// limbs carried along), which brings a body that moved far back over its points before its limbs
// are let go.
enum class FreeUnknowns : uint8_t { All, RootOnly };

PoseSolution solvePose(const PoseObjective& objective, const Pose& start,
                       const PoseSolverSettings& settings = {}, FreeUnknowns free = FreeUnknowns::All);

}  // namespace tracker
