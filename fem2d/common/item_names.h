// The names of the work-array items: the one table that maps an item to its number in the
// item directories. Code reaches items only through these names (ritem(item::URZ)); the
// numbers appear nowhere else.
#pragma once

namespace kal::item {

// Real items. Item k starts at RPTRTB(k) and has row length RPTRTB(140 + k); items 130..139
// live in the real scratch array RSCR, all others in RWORK.
enum RealItem : int {
  TABDAT = 1,   // table store: (x, y) pairs of every tabulated function
  MATREC = 2,   // material records, one row per material
  TRNREC = 3,   // phase-pair transformation records
  RUNCTR = 4,   // real run-control block
  TMRSTA = 5,   // timer statistics (seconds and call counts)
  OBJREC = 6,   // per-object real record
  BNDRY = 7,    // die-control record, one row per boundary
  IFPAIR = 8,   // interface record of an ordered boundary pair
  CRVENT = 9,   // curve entities of the boundary outlines, six values each
  BCWIN = 10,   // boundary-condition windows
  WINPTS = 11,  // window outline points
  RZ = 12,      // nodal coordinates
  NODBCV = 13,  // nodal boundary values (accumulated displacement of elastic nodes)
  URZ = 14,     // nodal velocities, then the rows of the reference nodes
  NODPRF = 16,  // prescribed nodal forces per velocity slot
  NODBC2 = 18,  // per node: shear and normal pressure of code-2 nodes (time-table kind 2)
  NODANG = 20,  // frame angle of each node in degrees; above 1e-9 in magnitude (a rotated
                //   node) the solution overwrites its prescribed DOFs
  NODFRC = 17,  // nodal forces and residuals
  NODTRC = 19,  // contact traction per node
  NODTMP = 21,  // nodal temperatures
  NODHTB = 22,  // nodal heat input from the thermal time tables
  NODHTL = 23,  // total nodal heat load of the step
  NODHBV = 24,  // nodal boundary values: temperature, electric, carbon columns
  NODUSV = 25,  // nodal user state variables
  NODPOT = 26,  // nodal potential or induction field modulus
  NODST2 = 27,  // second nodal field (carbon content)
  WEARRS = 28,  // wear results per node
  ELMROT = 29,  // element rotation (word 1: accumulated rotation in degrees)
  ELMSTS = 30,  // element stresses
  ELMSRC = 31,  // element strain-rate components of the step
  ELMRES = 32,  // element result record
  EFSTRS = 33,  // effective stress
  EPSRAT = 34,  // effective strain rate
  EFEPS = 35,   // accumulated effective strain
  RELDEN = 36,  // relative density
  ELMFLX = 37,  // element heat-flux output
  NODHGN = 38,  // nodal heat generated in the step
  DAMAGE = 39,  // damage records
  ELMUSV = 40,  // element user state variables
  VFRACT = 41,  // phase volume fractions
  TRNINC = 42,  // volume moved by each transformation in the step
  VFRREF = 43,  // reference phase fractions
  HRDREC = 44,  // hardness record
  TRNSTA = 45,  // kinetics state of each transformation
  GRNSTA = 46,  // microstructure state
  PRTRAD = 47,  // grain-size row
  ELMCUR = 48,  // element current density
  SEGECV = 49,  // constant current density per segment
  NODVCV = 50,  // nodal 2-vector converted with the velocities (incremental displacements)
  ELTNS = 51,   // element tensor state (back stress)
  ZELELM = 52,  // element complex mean of the induction field
  SEGPRS = 54,  // pressure per boundary segment
  SEGCBV = 56,  // constant carbon flux per boundary segment
  NODDTM = 59,  // nodal temperature change over the step
  ZMAG = 60,    // magnetic field magnitudes per element
  WINTIM = 62,  // time spent inside each temperature window, per node
  WINSTR = 63,  // strain gained inside each window, per element
  WINTM2 = 64,  // time (or time per range) inside each window, per node
  // Step scratch (RSCR).
  NODHSP = 130,  // nodal heat sources of the previous step
  NODPF2 = 131,  // second prescribed-force vector per velocity slot
  FRCPRV = 132,  // nodal forces of the previous iteration
  NODWRK = 133,  // node-sized work vector
  NODCTW = 134,  // contact weight per node
  DTNODE = 135,  // time until the node reaches a die
  NODTAN = 136,  // unit contact tangent per node
  DULAST = 137,  // last applied velocity correction
  RHSSAV = 138,  // copy of the right-hand side
  IPSTRS = 139,  // integration-point stresses
};

// Integer items. Item k starts at IPTRTB(k) and has row length IPTRTB(70 + k); items 63..69
// live in the integer scratch array ISCR, all others in IWORK.
enum IntItem : int {
  TABDIR = 3,   // table directory
  OBJTBL = 4,   // object table, 20 words per object
  BNDNOD = 5,   // boundary node lists
  BNDELM = 6,   // element of each boundary position
  ELMCON = 7,   // element connectivity, four nodes per element
  ELMMAT = 8,   // material number per element
  RUNCTI = 9,   // integer run-control block
  NODCOD = 10,  // DOF codes per node, then the reference-node slots
  NODTBL = 11,  // time-table number per DOF
  NODHCD = 12,  // temperature, electric and carbon codes per node
  NODTTB = 13,  // thermal (or carbon) table number per node
  RUNTXT = 14,  // run title and user text
  SEGCOD = 15,  // mechanical segment code
  BNDSEG = 16,  // thermal segment code
  SEGCBC = 17,  // carbon segment code
  BNDWNM = 18,  // friction window of a segment
  BNDWNT = 19,  // heat-transfer window or table of a segment
  SEGCTB = 20,  // carbon table or window of a segment
  SEGECD = 21,  // electric segment code
  SEGETB = 22,  // electric segment table
  CNPAIR = 56,  // contact pair records
  // Step scratch (ISCR).
  NODORD = 63,  // node order after renumbering
  EQNNUM = 64,  // equation number per slot
  SKYDIA = 65,  // skyline diagonal addresses
  NODCTN = 66,  // contact-segment counter per node
  NODBDY = 67,  // first boundary a node reaches
  NODSMK = 68,  // node flags (separation mark)
  NODSSW = 69,  // five words per node of the steady-state mode
};

// Directory entries that are not items.
inline constexpr int kRealFreeEntry = 140;   // RPTRTB(140): first free position of RSCR
inline constexpr int kIntFreeEntry = 70;     // IPTRTB(70): end of ISCR
inline constexpr int kRealRowLengths = 140;  // RPTRTB(140 + k): row length of real item k
inline constexpr int kIntRowLengths = 70;    // IPTRTB(70 + k): row length of integer item k

}  // namespace kal::item
