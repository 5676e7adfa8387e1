// Optimisation runs: the check of the optimisation input, the design data and the
// end-of-run objective evaluation.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// OPTIM1: IOPT(1) the optimisation flag (0 off, 1 on), set by OPTCHK.
struct Optim1Block {
  Words<std::int32_t, 100> IOPT;
};
inline Optim1Block OPTIM1;

// Switches the optimisation mode on when "KALTRO.OPT" exists and reads the head of
// "FOR015": w1, w2 the key words, n the number of design values. Without "KALTRO.OPT"
// the flag is 0 and the three words are left alone.
void OPTCHK(std::int32_t& w1, std::int32_t& w2, std::int32_t& n);

// Reads the design data of an optimisation run from "FOR015" (returns at once when the
// optimisation flag is not positive).
void OPTRD(View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR, View<double> BRELTN,
           View<double> ITEM10, View<double> OBJREC, View<double> DESIGN, std::int32_t w1,
           std::int32_t w2, std::int32_t n);

// Evaluates the objective functions of an optimisation run and writes "KALTRO.OBJ"
// (returns at once when the optimisation flag is 0). ELMCON: integer item 7; RUNA: run
// integer array A.
void OBJEVL(View<double> RWORK, View<std::int32_t> IWORK, View<double> DESIGN,
            View<std::int32_t> ELMCON, View<std::int32_t> RUNA);

}  // namespace kal
