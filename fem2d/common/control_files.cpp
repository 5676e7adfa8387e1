/*
 * Probes a fixed list of file names by trying to open each as an existing file, and reports on
 * IOUT the ones that open; their contents are not read here.
 */
#include "fem2d/common/control_files.h"

#include <string>

#include "fem2d/common/blocks.h"
#include "lib2d/units.h"

namespace kal {

namespace {

constexpr int kProbeUnit = 66;

// The array order is the order of the report, and a name left out here is never reported.
constexpr const char* kControlFiles[] = {
    "microinput.dat", "POWER.DAT",         "DTSAV.DAT",         "IDH.DAT",         "LMTSTR.DAT",
    "SHEET.DAT",      "HARVEN.DAT",        "KAL_INDH.DAT",      "KAL_ALEMACH.DAT", "KAL_SYN.DAT",
    "KAL_RAT.DAT",    "CNSI.DAT",          "MDIR.DAT",          "MDIR1.DAT",       "MDIR2.DAT",
    "KTMSTP.DAT",     "KTUVO.DAT",         "ORTHO.DAT",         "KAL_EPVEL.DAT",   "KAL_IPLNAX.DAT",
    "KAL_EPCON.DAT",  "KAL_EPSTS_OFF.DAT", "KAL_PENFRC_ON.DAT", "DTSUB.DAT",       "KAL_DAMP.DAT",
    "KAL_FRC61.DAT",  "TRANSP.DAT",        "SS_FSPT.DAT",       "KAL_MINTIM.DAT",  "KAL_GAS.DAT",
    "KAL_VIEW.DAT",
};

}  // namespace

void CTLFIL() {
  int found = 0;
  for (const char* name : kControlFiles) {
    int status = 0;
    OPNFIL(1, kProbeUnit, name, "OLD", status);
    if (status != 0) continue;
    ++found;
    // The heading waits for the first hit: with two files present it is written at found = 1 and
    // skipped at found = 2.
    if (found == 1) {
      writeLine(IOUT, "");
      writeLine(IOUT, "");
      writeLine(IOUT, std::string("*** PROGRAM DETECTED THE FOLLOWING FILES THAT") +
                          " CAN INFLUENCE THE SOLUTION ***");
      writeLine(IOUT, "");
    }
    writeLine(IOUT, std::string("    ") + name);
    // Every probe shares one unit, so it is closed before the next name; KEEP leaves the file on
    // disk.
    OPNFIL(0, kProbeUnit, name, "KEEP", status);
  }
  if (found >= 1) {
    writeLine(IOUT, "");
    writeLine(IOUT, std::string("*** END OF LIST *****************************") +
                        "*******************************");
    writeLine(IOUT, "");
  }
}

}  // namespace kal
