// The plot file of a watching viewer: the hand-shake file "KAL_SIM.ANI" and the records of
// the plot file "KAL_SIM.PLT". This file holds the file-level pieces (hand-shake, column
// ranges, record layouts, opening and closing); the writer that fills a plot from the work
// arrays is PLTOUT (fem2d/driver/plot_writer.h).
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "lib2d/format.h"

namespace kal {

inline constexpr std::string_view kPlotFileName = "KAL_SIM.PLT";
inline constexpr std::string_view kHandshakeFileName = "KAL_SIM.ANI";
inline constexpr int kPlotUnit = 9;        // IPLT
inline constexpr int kHandshakeUnit = 20;  // unit of "KAL_SIM.ANI"

// Hand-shake states written by the engine.
inline constexpr int kPlotBeingWritten = 2;
inline constexpr int kPlotComplete = 3;

// Record layouts of the plot file (the label before the first parenthesis is not written).
namespace plotfmt {
inline constexpr std::string_view begin = "6(4H$BGN)";
inline constexpr std::string_view size = "150('SIZE',/,2(1X,F10.3))";
inline constexpr std::string_view axes = "210('AXIS',/,6(1X,F12.5))";
inline constexpr std::string_view title = "1001('TITLE',/,A)";
inline constexpr std::string_view line = "1005(' LINE 2',/,4(E12.6,1X))";
inline constexpr std::string_view arc = "1006(' ARC3 ',/,6(E12.6,1X))";
inline constexpr std::string_view shade = "100('SHADE ',3(1X,I6),2(1X,F15.6),I3)";
inline constexpr std::string_view node = "1001(I5,2(1X,F15.7))";
inline constexpr std::string_view element = "1002(5(1X,I7))";
inline constexpr std::string_view value = "1003(I5,F15.7)";
inline constexpr std::string_view end = "80(4H$END,/,4HDONE)";
inline constexpr std::string_view endCoded = "70(4H$END,1X,I1,/,4HDONE)";
}  // namespace plotfmt

// Reads (mode 0) or writes (any other mode) the four lines of "KAL_SIM.ANI" on unit 20:
// state, variable code, level word and spare word, one integer a line in free format.
// error: 0 on success, 1 when the file cannot be opened or a line cannot be read.
void ANIFIL(int& state, int& code, int& level, int& spare, int mode, int& error);

// Per column of a row-major table of rowCount rows of rowLength doubles: the smallest and
// the largest entry. reset 1 first sets every minimum to 1000000 and every maximum to
// -1000000. A value that is not a number changes nothing.
void MINMAX(const double* table, double* minima, double* maxima, int rowLength, int rowCount,
            int reset);

// The plot file being written: its unit and the file layer's error number of the first
// open or write that failed (0 while every record went out). After a failure the later
// records are not written.
struct PlotSink {
  int unit = kPlotUnit;
  int status = 0;
  // Writes the records of one format text.
  void put(std::string_view fmt, std::initializer_list<FmtArg> values);
};

// Opens "KAL_SIM.PLT" (status "UNKNOWN", rewritten from its start) and writes the begin,
// size and axes records for the coordinate range.
void PLTHDR(double xmin, double xmax, double ymin, double ymax, PlotSink& plot);

// The 20-character title of a variable code 1 to 8 with the step number in characters 17
// to 20 ("****" when it does not fit); "" for any other code.
std::string plotTitle(int code, int stepNo);
// The title record of codes 1 to 8 (nothing for other codes).
void PLTTTL(int code, int stepNo, PlotSink& plot);

// The end record ("$END" with the code when the code is 4), then the close of the file.
void PLTEND(PlotSink& plot, int code);

}  // namespace kal
