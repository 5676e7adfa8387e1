// Optimisation runs: the set-up from "KALTRO.OPT" and the design-data record of "FOR015",
// the step records written back to "FOR015", and the end-of-run objective evaluation with
// the objective file "KALTRO.OBJ". The shared words are OPTIM1 (fem2d/common).
#pragma once
#include <cstdint>

#include "fem2d/common/optimisation_blocks.h"
#include "fem2d/common/view.h"

namespace kal {

inline constexpr const char* kOptimisationSwitchFile = "KALTRO.OPT";
inline constexpr int kRecordHeaderValues = 500;  // ISECT, ISECTN, RSECT, RSECTN, IOPT

// Switches the optimisation mode on when "KALTRO.OPT" exists (IOPT(1) = 1) and finds the
// newest entry of "FOR015": COUNT its entries, KEY and LENGTH those of the last one (OPTLEN).
// A last entry whose data do not lie inside the file gives LENGTH 0. Without "KALTRO.OPT" the
// flag is 0 and the three words are left alone.
void OPTCHK(std::int32_t& COUNT, std::int32_t& KEY, std::int32_t& LENGTH);

// Unpacks values 1-500 of the record into ISECT, ISECTN, RSECT, RSECTN and IOPT.
void OPTHDR(View<double> REC);

// Reads the design-data record (KEY, LENGTH from OPTCHK) into DESIGN and unpacks it into
// OPTIM1 (returns at once when IOPT(1) is not positive). OBJTBL the object table, TABDIR the
// table directory, IFPAIR the interface records of the boundary pairs, BCWIN the boundary-
// condition windows, OBJREC the object records. A record that cannot be read, or whose
// tables do not fit it, ends the run through the error stop. Opens "obj.dat" when the record
// asks for the objective output. A run that asks for design sensitivities other than those
// of the boundary design variables (8, 21, 24) of a run without deformation, or the shape,
// interface and die-velocity variables (1, 2, 13, 14, 31, 32) of a deformation run outside
// the machining and ALE modes, stops as not available in this build.
void OPTRD(View<std::int32_t> OBJTBL, View<std::int32_t> TABDIR, View<double> IFPAIR,
           View<double> BCWIN, View<double> OBJREC, View<double> DESIGN, std::int32_t COUNT,
           std::int32_t KEY, std::int32_t LENGTH);

// The step record of an optimisation run (IOPT(1) > 0) after step `step` was stored: DESIGN
// is written to "FOR015" at entry OPTENT under key `step`; a step that stays stored in the
// database (a multiple of the save interval, or not above 0) keeps its entry. A record that
// cannot be written ends the run through the error stop.
void writeStepRecord(View<double> DESIGN, std::int32_t step);

// Evaluates the objectives of an optimisation run by code, writes "KALTRO.OBJ" and the
// results into DESIGN, closes "obj.dat" and writes DESIGN back to "FOR015" as the last step
// record (returns at once when IOPT(1) is 0). ELMCON: integer item 7; CNPAIR: the contact
// pair table (run integer array A).
void OBJEVL(View<double> RWORK, View<std::int32_t> IWORK, View<double> DESIGN,
            View<std::int32_t> ELMCON, View<std::int32_t> CNPAIR);

}  // namespace kal
