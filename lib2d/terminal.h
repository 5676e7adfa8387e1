// Terminal identification of the interactive tools and the screen clear of the banner.
#pragma once

namespace kal {

// Terminal type 1 to 6 (0 while it is not identified).
inline int ITRMTP = 0;
// Screen-control flag: 1 when the terminal type is 2 to 6, else 0.
inline int ISCRFL = 0;

// Identifies the terminal from "KPLOT_TERM"; when that does not give a type 1 to 6,
// asks on unit IOUT and reads the answer from unit IN, then sets "KPLOT_TERM".
// When the input has ended before a valid answer, the type stays unidentified
// (ITRMTP = 0), "KPLOT_TERM" is left alone and ISCRFL is 0.
void TRMID(int IN, int IOUT);

// The same without asking: an unset or unknown "KPLOT_TERM" becomes 6. Returns ISCRFL.
int TRMSET();

// Clears the screen of a screen terminal (ISCRFL = 1) with one record on the listing.
void CLRSCR();

}  // namespace kal
