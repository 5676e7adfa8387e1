// Words of the per-object real record OBJREC (real item 6, one row per object) that the
// engine reads or writes by name; every other word is carried from step to step unchanged.
#pragma once

namespace kal::orec {

inline constexpr int minWords = 86;           // the highest word the engine addresses
inline constexpr int temperature = 1;         // object temperature (interface heat transfer)
inline constexpr int referenceRate = 2;       // reference strain rate of a plastic object
inline constexpr int limitRate = 3;           // limiting strain rate
inline constexpr int rateScale = 4;           // scales inversely with words 2 and 3
inline constexpr int rateMeasure = 13;        // the object's strain-rate measure of the step
inline constexpr int rateFloor = 14;          // user floor of the limiting rate (0: none)
inline constexpr int meanStrain = 15;         // area-weighted mean effective strain
inline constexpr int meanStress = 16;         // area-weighted mean effective stress
inline constexpr int meanDensity = 17;        // area-weighted mean relative density
inline constexpr int rescaleSwitch = 18;      // 0: the rate adaptation rescales word 4
inline constexpr int gpsMode = 19;            // generalized plane strain: 1 rate, 2 pressure
inline constexpr int gpsValue = 20;           // its prescribed value
inline constexpr int interferenceLimit = 21;  // remesh criteria: interference limit (0 off)
inline constexpr int strokeIncrement = 22;    // stroke-increment limit (0 or less: none)
inline constexpr int timeIncrement = 23;      // time-increment limit (0 or less: none)
inline constexpr int stepIncrement = 24;      // step-increment limit (nearest integer)
inline constexpr int interferenceDepth = 25;  // interference depth found in the step
inline constexpr int refX = 51;               // distance criterion: reference point, or the
inline constexpr int refY = 52;               //   node counted from the first node (word 51)
inline constexpr int deletionInterval = 54;   // element-deletion step interval
inline constexpr int fractureLimit = 55;      // fractured-element limit
inline constexpr int refKind = 56;            // reference-point kind: 1 point, 2 node
inline constexpr int hardnessMethod = 57;     // hardness method
inline constexpr int hardnessTemp1 = 59;      // hardness temperatures: the larger of the two
inline constexpr int hardnessTemp2 = 60;      //   is the upper one
inline constexpr int exchangeFirst = 61;      // heat-exchange windows of the edges: first
inline constexpr int exchangeLast = 62;       //   and last (both positive: searched)
inline constexpr int coilSourceKind = 65;     // induction coil source: 0, 1 current density,
                                              //   10, 11 power, 20, 21 voltage (odd: table)
inline constexpr int heatingSource = 66;      // non-zero: a source object, no Joule heat; of
                                              //   a coil its source value or table number
inline constexpr int directStart = 67;        // direct-start type
inline constexpr int frequencyMode = 68;      // 0 constant frequency, else a time table;
                                              //   2 and 3 a dual-frequency object
inline constexpr int frequency = 69;          // frequency in Hz, or the table number
inline constexpr int tempLow = 70;            // temperature criterion: lower and upper limit,
inline constexpr int tempHigh = 71;
inline constexpr int temperatureCap = 72;       // upper limit of the nodal temperatures
inline constexpr int tempType = 73;             //   criterion type
inline constexpr int userRoutine = 74;          // user routine number (truncated)
inline constexpr int tempMode = 75;             //   mode: 0 exceeded, 1 reached
inline constexpr int firstHeatWindow = 76;      // heat-transfer windows of thermal code 4
inline constexpr int lastHeatWindow = 77;       //   (76 = 77 below 1: none)
inline constexpr int firstFrictionWindow = 80;  // friction windows of mechanical code 9
inline constexpr int pressureFirst = 82;        // pressure windows: first and last
inline constexpr int pressureLast = 83;
inline constexpr int updateMode = 84;     // outline and mesh update: 1 none, 2 translation,
                                          //   3 rotation, other both
inline constexpr int thermalVolume = 85;  // thermal-volume option (10 or 11)
inline constexpr int volumeChange = 86;   // accumulated volume change

}  // namespace kal::orec
