// What the objective evaluators share: the model arrays they read, the calling tail of an
// evaluation (main objective or objective-list entry), the output of a result to the
// objective file, the scaling by a reference value, the sections of the design-data record
// and the trace unit.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

inline constexpr int kObjectiveUnit = 16;  // "KALTRO.OBJ" (and the one-number objective files)
inline constexpr const char* kObjectiveFile = "KALTRO.OBJ";
inline constexpr const char* kTraceFile = "obj.dat";
// A reference value below this (a single-precision literal) does not divide.
inline constexpr double kReferenceFloor = static_cast<double>(1.0e-10f);
// The debug code of "KAL_DEBUG.DAT" that shows the optimisation trace lines.
inline constexpr std::int32_t kOptimisationDebug = 99;

// The model as the evaluators read it (views with their row lengths). SENNOD and SENELM are
// real sections 99 and 100 of the record buffer (empty without design sensitivities).
struct ObjectiveModel {
  View<double> RZ, URZ, BNDRY, CRVENT, EFEPS, NODTMP, ELMSTS, EFSTRS, NODDTM;
  View<std::int32_t> OBJTBL, BNDNOD, NODCOD, ELMCON, CNPAIR;
  View<double> SENNOD, SENELM;
  View<double> REC;  // the record buffer
};

// The calling tail of an evaluator: code, parameter, reference value, kind (1 the main
// objective, 2 an objective-list entry), the unit of the objective file, and where the value
// and the NDV sensitivities go.
struct ObjectiveTail {
  std::int32_t code = 0;
  std::int32_t param = 0;
  double ref = 0.0;
  std::int32_t kind = 1;
  int unit = kObjectiveUnit;
  double* value = nullptr;
  View<double> dvalue;
};

// The model arrays of the current run, with the sensitivity sections of DESIGN when the run
// asks for design sensitivities.
ObjectiveModel objectiveModel(View<double> DESIGN, View<std::int32_t> CNPAIR);

// Writes OBJVAL(0) as one record on the tail's unit and returns it as the value; with the
// sensitivity switch also OBJVAL(1..NDV), one record each, as the sensitivities.
void writeObjective(const ObjectiveTail& t);

// q / v when |v| reaches the reference floor, else q.
inline double scaledBy(double q, double v) {
  return (v >= kReferenceFloor || v <= -kReferenceFloor) ? q / v : q;
}

// Real section k of the record buffer as n values from RSECT(k) with row length ld. A section
// that does not lie inside the buffer ends the run through the error stop (damaged record);
// n <= 0 gives an empty view.
View<double> realSection(View<double> REC, int k, std::int64_t n, std::int64_t ld = 1);
// Position of value `offset` (0-based) of integer section k, checked the same way.
std::int64_t intSectionPosition(View<double> REC, int k, std::int64_t offset);

// True when the debug code asks for the optimisation trace lines.
bool optimisationDebug();

// The curve entities of boundary record b (BNDRY words 6 and 5): the first of them and their
// count; none when b or the entities lie outside the arrays.
struct OutlineEntities {
  const double* ent = nullptr;
  std::int32_t count = 0;
};
OutlineEntities outlineEntities(const ObjectiveModel& m, std::int32_t b);
// The entities as a polyline (BNDDSC): (x, y) pairs, closed for a closed outline.
std::vector<double> outlinePolyline(const OutlineEntities& o);
// The first boundary record of object `obj` (0 when there is no such object).
std::int32_t firstBoundaryOf(const ObjectiveModel& m, std::int32_t obj);
// Objects of OBJTBL that are meshed (word 1 = 1) and of type `type`.
bool meshedOfType(const ObjectiveModel& m, std::int32_t obj, std::int32_t type);

}  // namespace kal
