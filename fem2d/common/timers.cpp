/*
 * Accumulates elapsed time per numbered timer in a shared block and prints the totals by run type.
 * A timer is started with its negative number and stopped with the positive one; the stop adds the
 * difference to the total, so a start must come before each stop. Clearing the step totals leaves
 * start readings alone, so a timer may run across it.
 */
#include "fem2d/common/timers.h"

#include <string>

#include "fem2d/common/blocks.h"
#include "fem2d/common/control_blocks.h"
#include "lib2d/format.h"
#include "lib2d/runsvc.h"
#include "lib2d/units.h"

namespace kal {

double timerClock() {
  float t = 0.0f;
  GETTICK(t);
  return static_cast<double>(t * 0.001f);
}

void TIMER(std::int32_t code) {
  if (code == 0) {
    for (int k = 1; k <= 20; ++k) {
      CLOK.start(k) = 0.0;
      CLOK.stop(k) = 0.0;
    }
    return;
  }
  // This range also keeps the index -code within the 20 timers.
  if (code < -20 || code > 20) return;
  if (code < 0) {
    CLOK.start(-code) = timerClock();
    return;
  }
  const double t = timerClock();
  CLOK.stop(code) = t;
  // A total of 3 with a start at 10 and a stop at 12 becomes 5.
  CLOK.total(code) = (CLOK.total(code) + t) - CLOK.start(code);
  // Counts are stored four places lower than their timers: timer 5 uses count 1.
  if (code >= 5) CLOK.count(code - 4) += 1;
}

void clearStepTimers() {
  for (int t = 3; t <= 19; ++t) CLOK.total(t) = 0.0;
  for (int c = 1; c <= 15; ++c) CLOK.count(c) = 0;
}

namespace {

// Entry k - 1 belongs to timer k, so the empty entries must stay.
const char* const kLabels[20] = {
    "TOTAL CPU",
    "",
    "",
    "CPU FOR RESULT I/O",
    "CPU FOR PLASTIC MATRIX GENERATION",
    "CPU FOR ELASTIC MATRIX GENERATION",
    "CPU FOR CONTACT STIFFNESS MATRIX",
    "CPU FOR GEN. OF INTERFACE ELEMENTS",
    "CPU FOR DEF. SOLVER",
    "CPU FOR I/O OF LINEAR MATRIX",
    "CPU FOR STRESS EVALUATION",
    "CPU FOR TIME STEP CALCULATION",
    "CPU FOR NONLINEAR H. T. MATRIX",
    "CPU FOR LINEAR H. T. MATRIX",
    "CPU FOR INTERFACE H. T. MTRIX",
    "CPU FOR GEN INT. ELEMENT",
    "CPU FOR HEAT TRANSFER SOLVER",
    "CPU FOR I/O FOR L. H. T.",
    "CPU FOR ELEMENT HEAT FLUX",
    "",
};

// One timer line: a 38-character label field (a blank, the label, blanks, a comma in the
// last column), the total in F15.4 and, for timers 5 and above, the count in I7.
void timerLine(int k) {
  std::string line = " ";
  line += kLabels[k - 1];
  if (line.size() < 37) line.resize(37, ' ');
  line += ',';
  line += fmtF(CLOK.total(k), 15, 4);
  if (k >= 5) line += fmtI(CLOK.count(k - 4), 7);
  writeLine(IOUT, line);
}

}  // namespace

void CPUREP() {
  writeFmt(IOUT, "(//,' TOTAL CPU     =  ', F15.4,/)", {CLOK.total(1)});
  // Run type 3 passes both tests and prints both groups.
  if (SMTP.IRUNTP == 1 || SMTP.IRUNTP == 3) {
    timerLine(4);
    writeFmt(IOUT, "(' CPU FOR DEFORMATION ',/)");
    for (int k = 5; k <= 12; ++k) timerLine(k);
  }
  if (SMTP.IRUNTP == 2 || SMTP.IRUNTP == 3) {
    writeFmt(IOUT, "(/,' CPU FOR HEAT TRANSFER ',/)");
    for (int k = 13; k <= 19; ++k) timerLine(k);
  }
}

}  // namespace kal
