// The plot writer of a watching viewer: after a stored step, when the hand-shake file
// "KAL_SIM.ANI" asks for it, "KAL_SIM.PLT" is rewritten with the outlines of the objects,
// the mesh and one shaded field variable of the current work arrays.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"
#include "lib2d/plot_file.h"

namespace kal {

// Called after every stored step. Nothing happens without "KAL_SIM.ANI" (or with fewer
// than four lines in it). Otherwise the hand-shake state is set to 2, the plot file is
// written and the state set to 3. A plot file that cannot be written leaves the state at 2,
// prints a warning naming the file layer's error and the run goes on.
void PLTOUT();

// The outline records of every object: the curve entities of the die-control rows that
// OBJTBL words 9 and 10 give for the object (objects with a 0 or inverted range skipped).
void PLTOBJ(View<double> BNDRY, View<double> CRVENT, View<std::int32_t> OBJTBL, std::int32_t NUMOBJ,
            PlotSink& plot);

// The records of `count` curve entities (six words each) from word `first` of CRVENT:
// a straight segment (type 1) as one "LINE 2" record, an arc (type 2: start, centre,
// signed sweep in radians) as "ARC3" pieces of at most 181 degrees; other types nothing.
void PLTENT(View<double> CRVENT, std::int64_t first, std::int32_t count, PlotSink& plot);

// The shade header, the nodes, the elements and (kind 1 or 2) the values.
void PLTSHD(View<double> RZ, View<std::int32_t> ELMCON, std::int32_t NUMEL, std::int32_t NUMNP,
            const std::vector<double>& values, int kind, int level, PlotSink& plot);

// Per element of the element-stress item (row length ld, at least four values used): code
// 5 the largest principal stress, code 6 the mean of the first three values.
void PLTSTR(View<double> STRESS, std::vector<double>& out, std::int32_t NUMEL, int code);

}  // namespace kal
