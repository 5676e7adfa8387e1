// The elasto-plastic element: the 4-node quadrilateral of elasto-plastic objects with
// the 2 x 2 Gauss rule, mean dilatation (B-bar) and rotation-free stress update, its
// integration-point loop EPINTP (which hands each point to the constitutive dispatch EPCNST
// of ep_returns.h), and the small geometric routines the element routines share (IPKIN,
// fem2d/common/plasticity_blocks.h).
#pragma once
#include <cstdint>

#include "fem2d/common/view.h"

namespace kal {

// The ten arrays of the elasto-plastic storage, in storage order (point tensors of nc x 4
// per element, point scalars of 4 per element, ELRATE nc per element).
struct EpArrays {
  View<double> IPSIG, IPEQP, IPSIGN, IPEQPN, IPRATE, IPSTV, IPSTVN, IPTNS, IPTNSN, ELRATE;
};

// Arguments of the element routine EPSTF for one element.
struct EpElementArgs {
  double* ek = nullptr;  // 8 x 8 element matrix by columns (out)
  double* re = nullptr;  // 8-term residual (out)
  View<double> MATREC, TABDAT;
  View<std::int32_t> TABDIR;
  const double* XY = nullptr;   // current (r, z) of the four nodes
  const double* DU = nullptr;   // NODBCV pairs: the current minus the reference coordinates
  const double* VEL = nullptr;  // nodal velocities, ndof per node
  std::int32_t ndof = 2;
  View<double> OBJREC;            // the object's row: word 3 rate limit, word 19 GPS mode
  const double* TEMP = nullptr;   // NODTMP of the four nodes
  const double* DTEMP = nullptr;  // NODDT of the four nodes
  double* EFSTR = nullptr;        // element effective stress (out)
  double* EFRATE = nullptr;       // element effective strain rate (in/out)
  EpArrays S;                     // the elasto-plastic storage
  std::int32_t IGEOTP = 1, IOBJ = 1, IELM = 1;
  std::int32_t flag = 0;              // 0 matrix and residual, 1 residual only
  std::int32_t stepCount = 1;         // step counter of the run; below 1 the scalar state is zero
  const std::int32_t* sel = nullptr;  // output selection words 54..59 (6), or none
  double* EPOUT = nullptr;            // the element's output row
  double* ELRTIP = nullptr;           // the element's four point strain-rate words
  bool keepMatrix = true;             // false: the residual and state only (re-evaluation)
};

// Shape functions and their (s, t) derivatives: n(4), dn(2, 4).
void SHPQ4(double s, double t, double* n, double* dn);
// Copies the shape work of point IPKIN.IPNUM from SHPTAB.
void SHPGET();
// Jacobian, weight and BTERM of the current point in the configuration of IPKIN.CORNER
// with radial coordinates r[4]. A determinant (or, radius-weighted, a radius) that is not
// positive stops the run with the remesh request of the negative-Jacobian stop.
void JACIP4(const double* r, double& w, std::int32_t geocode);
void CLRIPW();
// Rotation of the polar decomposition of IPKIN.FGRAD (R11, R22, R12, R21).
void POLROT(double& r11, double& r22, double& r12, double& r21);
// Rotates the strain increment (a, b, c, d, e) by IPKIN.ROTH into STRCMP order.
void ROTTEN(double& a, double& b, double& c, double& d, double& e);
// Generalized plane strain: the out-of-plane strain increment of the object's words.
double GPSSTN();
// Adds the element's out-of-plane force and stiffness into the object's sums.
void GPSFRC(const double* sig16, const double* wEnd);
// KPACK += B-bar^T d B-bar of the current point (d already weighted).
void BDBADD(double* kpack, const double* d);

// Element blocks of EPINTP (component fastest, then point).
struct EpPointBlocks {
  double sig[16] = {}, eqp[4] = {}, stv[4] = {}, tns[16] = {};
  double rate1[16] = {}, rate2[16] = {};
  double o1[16] = {}, o2[16] = {}, o3[16] = {}, deps[16] = {};
  double q1[4] = {}, q2[4] = {}, elrtip[4] = {};
  double wEnd[4] = {};
};

struct EpIntegrationArgs {
  View<double> MATREC, TABDAT;
  View<std::int32_t> TABDIR;
  const double* X0 = nullptr;  // reference coordinates (8)
  const double* TEMP = nullptr;
  const double* DTEMP = nullptr;
  double Tref = 0.0, ratlim = 0.0;
  std::int32_t mode = 2, geocode = 0, gps = 0, IGEOTP = 1, IOBJ = 1, IELM = 1;
  double* EFRATE = nullptr;
  EpPointBlocks* B = nullptr;
  std::int32_t converged = 1;  // out: 0 when a point's return did not converge
};
void EPINTP(EpIntegrationArgs& a);

// Element matrix and residual of one element of an elasto-plastic object, with its
// integration-point state of the iterate written into the storage. False when a point's
// return did not converge.
bool EPSTF(const EpElementArgs& a);

// The element of geometry 3 (three velocity components per node, six stress components;
// ek 12 x 12, re 12, ndof 3). With keepMatrix false the re-evaluation twin EPSTTS.
bool EPSTFT(const EpElementArgs& a);

// The user-object element (EPSTFU): the kinematics of EPSTF with the stress update left to
// the user elastic-material hook USRMAT at every point.
struct EpUserArgs {
  EpElementArgs base;
  double* state = nullptr;     // the element's row of user state variables (in/out)
  std::int32_t L = 0;          // its length
  double* nodeRows = nullptr;  // the four nodes' rows of real item 25
  std::int32_t L25 = 0;        // their length
  double angle = 0.0;          // orientation of the element in degrees (item 29)
  std::int32_t material = 0, stepNo = 0;
};
bool EPSTFU(const EpUserArgs& a);

}  // namespace kal
