// OPTIM1: the shared words of an optimisation run. The set-up of fem2d/optimisation fills
// them from the design-data record of "FOR015"; the material, element, geometry, contact,
// boundary and thermal routines read the switches and the pass words, the objective
// routines the tables and the accumulator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fem2d/common/view.h"

namespace kal {

inline constexpr int kTraceUnit = 17;  // "obj.dat": the traced sensitivities

// A table unpacked from an integer section of the design-data record: rows of `width`
// words, row after row; t(j, i) is word j of row i (both 1-based).
struct OptTable {
  std::int32_t width = 1;
  std::int32_t rows = 0;
  std::vector<std::int32_t> w;

  void reset(std::int32_t wordsPerRow, std::int32_t nrows) {
    width = wordsPerRow;
    rows = nrows > 0 ? nrows : 0;
    w.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows), 0);
  }
  std::int32_t& operator()(std::int64_t j, std::int64_t i) {
    const std::int64_t k = j + (i - 1) * width;
#if KAL_CHECK_BOUNDS
    if (j < 1 || j > width || k < 1 || k > static_cast<std::int64_t>(w.size()))
      boundsFailure("optimisation table", k, static_cast<std::int64_t>(w.size()));
#endif
    return w[static_cast<std::size_t>(k - 1)];
  }
};

// The dies' motion with the die-speed design kinds, by design variable d and die-control row
// b (both 1-based): the velocity sensitivity of the current increment (x and y, signed along
// the die's direction) and the translation it has built since the run began, the dies'
// position sensitivity; `tracked` marks the rows that stood at their start position when the
// run began (a die that had moved before keeps an unknown translation). Sized by the first
// deformation sensitivity pass of the run (OPTIM1.DIEMOT).
struct DieDesignMotion {
  std::int32_t ndv = 0, rows = 0;
  std::vector<double> velocity, translation;
  std::vector<char> tracked;
  bool sized() const { return ndv > 0 && rows > 0; }
  void size(std::int32_t designVariables, std::int32_t dieRows) {
    ndv = designVariables, rows = dieRows;
    const std::size_t n = 2 * static_cast<std::size_t>(ndv) * static_cast<std::size_t>(rows);
    velocity.assign(n, 0.0), translation.assign(n, 0.0);
    tracked.assign(static_cast<std::size_t>(rows), 0);
  }
  // Word c (1 x, 2 y) of (d, b), 0 outside the sized range.
  double velocityOf(std::int32_t d, std::int32_t b, int c) const { return word(velocity, d, b, c); }
  double translationOf(std::int32_t d, std::int32_t b, int c) const {
    return word(translation, d, b, c);
  }
  std::size_t at(std::int32_t d, std::int32_t b, int c) const {
    return 2 * (static_cast<std::size_t>(d - 1) * static_cast<std::size_t>(rows) +
                static_cast<std::size_t>(b - 1)) +
           static_cast<std::size_t>(c - 1);
  }
  bool holds(std::int32_t d, std::int32_t b) const {
    return d >= 1 && d <= ndv && b >= 1 && b <= rows;
  }

 private:
  double word(const std::vector<double>& v, std::int32_t d, std::int32_t b, int c) const {
    return holds(d, b) ? v[at(d, b, c)] : 0.0;
  }
};

struct Optim1Block {
  // Option and count words: 1 the optimisation flag (0 off, 1 on), 2 the design-variable
  // type, 3 the sensitivity switch (1: design sensitivities), 4 NDV, 5 the objective-output
  // switch, 6 the main objective code, 7 its parameter, 8 the length of OBJLST, 9 the second
  // assembly pass of every type, 10-20 row counts of the tables, 16 the trace of interpolated
  // sensitivities, 18 the highest flow-stress design variable of kinds 15 and 16, 21 the
  // number of experimental points, 22 the load component of objective 1050.
  Words<std::int32_t, 100> IOPT;
  // Section tables of the record header: first position and length of integer section k
  // (ISECT, ISECTN) and of real section k (RSECT, RSECTN).
  Words<std::int32_t, 100> ISECT, ISECTN, RSECT, RSECTN;
  // Tables from the integer sections.
  OptTable OBJLST;  // section 4: objective code, parameter
  OptTable DVOBJT;  // section 5: object, parameter, first boundary record of the object
  OptTable DVIFC1;  // section 6: objects 1, 2, their boundary records, interface property
  OptTable DVBCT1;  // section 7: two words, table or window number, resolved value
  OptTable OPTI08;  // section 8: per measured curve: spare, points, die row or node
  OptTable OPTI09;  // section 9 (list)
  OptTable OPTI11;  // section 11 (list)
  OptTable DVIFC2;  // section 12: as DVIFC1
  OptTable OPTI13;  // section 13: object, spare, table points of real section 17
  OptTable DVBCT2;  // section 14: as DVBCT1
  std::vector<double> OPTR10;  // real section 10
  // OBJVAL(0..NDV): the objective of the evaluator at work and its sensitivities.
  std::vector<double> OBJVALS;
  // Pass words: ISENS 0 normal, 1 sensitivity pass, 2 the second assembly of a deformation
  // sensitivity pass; IDV the design variable of the pass.
  std::int32_t ISENS = 0;
  std::int32_t IDV = 0;
  // What a deformation sensitivity pass hands the element routines through the assembly:
  // the nodal and element sensitivities (record sections 99 and 100) and the element
  // coefficient table (19 values per element). Empty outside a pass.
  View<double> PASNOD, PASELM, PASCOF;
  // Die-velocity sensitivities of the design variable of the pass (SENLOD): per die-control
  // row the two components and a zero word; SENTAB the speed table of the die being set with
  // the sensitivities of its ordinates.
  std::vector<double> DVVEL, SENTAB;
  // The dies' velocity and translation sensitivities of the die-speed kinds by design
  // variable, kept over the run.
  DieDesignMotion DIEMOT;
  // Derivative accumulators of the interface and boundary coefficient routines.
  Words<double, 10> SENACC;
  double SENAC2 = 0.0;
  // The record protocol of "FOR015": length of the design-data record, entry of the next
  // step record, key of the last kept step record, entry and key of the last write.
  std::int32_t OPTLEN = 0;
  std::int32_t OPTENT = 0;
  std::int32_t OPTKEY = 0;
  std::int32_t LSTENT = 0;
  std::int32_t LSTSTP = 0;

  std::int32_t NDV() const { return IOPT(4) > 0 ? IOPT(4) : 0; }
  double& OBJVAL(std::int64_t k) {
    const std::int64_t n = static_cast<std::int64_t>(OBJVALS.size());
#if KAL_CHECK_BOUNDS
    if (k < 0 || k >= n) boundsFailure("OBJVAL", k, n - 1);
#endif
    return OBJVALS[static_cast<std::size_t>(k)];
  }
  // OBJVAL(0..NDV) := 0 (sized to NDV + 1).
  void zeroObjective() { OBJVALS.assign(static_cast<std::size_t>(NDV()) + 1, 0.0); }
  // Design sensitivities asked for (the sensitivity switch of an active run).
  bool sensitivities() const { return IOPT(3) == 1; }
  // Design derivatives are formed now: the switch is on and a sensitivity pass runs.
  bool formingDerivatives() const { return IOPT(3) == 1 && ISENS >= 1; }
  // The kinds whose sensitivity rows carry no temperature columns: their nodal force
  // sensitivities follow the velocity sensitivities directly.
  bool narrowForceColumns() const {
    const std::int32_t k = IOPT(2);
    return k == 11 || k == 13 || k == 15 || k == 31;
  }
  // A deformation sensitivity pass ends with a second assembly (the nodal force
  // sensitivities) for these kinds and whenever the temperature sensitivities are carried.
  bool secondPass() const { return IOPT(9) == 1 || narrowForceColumns(); }
  // The second of the two nodal-row columns that hold the force sensitivities of design
  // variable d.
  std::int64_t forceColumn(std::int32_t d) const {
    return 2 * static_cast<std::int64_t>(d) + (narrowForceColumns() ? 4 : 8) * std::int64_t(NDV());
  }
};
inline Optim1Block OPTIM1;

}  // namespace kal
