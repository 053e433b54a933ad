#include "tick_radius.h"

#include <Eigen/Eigenvalues>
#include <cmath>
#include <limits>

#include "loop_analysis.h"

namespace regsim {

double tick_radius(const RunSettings& settings) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  // The map itself rather than the whole analysis: the map needs only ρ, and
  // the analysis would search a stable step at every point where the step
  // breaks a loop that its model keeps stable.
  const std::vector<std::vector<double>> rows =
      tick_map(settings.plant, settings.dt, settings.make_controller(), settings.closed_loop);
  if (rows.empty()) return none;
  const auto n = static_cast<Eigen::Index>(rows.size());
  Eigen::MatrixXd map(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) map(i, j) = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
  }
  if (!map.allFinite()) return none;
  const Eigen::EigenSolver<Eigen::MatrixXd> solver(map, false);
  if (solver.info() != Eigen::Success) return none;
  return solver.eigenvalues().cwiseAbs().maxCoeff();
}

}  // namespace regsim
