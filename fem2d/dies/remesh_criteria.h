// End-of-step remesh and element-deletion criteria: the interference check of boundary
// nodes against neighbouring bodies and dies (RMCINT) and the per-object tests of RMCRIT,
// which fill the stop words of STOPC (state 3 remesh, 7 element deletion, the remesh list)
// for the run stop.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Polyline of a die outline (NE entities at ENT) for a spacing input: points two doubles
// each, consecutive points closer than 1e-5 merged, a closed outline ending on its start.
std::vector<double> DIEPLY(const double* ENT, std::int32_t NE, double spacing);
// The two steps of DIEPLY: points of the entities at spacing h, and the cleaning pass.
std::vector<double> ENTPLY(const double* ENT, std::int32_t NE, double h);
std::vector<double> PLYCLN(const std::vector<double>& points, std::int32_t mode);

// Interference check of every object with a limit (OBJREC word 21): the depth of the
// deepest boundary node found inside a paired body or die goes to OBJREC word 25 (0 when
// none); interference (out) is cleared.
void RMCINT(double& interference);

// The values RMCRIT compares with the limits.
struct RemeshCheck {
  double TIMNOW = 0.0;       // current time
  double stroke = 0.0;       // current total stroke of the primary die
  double startTime = 0.0;    // TIMNOW when the run's first step started
  double startStroke = 0.0;  // the primary die's stroke then
  std::int32_t startStep = 0;
  std::int32_t StepNo = 0;
};
// End-of-step criteria per object; stopFlag (out) 1 when STOPC.ISTOP ends at 3 or 7.
void RMCRIT(const RemeshCheck& c, double& interference, std::int32_t& stopFlag);

}  // namespace kal
