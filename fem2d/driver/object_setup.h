// Start-up set-up of the run's objects and the packing of the run-control blocks
// before a step is written.
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// Unpacks the start step (SETPTR), lays out the step scratch items (SCRLAY), sets
// IPTRTB entry 70, the object-kind word IOBKND (RUNTYP), the thermal marks of the objects
// (object-table word 4) and ITHPRP.
void OBJSET(View<double> RWORK, View<std::int32_t> IWORK);

// Lays out the step scratch items: integer items 63..70 rebased to 1, real items
// 130..139 and the first free position (RPTRTB entry 140) of the real scratch array.
void SCRLAY();

// IOBKND from the object types of the NUMOBJ objects of OBJTBL (20 words per object).
void RUNTYP(View<std::int32_t> OBJTBL);

// Packs the control words that change during a run back into RUNCTR, TMRSTA, RUNCTI and
// the run-text item (integer item 14, 800 characters), and the stroke of the criterion die
// (STKUPD). BNDRY: the die-control records with their row length.
void SETHDR(View<double> RUNCTR, View<double> TMRSTA, View<std::int32_t> RUNCTI,
            View<std::int32_t> TEXT, View<double> BNDRY);

// The stroke of the criterion die into the time block: the length of the displacement
// (words 19 and 20) of its die-control record. Without a criterion die, or with a die
// word that names no record of the model, the stroke is left as it is.
void STKUPD(View<double> RUNCTR, View<double> TMRSTA, View<std::int32_t> RUNCTI,
            View<std::int32_t> TEXT, View<double> BNDRY);

}  // namespace kal
