// The material record MATREC, its loader MATLOD, the material list MSZCHK and the checks of a
// material table.
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

// Row m (1-based) of the material table: words 1..row length of material m.
View<double> materialRow(View<double> MATREC, std::int32_t m);

// Builds the material list MSZLST and the material kinds MSZTYP from the NMSZLS material
// records of MATREC (row length as stored). More than 500 materials: a listing message and
// the lists are left alone.
void MSZCHK(View<double> MATREC);

// Loads one material row into the working blocks: selector 1 the flow-stress data into
// PTYP and then the elastic data into PTYE; any other selector the elastic data only.
void MATLOD(View<double> row, std::int32_t selector);

// Materials 1..nmat that the run evaluates (index m, entry 0 unused): those named by an
// element of ELMMAT (one entry per element), and the phases of such a material when it is
// a mixture (its phase list, material words 94 and 95).
std::vector<bool> materialsInUse(View<double> MATREC, std::int32_t nmat, View<double> TABDAT,
                                 View<std::int32_t> TABDIR, View<std::int32_t> ELMMAT);

// Checks the materials in use once, when the materials are loaded: flow-stress
// coefficients that the models divide by, the flow-stress, creep and anisotropy tables
// (existence, size, ascending axes). Each rejected value gets a line on the listing; a
// zero exponent of models 4 and 5 gets the model's own record. Returns the number of
// rejected values (0: the materials may be used).
int checkMaterialData(View<double> MATREC, std::int32_t nmat, View<double> TABDAT,
                      View<std::int32_t> TABDIR, View<std::int32_t> ELMMAT);

}  // namespace kal
