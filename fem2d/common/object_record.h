// Words of the per-object real record OBJREC (real item 6, one row per object) that the
// step checks and criteria read by name.
#pragma once

namespace kal::orec {

inline constexpr int limitRate = 3;           // limiting strain rate
inline constexpr int rateMeasure = 13;        // the object's strain-rate measure of the step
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
inline constexpr int tempLow = 70;            // temperature criterion: lower and upper limit,
inline constexpr int tempHigh = 71;
inline constexpr int tempType = 73;  //   criterion type
inline constexpr int tempMode = 75;  //   mode: 0 exceeded, 1 reached

}  // namespace kal::orec
