// Induction heating by complex finite elements: the element matrix of the azimuthal field
// of an axisymmetric model, the assembly of one frequency pass, the evaluation of a solution
// (nodal moduli, element field strength, Joule power of the conductors) and the driver with
// its frequency passes, power control and field iteration.
//
// The nodal unknown U is i omega times the azimuthal vector potential: |U| is the amplitude
// of the induced electric field, and a conductor of resistivity rho dissipates |U|^2 / (2 rho).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "fem2d/common/view.h"
#include "fem2d/solver/complex_skyline.h"

namespace kal {

// 2 x 2 Gauss points of the induction elements (this literal, not the exact 1/sqrt(3)).
inline constexpr double kInductionGauss = 0.57735026918963;

// The arrays of one induction solution.
struct InductionFieldArgs {
  View<double> RZ;      // nodal coordinates (r, z)
  View<double> OBJREC;  // OBJREC.ld() words per object
  View<double> NODTMP;  // nodal temperatures
  View<double> CBCONC;  // nodal property variable (real item 27; empty: 0)
  View<double> STATE;   // element property variable (real item 36; empty: 0)
  View<double> VFRACT;  // phase fractions, VFRACT.ld() per element (empty: none)
  View<double> MATREC, TABDAT, BNDRY;
  View<std::int32_t> ELMCON, ELMMAT, OBJTBL, TABDIR, BDYNOD;
  View<std::int32_t> CNPAIR;  // contact pairs, seven words each (NIFREC of them)
  View<std::int32_t> INFFLG;  // 1 marks an infinite element (empty: none)
  View<std::int32_t> NODORD;  // node order of the renumbering (meshes with infinite elements)
  View<std::int32_t> EQNNUM;  // equation per node of the temperature system
  View<std::int32_t> SKYDIA;  // its diagonal addresses
  View<double> ZELABS;        // out: nodal modulus |U|
  View<Zval> ZELELM;          // out: element mean of U
  View<double> HABS;          // out: element field strength |H|
  View<double> ZMAG;          // out: per element |H_r| and |H_z| (row length 2)
  std::int32_t NUMNP = 0, NUMEL = 0, NUMOBJ = 0, NUMBDY = 0, NIFREC = 0;
  std::int32_t IGEOTP = 1, IUNIT = 1;
  double AMU0 = 0.0, EPS0 = 0.0;  // vacuum permeability and permittivity of the run
};

// Shape values N, derivatives D (dN/dr, dN/dz node by node) and radius R of the bilinear
// element XY (4 x (r, z)) at (S, T); DXJ the determinant, times R when IGEOTP is 1. A
// determinant not above 0 is reported, asks for a remesh (ISTOP 3) and the work goes on.
void INDJAC(const double* XY, double S, double T, std::int32_t NEL, std::int32_t IGEOTP, double* N,
            double* D, double& DXJ, double& R);

// The element matrix EK (packed upper triangle by rows, 10 entries) and load EF (4) of one
// element at the pass frequency PTYI.OMEGC with the properties in EMPRW, nodal source values
// SRC, conductivity SIGMA and the infinite-element flag INF.
struct InductionElementArgs {
  const double* XY = nullptr;
  const Zval* SRC = nullptr;
  std::int32_t IGEOTP = 1, NEL = 0, IOBJ = 0, INF = 0;
  double SIGMA = 0.0, AMU0 = 0.0, EPS0 = 0.0;
};
void INDSTF(const InductionElementArgs& a, Zval* EK, Zval* EF);

// Adds the packed element matrix EK and load EF of n nodes with equations LM (<= 0: none).
void ZSKYAS(View<Zval> A, View<Zval> B, const Zval* EK, const Zval* EF, View<std::int32_t> DIAG,
            const std::int32_t* LM, int n);

// Clears and assembles the system of one pass (equations EQN, profile DIAG, NEQ = CNEQ
// word 2) from all elements: coil sources, conductivities, the current field ZEL as the
// source of coils whose frequency is not the pass frequency. A voltage-fed coil that carries
// no current (its resistivity or turn length is not positive) stops the run with an error.
void INDINF(const InductionFieldArgs& a, View<Zval> A, View<Zval> B, View<std::int32_t> EQN,
            View<std::int32_t> DIAG, View<Zval> ZEL);

// Ties the field across the contact pairs (CNPAIR, NIFREC records; type -1 skipped): the
// penalty element of the pair type with the factor 1e10 on the real and the imaginary part.
void INDASM(const InductionFieldArgs& a, View<Zval> A, View<Zval> B, View<std::int32_t> EQN,
            View<std::int32_t> DIAG);

// The corner nodes and coordinates XY (4 x (r, z)) of element e.
void elementNodes(const InductionFieldArgs& a, std::int32_t e, std::int32_t* nodes, double* XY);
// EMPROP of element e at its mean nodal temperature and property variables, with a
// material remembered by the caller.
void elementProperties(const InductionFieldArgs& a, std::int32_t e, std::int32_t& remembered);
// The OBJREC row of object k.
View<double> objectRow(const InductionFieldArgs& a, std::int32_t k);

// The Joule power of the source-free conductors (time-average factor h) into the imaginary
// parts of OBJPWR; ZELABS of every evaluated object takes |ZEL|.
void INDPWR(const InductionFieldArgs& a, View<Zval> ZEL, double h);

// The curl sums of an element's field: Sz = sum dN/dz U, Sr = sum (dN/dr + N/r) U, times
// `scale`; the debug lines print the sums (printSums) or the field components.
struct ElementCurl {
  Zval Sz, Sr;
  double scale = 1.0;
  bool printSums = false;
};
// FREQCY := OMEGC; ZMAG and HABS of element e (object k) from H = i curl / (omega mu mu0);
// both components 0 when OMEGC or PMEAB is not above 0. The debug lines of code 21 for the
// first element of object 1.
void storeElementField(const InductionFieldArgs& a, std::int32_t e, std::int32_t k,
                       const ElementCurl& c);

// False for an object left out of the field evaluation (state 0 or 2); otherwise OMEGAF of
// the object and ZELABS of its nodes := |ZEL|.
bool evaluatedObjectModuli(const InductionFieldArgs& a, std::int32_t k, View<Zval> ZEL);

// The quantities of the solution ZEL: the Joule power of the source-free conductors (with
// power control), ZELABS, ZELELM (added to), ZMAG and HABS.
void INDELM(const InductionFieldArgs& a, View<Zval> ZEL);

// The start of an induction solution: a plane model stops ("WRONG GEOMETRY TYPE, NOT AN
// AXISYMMETRIC CASE"); the frequency list; ZELFRQ sized for the passes.
void startInductionSolution(const InductionFieldArgs& a);

// Numbers the induction equations afresh (one per node, in the node order NODORD; nodes of
// objects outside the thermal solution get none) into EQN and builds the profile DIAG with
// the coupling of all boundary-list nodes (NUMNP + 1 entries each).
void numberInductionEquations(const InductionFieldArgs& a, std::vector<std::int32_t>& eqn,
                              std::vector<std::int32_t>& diag);

// With power control: PWRFAC from the powers of the last solve (OBJPWR against PWRTGT); true
// when the power misses its target by more than 0.5 % and `mayRepeat`; a miss where no
// repetition may follow is warned of on the listing.
// A power-controlled coil that carried no current in the last assembly (its resistivity or
// coil volume is not positive) cannot deliver its target although the power sums count it as
// met: the run stops with an error.
bool inductionPowerOffTarget(bool mayRepeat);
// The last power-controlled coil object of the last assembly that carried no current (0: none).
inline std::int32_t unpoweredCoil = 0;
// True while the field iteration (FLDITR 1) changes by 0.005 or more within 100 solves.
bool inductionFieldUnconverged(double dnorm, int counter);
// The listing of the solves of one call: before the first solve of pass 1 `plainHeading`,
// then a line per pass (k, the norm and the change) while neither the field iteration nor
// the power control runs; otherwise " VOLTAGE ITERATION " before the first solve and a line
// per solve with the counter, which counts the solves.
struct InductionSolves {
  int counter = 1;
  bool firstSolve = true;
  void list(int k, const char* plainHeading, double unorm, double dnorm);
};
// ZELFRQ of pass k := ZELABS.
void storePassModuli(const InductionFieldArgs& a, int k);

// The frequency passes of an induction solution: at the first solution of the run (flag
// `firstSolution`) the power control starts afresh; each pass k is solved by `solve`, again
// while `repeat` holds when there is one frequency; with two or more the passes add into
// ZELSV, ZEL takes the superposed field, `evaluate` evaluates it and all passes run again
// while `repeat` holds.
struct InductionPassSteps {
  std::function<void(int)> solve;
  std::function<bool()> repeat;
  std::function<void()> evaluate;
};
void runInductionPasses(const InductionFieldArgs& a, bool& firstSolution, std::vector<Zval>& ZEL,
                        std::vector<Zval>& ZELSV, const InductionPassSteps& steps);

// The induction solution of a step: frequency list, numbering, one complex solve per
// frequency pass with power control and field iteration, and the superposed field.
void INDFEM(const InductionFieldArgs& a);

// The nodal moduli of every pass, NUMNP per pass (kept for the run).
inline std::vector<double> ZELFRQ;
// True until the first induction solution of the run has started its power control.
inline bool inductionFirstSolution = true;

}  // namespace kal
