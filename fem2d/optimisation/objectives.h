// The objective evaluators of the end-of-run evaluation, by objective code. Each zeroes
// OBJVAL, evaluates, writes its result on the tail's unit ("KALTRO.OBJ") and returns it
// through the tail (see objective_tools.h); trace records go to "obj.dat".
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/geometry/measuring_points.h"
#include "fem2d/optimisation/objective_tools.h"

namespace kal {

// Codes 1 (area covered by exactly one of workpiece and target) and 12 (the part of the
// target the workpiece leaves uncovered); the parameter names the object whose first boundary
// record holds the target outline. OBJSHA: the variant that inserts crossings into the
// target only (no caller in the engine).
void OBJSHP(const ObjectiveModel& m, const ObjectiveTail& t);
void OBJSHA(const ObjectiveModel& m, const ObjectiveTail& t);

// Code 13: the unfilled pockets between the deformable objects and the dies.
void OBJVOL(const ObjectiveModel& m, const ObjectiveTail& t);

// Codes 2 (volume-weighted variance of the effective strain), 21 (largest element strain),
// 22 (100 - smallest), 23 (range) of the plastic objects, inside the target outline of the
// parameter's object when it is positive.
void OBJSTN(const ObjectiveModel& m, const ObjectiveTail& t);
// Code 11: the gap between the straight edges of the filling object (the parameter) and the
// workpiece boundary.
void OBJFLL(const ObjectiveModel& m, const ObjectiveTail& t);
// Codes 3, 31, 32, 33: the temperature twins of 2, 21, 22, 23 (nodal temperatures).
void OBJTMP(const ObjectiveModel& m, const ObjectiveTail& t);

// Codes 50-69: the objectives accumulated during the run (57: the die loads against the
// measured loads).
void OBJXYL(const ObjectiveModel& m, const ObjectiveTail& t);
// Code 42: the experimental points of real section 19 against the element stresses.
void OBJEXP(const ObjectiveModel& m, const ObjectiveTail& t);
// Codes 43-48: the largest magnitude of stress component code - 42 (code 49: 0).
void OBJSTS(const ObjectiveModel& m, const ObjectiveTail& t);
// Codes 91 and 92 (list entries): the cooling value kept by the step objectives.
void OBJCOL(const ObjectiveModel& m, const ObjectiveTail& t);

}  // namespace kal
