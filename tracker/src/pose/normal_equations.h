// The normal equations of one Levenberg–Marquardt step, summed term by term: each residual comes
// with its row of derivatives by the pose's unknowns, a weight and, for robust terms, the size
// beyond which it counts linearly (Huber), so one stray point cannot drag the body.
#pragma once

#include "tracker/src/pose/pose.h"

#include <cmath>
#include <limits>

namespace tracker {

using PoseRow = Eigen::Matrix<double, 1, kPoseDofs>;

struct NormalEquations {
  PoseMatrix jtj = PoseMatrix::Zero();  // symmetric: only its lower triangle is summed
  PoseVector jtr = PoseVector::Zero();
  double cost = 0;
  bool withDerivatives = true;  // false: only the cost is summed (trying a step)

  void clear(bool derivatives) {
    withDerivatives = derivatives;
    cost = 0;
    if (!derivatives) return;
    jtj.setZero();
    jtr.setZero();
  }

  // Adds weight · ρ(residual), ρ(r) = r²/2 up to `huber` and linear beyond.
  void add(const PoseRow& row, double residual, double weight,
           double huber = std::numeric_limits<double>::infinity()) {
    const double size = std::abs(residual);
    const bool inner = size <= huber;
    cost += weight * (inner ? 0.5 * residual * residual : huber * (size - 0.5 * huber));
    if (!withDerivatives) return;
    const double w = weight * (inner ? 1.0 : huber / size);  // reweighted: the robust term's slope
    jtj.selfadjointView<Eigen::Lower>().rankUpdate(row.transpose(), w);
    jtr.noalias() += w * row.transpose() * residual;
  }

  // The same, for a row that is zero but for the unknowns in `unknowns` (bits), whose values are
  // `values` in the order of the bits.
  void addSparse(uint32_t unknowns, const double* values, double residual, double weight,
                 double huber = std::numeric_limits<double>::infinity()) {
    const double size = std::abs(residual);
    const bool inner = size <= huber;
    cost += weight * (inner ? 0.5 * residual * residual : huber * (size - 0.5 * huber));
    if (!withDerivatives) return;
    const double w = weight * (inner ? 1.0 : huber / size);
    int at[kPoseDofs];
    int n = 0;
    for (int i = 0; i < kPoseDofs; ++i)
      if ((unknowns & (1u << i)) != 0) at[n++] = i;
    for (int p = 0; p < n; ++p) {
      const double wv = w * values[p];
      jtr(at[p]) += wv * residual;
      for (int q = 0; q <= p; ++q) jtj(at[p], at[q]) += wv * values[q];
    }
  }
};

}  // namespace tracker
