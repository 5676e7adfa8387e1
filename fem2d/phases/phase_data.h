// Pieces shared by the kinetics and the two transformation managers: the data list of a
// transformation record, the transformation number of a pair and the element values that
// the kinetics read.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Words of a transformation record read by the kinetics (besides those of properties.h).
inline constexpr int kPairDirection = 2;  // 1 heating only, 2 cooling only
inline constexpr int kPairTttMode = 9;    // TTT mode of model 1 (tables in the data list)
inline constexpr int kPairAxisA = 10, kPairAxisB = 11, kPairAxisC = 12;
inline constexpr int kPairExponent = 13;  // Avrami exponent of TTT mode 1
inline constexpr int kPairCapKind = 34, kPairCapValue = 35, kPairCapNX = 36, kPairCapNY = 37;
// The highest transformation number of the run.
inline constexpr int kMaxTransformations = 20;

// The kinetics data list of a record (table of word 8): len values from TABDAT(p0) on.
struct DataList {
  View<double> TABDAT;
  std::int32_t p0 = 1, len = 0;
  // Value k (1-based) of the list.
  double operator()(std::int32_t k) const { return TABDAT(p0 + k - 1); }
  const double* at(std::int32_t k) const { return TABDAT.at(p0 + k - 1); }
};
DataList dataList(View<double> record, View<double> TABDAT, View<std::int32_t> TABDIR);

// The transformation number (word 31) of the pair (i, j); a number outside 1..limit is an
// error of the model data: the listing names the pair and the run stops (code 1012).
std::int32_t transformationNumber(View<double> record, std::int32_t i, std::int32_t j,
                                  std::int64_t limit);

// The values of one element that the kinetics read.
struct ElementState {
  double T = 0.0;    // temperature (of the sub-step)
  double dt = 0.0;   // sub-step length
  double dT = 0.0;   // temperature change (first manager: of the step; second: of the sub-step)
  double c = 0.0;    // carbon content
  double se = 0.0;   // effective stress
  double sm = 0.0;   // mean stress
  double eps = 0.0;  // effective strain
  double d = 0.0;    // microstructure word of the parent phase (first manager, model 7)
  // The element's row of the user state item (item 40) and its length.
  double* userRow = nullptr;
  std::int32_t userLength = 0;
};

// Element means over the four corner nodes of element e.
double cornerMean(View<double> nodal, View<std::int32_t> ELMCON, std::int32_t e);

}  // namespace kal
