/*
 * Refines a start pose by trial steps, with equations holding the system at the kept pose and
 * trial used only for the cost at a candidate. A refused step leaves equations untouched, so the
 * next round solves the same system with heavier damping.
 */
#include "tracker/src/pose/pose_solver.h"

#include <Eigen/Cholesky>

namespace tracker {

PoseSolution solvePose(const PoseObjective& objective, const Pose& start, const PoseSolverSettings& settings,
                       FreeUnknowns free) {
  constexpr int kRootUnknowns = 6;
  PoseSolution out{start, 0, 0, 0};
  NormalEquations equations, trial;
  equations.clear(true);
  objective.evaluate(out.pose, equations);
  out.startCost = out.cost = equations.cost;
  double lambda = settings.damping;
  for (int it = 0; it < settings.iterations; ++it) {
    PoseMatrix a = equations.jtj;  // the solver reads the lower triangle only
    a.diagonal() += lambda * equations.jtj.diagonal() + PoseVector::Constant(settings.minDiagonal);
    PoseVector step = PoseVector::Zero();
    if (free == FreeUnknowns::RootOnly)
      step.head<kRootUnknowns>() =
          a.topLeftCorner<kRootUnknowns, kRootUnknowns>().ldlt().solve(-equations.jtr.head<kRootUnknowns>());
    else step = a.ldlt().solve(-equations.jtr);
    // A solve that breaks down can give infinities or NaN; leaving here returns the last kept
    // pose.
    if (!step.allFinite()) break;
    const Pose next = stepped(out.pose, place(objective.body, out.pose), step);
    trial.clear(false);
    objective.evaluate(next, trial);
    // A NaN cost fails this comparison and is refused like an equal or higher one.
    if (trial.cost < out.cost) {
      out.pose = next;
      out.cost = trial.cost;
      ++out.keptSteps;
      lambda *= settings.dampingDown;
      equations.clear(true);
      objective.evaluate(out.pose, equations);
    } else {
      lambda *= settings.dampingUp;
    }
  }
  return out;
}

}  // namespace tracker
