// Contact detection of a deformation step (CNTDET and its geometric helpers) and the
// heat-transfer contact marks of the node codes (HTCDET).
#pragma once
#include <cstdint>
#include <vector>

#include "fem2d/contact/contact_tables.h"

namespace kal {

// D = |Q - P|.
void PTDIST(const double* P, const double* Q, double& D);

// +1, or -1 when the master entity is a line whose direction makes a cosine below -0.5
// with the slave direction d.
void ENTSGN(const double* masterEntity, const double* d, double& sign);

// Sampling of a slave line inward from the point P (foot of its end on the master curve of
// NE entities): up to four points at steps of at least A along sigma x d; D becomes the
// largest signed distance met (unchanged when the line is not longer than A).
void CRVSMP(std::int32_t NE, const double* masterEnt, const double* P, const double* d, double L,
            double A, double& D, double sigma);

// Rigid-rigid check of slave boundary b against master boundary m: every slave line whose
// end lies on the master curve within 0.05 A (and stays near it inward) is recorded in its
// ENTEND record (words 1-2 start, 3-4 end: -m and the signed master entity). Prints the
// information line when some end touched.
struct CurveTouch {
  const double* slaveEnt = nullptr;
  const double* masterEnt = nullptr;
  std::int32_t slaveCount = 0, masterCount = 0;
  std::int64_t slaveFirstRecord = 1;  // ENTEND record of the first slave entity
  std::int32_t slave = 0, master = 0;
  double A = 0.0;
};
void CRVTCH(const CurveTouch& c, const DetectionTables& T);

// Contact detection of the step: clears the detection tables, sets DETTOL, CNTLEN and
// MSMFLG (block CNTW) and marks touching rigid outlines. The tables must hold the sizes
// BNDSIZ gives; a smaller table stops the run with a listing line.
void CNTDET(const ContactData& M, const DetectionTables& T);

// Heat-transfer contact marks: the interior nodes of every boundary of kind other than 1
// and 3 get -m in the first free of their two codes while they touch boundary m (a curve
// of kind 1 or a node polyline of kind 2), and lose it when they no longer touch.
// feInduction: the finite-element induction switch.
void HTCDET(const ContactData& M, std::int32_t feInduction);

}  // namespace kal
