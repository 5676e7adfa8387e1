// Start-up checks of the start database: the values read from FOR003 that index the work
// arrays or size them, and the values the model needs finite (or finite and positive).
// Every fault gets a listing line " *** ERROR: ..."; the checks return the number of faults
// and the caller stops the run in order through the stop on an error (errorStop) with the
// stop code of the kind of fault (kStopDamagedDatabase, kStopInvalidValue), before any
// step is computed.
#pragma once
#include <cstdint>
#include <string>

#include "fem2d/common/view.h"

namespace kal {

// The next free record of the database header (the unit open, the header and the step
// table read): behind the data of the start step (entry `index` of the step table) and at
// most one record past the end of the file (fileRecords whole records).
int checkNextFreeRecord(int unit, int index, std::int64_t fileRecords);

// The work-array sizes and the step-header length of the start step: positive and within
// the array-size limits of ARSZ.
int checkStepSizes(std::int64_t isize, std::int64_t rsize, std::int64_t hsize);

// After SETPTR: the item directories, the counts of RSCE against the room of the items they
// size, the stored layout of the integer scratch items, and the node, element, material,
// boundary, entity and table numbers that the items hold.
int checkStartStep(View<double> RWORK, View<std::int32_t> IWORK);

// After OBJSET: the step header of the start step is written for the model's objects
// (value 1) and holds its fixed part and one row per object.
int checkStepHeader(View<double> HWORK);

// After OBJSET: run-control reals, materials, object and die records, coordinates and
// velocities, the element and nodal state and the object rows of the step header hold
// finite values, and the coordinates a sane magnitude; the velocity tolerance is positive, the
// force tolerance not negative; a time-controlled run has a positive time step.
int checkModelValues();

// The listing text of a real value ("NaN", "Infinity", "-Infinity" or the number).
std::string valueText(double v);

}  // namespace kal
