// Word numbers of the die-control record BNDRY (real item 7) and its movement types, used
// by every folder that reads a die row; the readers of the record live in fem2d/dies.
#pragma once

namespace kal {

// Word numbers of a die-control record (one row of doubles per die, row length RPTRTB(147)).
namespace dw {
inline constexpr int kind = 1;              // 1, 2 die outline; 3 boundary of a deformable object
inline constexpr int preprocessorFlag = 2;  // set by the preprocessor; numbering tests it for 1
inline constexpr int nodeCount = 3;         // entries of the node list in BNDNOD
inline constexpr int firstNode = 4;         // first position of the node list in BNDNOD
inline constexpr int entityCount = 5;       // curve entities of the outline
inline constexpr int firstEntity = 6;       // first word of the entities in the entity store
inline constexpr int movement = 8;          // movement type
inline constexpr int speedTable = 9;        // load-speed table; no-speed-increase switch
inline constexpr int speed = 10;            // constant speed or load, ratio, energy, rate
inline constexpr int dirX = 11;             // direction cosines
inline constexpr int dirY = 12;
inline constexpr int source = 13;       // definition kind: 1 table, 0 constant, -1 user, 2 follow
inline constexpr int tableArg = 14;     // table argument kind
inline constexpr int table = 15;        // table, user-routine or followed-object number
inline constexpr int loadLimit = 16;    // load limit (types 7..9 and load-speed tables)
inline constexpr int height = 17;       // type 7: billet height
inline constexpr int totalStroke = 16;  // type 4: total stroke H (bottom minus top dead centre)
inline constexpr int rodLength = 17;    // type 4: connecting-rod length (crank model)
inline constexpr int crankSpeed = 18;   // type 4: crank speed (revolutions per unit time)
inline constexpr int pressRate = 18;    // screw lead, crank speed or spring stiffness (by type)
inline constexpr int pressMass = 16;    // type 2: ram mass; type 3: flywheel moment of inertia
inline constexpr int efficiency = 17;   // types 2, 3: efficiency of the blow or of the screw
inline constexpr int screwLead = 18;    // type 3: ram travel per flywheel revolution
inline constexpr int dispX = 19;        // total displacement
inline constexpr int dispY = 20;
inline constexpr int velX = 21;  // velocity
inline constexpr int velY = 22;
inline constexpr int loadX = 23;  // load
inline constexpr int loadY = 24;
inline constexpr int strokeLimX = 25;  // stop limits of the criterion die (0: not tested):
inline constexpr int strokeLimY = 26;  //   stroke, speed and load, two components each
inline constexpr int speedLimX = 27;
inline constexpr int speedLimY = 28;
inline constexpr int loadLimX = 29;  // load limits along x and y (dwell, stop criteria)
inline constexpr int loadLimY = 30;
inline constexpr int rotKind = 31;   // rotation kind (1: angular velocity in word 32)
inline constexpr int omega = 32;     // angular velocity
inline constexpr int rotValue = 33;  // second rotation value
inline constexpr int refX = 34;      // reference point / rotation centre / path position
inline constexpr int refY = 35;
inline constexpr int rotTableSw = 36;        // rotation table switch (1 time, 2 word 38)
inline constexpr int rotTable = 37;          // rotation table number
inline constexpr int rotTableArg = 38;       // rotation table argument
inline constexpr int driveSw = 39;           // rotary-drive switch
inline constexpr int driveKind = 40;         // drive kind: 1 speed, 2 flywheel energy
inline constexpr int driveSource = 41;       // speed source of drive kind 1
inline constexpr int driveValue = 42;        // kind 1: speed or table; kind 2: energy
inline constexpr int driveInertia = 43;      // kind 2: moment of inertia
inline constexpr int driveEfficiency = 44;   // kind 2: efficiency
inline constexpr int driveSpeed = 45;        // angular speed of the drive
inline constexpr int driveTorque = 46;       // torque on the driven die
inline constexpr int driveRotation = 47;     // accumulated rotation
inline constexpr int springLaw = 13;         // type 5: spring law (0 linear, else table)
inline constexpr int springTable = 15;       // type 5: load-compression table
inline constexpr int maxCompression = 16;    // type 5: maximum spring displacement
inline constexpr int springStiffness = 18;   // type 5: linear spring stiffness
inline constexpr int springCarrier = 48;     // type 5: carrier die (0 none)
inline constexpr int objectJoule = 48;       // row k of a heated object k: its Joule heat
inline constexpr int springPreload = 49;     // type 5: preload
inline constexpr int springReversal = 50;    // type 5: loading-direction reversal switch
inline constexpr int compression = 51;       // type 5: current spring compression
inline constexpr int stretchStiffness = 52;  // press stretch (active from 1e-10)
inline constexpr int stretch = 54;           // current press stretch
inline constexpr int dwellTime = 56;         // dwell time (controlled dies; active above 1e-10)
inline constexpr int exitX = 66;             // exit point of the normal-stop exit line
inline constexpr int exitY = 67;
inline constexpr int exitDirX = 68;  // exit direction cosines
inline constexpr int exitDirY = 69;
inline constexpr int effTable = 70;     // types 2, 3: efficiency table (0: constant word 17)
inline constexpr int effTableArg = 71;  // argument code of the efficiency table (4: die load)
}  // namespace dw

// Word numbers of the record of an ordered pair of die rows (the boundary-pair table, real
// item 8; record (i, j) is pairRecord(i, j, NUMBDY)).
namespace pw {
inline constexpr int contact = 1;      // interface type: 1 contact considered, 2 driven interface
inline constexpr int driveSpeed = 15;  // speed of a driven interface (rotary drive)
inline constexpr int springGap = 31;   // contact allowance of a spring-loaded die
}  // namespace pw

// Movement types (word 8).
namespace mt {
inline constexpr int speed = 1;
inline constexpr int hammer = 2;
inline constexpr int screwPress = 3;
inline constexpr int mechPress = 4;
inline constexpr int spring = 5;
inline constexpr int path = 6;
inline constexpr int strainRate = 7;
inline constexpr int speed8 = 8;
inline constexpr int loadSpeed = 9;
}  // namespace mt

}  // namespace kal
