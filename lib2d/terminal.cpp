/*
 * Finds the terminal type from KPLOT_TERM or from the user and derives the shared screen flag
 * ISCRFL from it. TRMID may ask and then stores the answer in the variable, so a later TRMSET
 * finds it there. CLRSCR acts on the flag alone, so one of these two has to run before it can have
 * an effect.
 */
#include "lib2d/terminal.h"

#include <array>

#include "lib2d/freeread.h"
#include "lib2d/runsvc.h"
#include "lib2d/textutil.h"
#include "lib2d/units.h"

namespace kal {

namespace {
// The first character of "KPLOT_TERM" (a blank when it is not set).
char terminalDigit() {
  std::array<char, 1> value{' '};
  int found = 0;
  ENVVAR(0, "KPLOT_TERM", value, 2, found);
  return value[0];
}

void askTerminal(int IOUT) {
  writeLine(IOUT, "");
  writeLine(IOUT, " Identify terminal in use");
  writeLine(IOUT, "");
  writeLine(IOUT, "    1. Tektronix 40xx");
  writeLine(IOUT, "    2. Tektronix 41xx");
  writeLine(IOUT, "    3. GO-140; MG-200");
  writeLine(IOUT, "    4. VT-240");
  writeLine(IOUT, "    5. Alphanumerics (VT100 & Compatibles)");
  writeLine(IOUT, "    6. X Terminal");
  writeLine(IOUT, "");
  writeText(IOUT, " Enter Selection (1-6)? ");
}
}  // namespace

void TRMID(int IN, int IOUT) {
  // The blank of an unset variable gives 32 - 48 = -16 in ASCII, which is outside 1 to 6 and so
  // leads to the question.
  ITRMTP = terminalDigit() - '0';
  if (ITRMTP < 1 || ITRMTP > 6) {
    for (;;) {
      askTerminal(IOUT);
      int answer = 0;
      const ReadStatus st = readFree(IN, {answer});
      if (st == ReadStatus::End) {  // nobody left to answer: stop asking
        ITRMTP = 0;
        ISCRFL = 0;
        return;
      }
      if (st == ReadStatus::Ok && answer >= 1 && answer <= 6) {
        ITRMTP = answer;
        break;
      }
    }
    // The digit is built as a character, so type 3 gives "KPLOT_TERM=3".
    const char text[13] = {'K', 'P', 'L', 'O', 'T', '_',
                           'T', 'E', 'R', 'M', '=', static_cast<char>('0' + ITRMTP),
                           '\0'};
    PUTENV(text);
  }
  ISCRFL = (ITRMTP >= 2 && ITRMTP <= 6) ? 1 : 0;
}

int TRMSET() {
  const char c = terminalDigit();
  if (c == '1') {
    ISCRFL = 0;
    return 0;
  }
  if (c >= '2' && c <= '6') {
    ISCRFL = 1;
    return 1;
  }
  PUTENV("KPLOT_TERM=6        ");
  ISCRFL = 1;
  return 1;
}

void CLRSCR() {
  if (ISCRFL != 1) return;
  writeLine(kListingUnit, std::string("\x1b"
                                      "&a0y0C"
                                      "\x1b"
                                      "J"));
}

}  // namespace kal
