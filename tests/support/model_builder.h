// Test model builder: writes simulation databases "FOR003" that the engine can start
// from, with a big-endian record writer and run-length encoder of its own (so that
// database tests never check the engine's writer against itself).
//
// Two levels:
//  - DatabaseImage / StepImage: the bytes of a database (magic, header, index, step
//    table, steps in plain, encoded or item-block form, dynamic arrays);
//  - ModelSetup: a small forging model (an nx x ny block of one plastic object, optionally a
//    second block, between rigid dies: two of one line each, or curves of lines and arcs,
//    with the boundary pairs searched for contact) turned into a start step with the full
//    item directory (70 integer and 140 real items) and the run-control blocks.
// Later models extend ModelSetup (or override items through intItems / realItems).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kal::test {

// One stored step.
struct StepImage {
  int meshNo = 1;
  int stepNo = -1;
  int simNo = 1;
  int simMode = 1;
  int dim = 2;
  int ver = 11000;
  std::vector<double> header;       // STEPHDR (values 7-9 are set by the writer)
  std::vector<std::int32_t> iwork;  // integer part
  std::vector<double> rwork;        // real part
  bool superseded = false;          // written with words 4 and 5 = 0
  // Header values 7 and 8 (the work-array sizes) written as 0: the engine then sizes its
  // work arrays from the settings file ("DIMSIZ").
  bool sizesFromSettings = false;
  // Item-block form (dim 3, ver >= 6000): (start, length) of every item.
  std::vector<std::pair<int, int>> intItems, realItems;
};

struct DynArray {
  std::vector<std::int32_t> ivalues;  // integer array (used when real == false)
  std::vector<double> rvalues;
  bool real = false;
  std::int32_t attr[4] = {0, 0, 0, 0};
};

struct DatabaseImage {
  std::string magic = "MOXT-KAL-2D-DB100-00";
  std::string title = "KAL TEST MODEL";
  std::string version = "11.00   ";
  std::string text2 = "KALPRE  ", date = "01/01/24", text4 = "01/01/24";
  int startIndex = -1;  // header word 29; -1: the last entry
  int byteOrder = 2;    // header word 30
  std::vector<StepImage> steps;
  std::vector<DynArray> dynamic;  // stored with the last step (versions >= 11000)
};

// Writes the database; returns false when the file cannot be written.
bool writeDatabaseFile(const std::string& path, const DatabaseImage& db);

// The builder's own run-length encoder (format of the engine's database).
std::vector<std::int32_t> encodeInts(const std::vector<std::int32_t>& a);
std::vector<double> encodeReals(const std::vector<double>& a);

struct DieLine {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the die's one line
  double speed = 0;                       // along (dirX, dirY)
  double dirX = 0, dirY = -1;
  double turn = 0;  // rate about the axis (geometry 3: the die record's word 45)
};

// A rigid die given as a boundary curve of lines and arcs, moving at `speed` along
// (dirX, dirY).
struct DieCurve {
  std::vector<std::array<double, 4>> lines;  // x1, y1, x2, y2
  std::vector<std::array<double, 5>> arcs;   // start x, y, centre x, y, sweep (after the lines)
  double speed = 0, dirX = 0, dirY = -1;
  double turn = 0;  // rate about the axis (geometry 3)
};

// A boundary pair searched for contact: its flag (word 1 of the pair record; 1 interface,
// 2 interface with die wear), and the wear model and its coefficient table (words 32, 33).
struct ContactPair {
  int slave = 1, master = 2;
  double flag = 1.0;
  int wearModel = 0, wearTable = 0;
  double heat = 0.0;       // interface heat-transfer coefficient (word 7)
  int heatCode = 0;        // its variable code (word 9; negative: user routine)
  double friction = -1.0;  // the pair's friction value (word 4; negative: the model's)
};

// A prescribed nodal velocity: node (1-based), degree of freedom (1 radial or x, 2 axial
// or y), value, node code (1 prescribed velocity) and time-table number (0: the value).
struct NodeVelocity {
  int node = 1;
  int dof = 1;
  double value = 0.0;
  int code = 1;
  int table = 0;
};

struct ModelSetup {
  std::string title = "BLOCK BETWEEN TWO FLAT DIES";
  int nx = 4, ny = 2;  // elements across and up
  double width = 10.0, height = 5.0;
  int stepNo = -1;  // start step number (0 or negative)
  int meshNo = 1;
  int simNo = 1;
  int stepsToRun = 10;   // run-control word 7
  int keepInterval = 5;  // run-control word 8
  int geometry = 1;      // IGEOTP: 1 axisymmetric
  double temperature = 20.0;
  double dieStep = 0.05;     // stroke per step (run-control real word 6; 0: by time)
  double timePerStep = 0.0;  // time per step (run-control real word 3)
  double friction = 0.3;
  int frictionType = 1;  // pair word 3: 1 shear factor, 2 Coulomb
  // Further words of every searched pair record (word number -> value): a law code and its
  // table (words 5, 6), the law's parameters, the reference sliding speed (word 12) ...
  std::map<int, double> pairWords;
  // Object type of the block (OBJTBL word 2): 1 plastic, 3 elasto-plastic.
  int objectType = 1;
  // Material: flow stress data (model word, coefficients) and elastic constants.
  int flowModel = 1;
  std::vector<double> flowCoefficients = {100.0, 0.2, 0.0};  // material words 13..
  double youngs = 2.0e5, poisson = 0.3;
  DieLine top{-1.0, 5.0, 11.0, 5.0, 1.0, 0.0, -1.0};
  DieLine bottom{-1.0, 0.0, 11.0, 0.0, 0.0, 0.0, 1.0};
  // false: the block is the only object (no die records, no contact); its boundaries are
  // then given by prescribed velocities.
  bool withDies = true;
  // A second plastic block (object and boundary 2, the dies following): nx2 x ny2 elements
  // of the same material over [x0, x0 + width] x [y0, y0 + height]; off when nx2 is 0.
  struct SecondBlock {
    int nx2 = 0, ny2 = 0;
    double x0 = 0, y0 = 0, width = 1, height = 1;
  } second;
  // With dies: these die curves (the objects and boundaries after the blocks) in place of
  // top and bottom.
  std::vector<DieCurve> curves;
  // Boundary pairs searched for contact (boundary 1 the block, 2 the second block when there
  // is one, then the dies); empty: the first block against every die.
  std::vector<ContactPair> contactPairs;
  std::vector<NodeVelocity> velocities;
  // Object record of the block: limiting strain rate (word 3), volumetric penalty (word 4).
  double limitingRate = 1.0e-3;
  double volumetricPenalty = 0.0;
  // Heat transfer: the blocks get temperature equations (OBJTBL word 4); object temperatures
  // (OBJREC word 1) by object, in place of `temperature` (a die's temperature).
  bool thermalBlocks = false;
  std::vector<double> objectTemperatures;
  // Material: density (word 82) and the acceleration coefficient, density x gravity
  // (word 50; the load acts along -y).
  double density = 7.85e-9;
  double acceleration = 0.0;
  // Run control: iteration method (1 Newton-Raphson, 2 direct iteration), iteration limit,
  // velocity and force tolerances and the interface penalty number (prescribed
  // velocities are held by 100 x this number).
  int iterationMethod = 1;
  int maxIterations = 50;
  double velocityTolerance = 0.001, forceTolerance = 0.01;
  double interfacePenalty = 1.0e5;
  // Object-table word 1 of the die objects (2: a die whose contact forces are summed into
  // its load words 23, 24 after every step; 0: the dies carry no load).
  int dieObjectState = 0;
  // Overrides of single die-control words: (row, word) -> value, written after the rows
  // are built (row 1 the block, then the second block when there is one, then the dies).
  std::map<std::pair<int, int>, double> dieWords;
  // Overrides: whole items (by item number), row lengths of real items and run-control
  // words.
  std::map<int, std::vector<std::int32_t>> intItems;
  std::map<int, std::vector<double>> realItems;
  std::map<int, int> realRowLengths;  // row lengths of real items (by item number)
  std::map<int, std::int32_t> runcti;
  std::map<int, double> runctr;
  std::vector<DynArray> dynamic;
  // Words of the object records: (object, word) -> value, written after the records are
  // built (the generalized-plane-strain mode and rate are words 19 and 20).
  std::map<std::pair<int, int>, double> objectWords;
  // Induction heating, on with heating kind 2 (finite elements) or 3: the electromagnetic
  // words of the material (a constant resistivity, relative permeability and permittivity),
  // the coil objects (a constant frequency and a source of its kind: 0 current density,
  // 10 power), the vacuum constants of the run (real run-control words 41 and 42) and room
  // for the nodal field moduli, the element field means and the field strengths.
  struct InductionCoil {
    int object = 2;
    double frequency = 0.0;  // Hz
    int sourceKind = 0;
    double source = 0.0;
  };
  struct Induction {
    int heatingKind = 0;  // 0: no induction
    double resistivity = 0.0, permeability = 1.0, permittivity = 1.0;
    double mu0 = 0.0, eps0 = 0.0;
    std::vector<InductionCoil> coils;
    // > 0: the second block is of a material of its own, material 1 with this resistivity.
    double secondBlockResistivity = 0.0;
  } induction;
};

inline constexpr int kBuilderIntItems = 70;
inline constexpr int kBuilderRealItems = 140;

// The start step of the model, with positions (iptr, 140 words) and (rptr, 280 words)
// as the item directories read from it would give them.
struct BuiltModel {
  StepImage step;
  std::vector<std::int32_t> iptr;  // 1-based use: iptr[k-1]
  std::vector<std::int32_t> rptr;
  int numnp = 0, numel = 0, numobj = 3, numbdy = 3;
};
BuiltModel buildModel(const ModelSetup& setup);

// Node number of corner (i, j) of the second block (numbered after the first).
inline int secondBlockNode(const ModelSetup& setup, int i, int j) {
  return (setup.nx + 1) * (setup.ny + 1) + j * (setup.second.nx2 + 1) + i + 1;
}

// Node number of corner (i, j) of the block (i across, j up, from 0).
inline int blockNode(const ModelSetup& setup, int i, int j) { return j * (setup.nx + 1) + i + 1; }

// Frictionless upsetting without dies: the block (a cylinder of radius `width` when
// geometry is 1; a plane-strain block of half-width `width` with its symmetry plane at
// x = 0 when geometry is 2) between a fixed bottom (axial velocity 0) and a top moving
// down at `speed`; the axis or symmetry plane is held at x velocity 0. Direct iteration,
// flow stress K rate^m (model 1), a volumetric penalty of 1e8 and a boundary penalty
// 1e6 times that, so that the stored reactions are analytic to the iteration tolerance.
ModelSetup upsettingSetup(int geometry, int nx, int ny, double width, double height, double speed,
                          double K, double m);
// The upsetting block (geometry 1 or 2, n x n elements, radius and height 1, top speed V) as
// one elasto-plastic object: yield stress s0 + H eps_p (flow model 6), no volumetric
// penalty, time per step dt, Newton-Raphson iteration.
ModelSetup elastoPlasticUpsettingSetup(int geometry, int n, double V, double dt, double s0,
                                       double H);
// The same block (nx x ny elements, width x height, one step) under its own weight:
// density x gravity `rhog` along -y, the bottom held axially and the axis (or symmetry
// plane) radially, nothing else moving.
ModelSetup gravitySetup(int geometry, int nx, int ny, double width, double height, double rhog,
                        double K, double m);
// Puts the block between rigid dies instead of prescribed axial velocities: the axis (or
// symmetry plane) held radially, its top nodes in contact with the top die (boundary 2, node
// code -2) and its bottom nodes with the bottom die (boundary 3, node code -3).
void touchFlatDies(ModelSetup& s);
// Flat dies over x0..x1: the top one at `height` moving down at `speed`, the bottom one fixed
// at y = 0; the block lies on the right of each die's direction of travel.
void flatDies(ModelSetup& s, double x0, double x1, double height, double speed);
// In place of the flat top die of a block between dies (touchFlatDies): one arc of radius Rd
// about (0, height + Rd), from 40 degrees left of its lowest point (0, height) to 40 degrees
// right of it, moving down at `speed`; the block's top nodes lie on it (every column of nodes
// stretched to it). The bottom die is flat at y = 0 over x0..x1. Returns the derivatives of the
// nodes' coordinates (x, y per node) along the block's width, its nodes staying on the arc.
std::vector<double> arcTopDie(ModelSetup& s, double Rd, double x0, double x1, double speed);
// Heat-treatment words of a model: run type 2, theta 1, linear temperatures, conductivity k
// and capacity rho c of the blocks' material, temperature equations in the blocks, `steps`
// steps of dt, each stored.
void heatTreatment(ModelSetup& s, double k, double rc, double dt, int steps);
// Two stacked blocks of 4 x 2 elements (radius `width`, each of half the height), the upper one
// a slave on the lower one, between frictionless flat dies (boundary 3 the top die, 4 the bottom
// die) reaching from -width to 2 width; the contact pairs are the caller's.
ModelSetup stackedBlocksBetweenDies(double width, double height, double speed, double K, double m);
// A 2.5D rolling pass of a flat strip: the model is a quarter of the strip's cross section
// (symmetry planes x = 0 and y = 0; halfWidth x halfThickness, nx x ny elements) under one
// flat roll of radius R whose profile lies `draft` into the plate, a point-list outline of a
// roll reaching past the strip's edge. The roll turns at `omega`; the pass has `sections`
// sections (run-control words 87 and 88), the direct iteration, generalized plane strain at a
// Z-rate (object record words 19 and 20), Coulomb friction `friction` in the section and in
// the rolling direction (the driven interface of the roll with the strip), flow stress
// K (model 1, no hardening or rate dependence).
struct RollingPass {
  double halfWidth = 50.0, halfThickness = 5.0;
  int nx = 20, ny = 2;
  double R = 100.0, draft = 1.0, omega = 1.0, friction = 0.1, K = 100.0;
  int sections = 10;
};
ModelSetup rollingSetup(const RollingPass& pass);
// The point-list outline of the roll (a real dynamic array of kind 3, sub-kind 2, three values
// per point) of object `object`.
DynArray pointListOutline(int object, const std::vector<std::array<double, 2>>& points);

// An axisymmetric billet of radius R (nw elements across, one element of height h) with a
// coil of thickness t (nc elements) against its outer face as the second block, the coil's
// inner face tied to the billet's outer face by contact (node polylines, heat-transfer
// marks, no interface heat); the coil carries the current density J at frequency f.
// Heat-treatment run of `steps` steps of dt; conductivity k and capacity rc; the material
// of resistivity rho (model units: mm, ohm mm, A/mm^2), vacuum permeability 4 pi 1e-10.
struct CoilBillet {
  double R = 10.0, h = 0.25, t = 1.0;
  int nw = 40, nc = 4;
  double f = 40000.0, J = 10.0, rho = 1.0e-3;
  double k = 30.0, rc = 4.0, T0 = 20.0, dt = 0.05;
  int steps = 2;
};
ModelSetup coilBilletSetup(const CoilBillet& c);

DatabaseImage modelDatabase(const ModelSetup& setup);
bool writeDatabase(const std::string& path, const ModelSetup& setup);

}  // namespace kal::test
