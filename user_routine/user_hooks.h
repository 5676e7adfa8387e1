// The user-routine hooks: the thirteen fixed places where routines written by the user of
// the engine take part in a run, and the numbered user routines they dispatch to.
//
// Every argument is passed by reference (arrays as the address of their first element).
// Arguments whose meaning the calling routine fixes ("caller values") are passed through
// untyped. A user links their own models by replacing a source of this folder.
#pragma once
#include <cstdint>
#include <cstdlib>

namespace kal {

// --- Dispatch rules ---------------------------------------------------------------

enum class Hook { BCC, CRP, DMG, DSP, MTR, TFK, UPD, WER };

// The numbered routine that hook h calls for routine number num: num (its absolute value
// where the hook takes it) when it names a routine other than 1; otherwise routine 1.
// USRTFK returns 0 for the numbers 3..10, which call nothing.
inline int hookRoutine(Hook h, std::int32_t num) {
  bool absolute = false;
  int last = 10;
  switch (h) {
    case Hook::BCC: last = 2; break;
    case Hook::CRP: last = 5; break;
    case Hook::DMG:
      absolute = true;
      last = 5;
      break;
    case Hook::DSP: absolute = true; break;
    case Hook::MTR: break;
    case Hook::TFK: last = 10; break;
    case Hook::UPD: break;
    case Hook::WER: absolute = true; break;
  }
  const long long v =
      absolute ? std::llabs(static_cast<long long>(num)) : static_cast<long long>(num);
  if (h == Hook::TFK && v >= 3 && v <= 10) return 0;
  return v >= 2 && v <= last ? static_cast<int>(v) : 1;
}

// Whether every hook of this program is the kit's as delivered (no user routine linked in
// place of one of its sources). The delivered routines read nothing of the user channel
// ELMCOM beyond the state-variable carry-over, so packers may then leave out the data only
// user code reads.
bool userKitAsDelivered();

// --- Hooks --------------------------------------------------------------------------

// Boundary or interface value at one point: result (out), eleven caller values (2..13),
// the time argument (14), routine number (15), value domain (16: 1 mechanical, 2 thermal,
// 3 carbon), quantity (17) and a further caller value (18).
void USRBCC(double& result, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
            void* a9, void* a10, void* a11, void* a12, void* a13, void* time, std::int32_t& num,
            std::int32_t& domain, std::int32_t& quantity, void* a18);
// Interface heat-transfer coefficient: arguments 1..18 as USRBCC (result preset by the
// caller with the stored coefficient), plus a caller array (19).
void USRBC2(double& result, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
            void* a9, void* a10, void* a11, void* a12, void* a13, void* time, std::int32_t& num,
            std::int32_t& domain, std::int32_t& quantity, void* a18, void* a19);
// Creep strain rate: routine number, rate (out), d rate / d stress (out), effective stress,
// temperature, a second state value.
void USRCRP(std::int32_t& num, double& rate, double& drate, double& sigma, double& temp,
            double& state2);
// Ductile damage of one element: stresses (4), effective stress, effective strain rate,
// damage (in/out), strain-rate threshold, time increment, routine number.
void USRDMG(double* stress, double& sigma, double& rate, double& damage, double& threshold,
            double& dt, std::int32_t& num);
// User movement of a die-control record: routine number NUM (absolute value taken), time,
// primary-die stroke, velocity (x, y), displacement (x, y), load (x, y), three die-process
// values, speed (out), load (out), time increment (in/out). The numbered routines as
// delivered leave SPEED, LOAD and DT as the caller set them.
void USRDSP(std::int32_t NUM, double TIM, double STROKE, double VX, double VY, double DX, double DY,
            double FX, double FY, double P1, double P2, double P3, double& SPEED, double& LOAD,
            double& DT);
// User flow-stress routine NUM (flow-stress model numbers below 0 or above 15):
// numbers 2 to 10 are empty and leave the outputs unset; every other number runs the
// filled-in user flow-stress routine, which sets SIG, DSDE and DSDR.
void USRMTR(std::int32_t NUM, double& SIG, double& DSDE, double& DSDR, double& EPS, double* RATE,
            double& TEMP);
// Elastic data of an integration point of a user object: the elastic data arrays (1, 2),
// the integer sizes (3, 4), caller values and the time increment (19).
void USRMAT(double* d1, double* d2, std::int32_t& n3, std::int32_t& n4, void* a5, void* a6,
            void* a7, void* a8, void* a9, void* a10, void* a11, void* a12, void* a13, void* a14,
            void* a15, void* a16, void* a17, void* a18, double& dt, void* a20, void* a21, void* a22,
            void* a23, void* a24, void* a25, void* a26, void* a27, void* a28, void* a29, void* a30,
            void* a31, void* a32);
// User mesh hook, once per step and object (the arguments CALMSH passes).
void USRMSH(double* RZ, double* NODBCV, double* URZ, double* NODTMP, double* R59, double* R16,
            double* NODFRC, double* EFSTRS, double* EPSRAT, double* EFEPS, double* RELDEN,
            double* ELMSTS, double* ELMSRC, double* ELMSEP, double* R32, double* R39, double* R40,
            double* R25, double* R27, double* R22, double* R54, double* R26, double* STPA23,
            double* R44, double* R41, double* R42, double* R43, double* R45, double* R46,
            double& TIMNOW, double* DTSTEP, std::int32_t* NODCOD, std::int32_t* I12,
            std::int32_t* ELMCON, std::int32_t* ELMMAT, std::int32_t* BNDNOD, std::int32_t& iobj,
            std::int32_t& nelem, std::int32_t& nnode, std::int32_t& node1, std::int32_t& node2,
            std::int32_t& ibdy3, std::int32_t& ld40, std::int32_t& ld25, std::int32_t& ld41,
            std::int32_t& mode, std::int32_t& iobj74, std::int32_t& ld42, std::int32_t& ld46,
            double* STPA50, double& dpval1, double& obj3, double* R29, std::int32_t* storage,
            double* STPA55, double* STPA56, std::int32_t& STPW57, double* STPA58);
// Porous yield coefficients (in/out, in the order 3/c, R^5/c, sqrt(R^5/c), 1/(3(3 - 3/c))),
// the porous-model value (in/out) and the stored relative density.
void USRPM(double& a, double& b, double& c, double& d, double& e, double& relden);
// Transformation kinetics: routine number, temperature, three state values, a caller value,
// fraction (in), fraction increment (out), incubation sum, new incubation sum (out), time
// increment, incubation flag (out), and four caller values (13..16).
void USRTFK(std::int32_t& num, double& temp, double& s3, double& s4, double& s5, void* a6,
            double& frac, double& dfrac, double& incub, double& incubNew, double& dt,
            std::int32_t& flag, void* a13, void* a14, void* a15, void* a16);
// User state variables of the element or node in ELMCOM.
void USRUPD(std::int32_t& num);
// Die wear at a contact node: routine number, node temperature, partner temperature,
// sliding velocity, contact pressure, two contact-record values, time increment, wear rate
// (in/out) and accumulated wear (in/out).
void USRWER(std::int32_t& num, double& tnode, double& tpart, double& vslide, double& pres,
            double& c6, double& c7, double& dt, double& rate, double& wear);
// Out-of-plane strain rate of plane objects (out).
void USRZRT(double& zrate);

// --- Numbered user routines ------------------------------------------------------------

#define KAL_USRBCC_ARGS                                                                           \
  double &result, void *a2, void *a3, void *a4, void *a5, void *a6, void *a7, void *a8, void *a9, \
      void *a10, void *a11, void *a12, void *a13, void *time, std::int32_t &domain,               \
      std::int32_t &quantity, void *a18
void USRBCC1(KAL_USRBCC_ARGS);
void USRBCC2(KAL_USRBCC_ARGS);

#define KAL_USRCRP_ARGS double &rate, double &drate, double &sigma, double &temp, double &state2
void USRCRP1(KAL_USRCRP_ARGS);
void USRCRP2(KAL_USRCRP_ARGS);
void USRCRP3(KAL_USRCRP_ARGS);
void USRCRP4(KAL_USRCRP_ARGS);
void USRCRP5(KAL_USRCRP_ARGS);

#define KAL_USRDMG_ARGS \
  double *stress, double &sigma, double &rate, double &damage, double &threshold, double &dt
void USRDMG1(KAL_USRDMG_ARGS);
void USRDMG2(KAL_USRDMG_ARGS);
void USRDMG3(KAL_USRDMG_ARGS);
void USRDMG4(KAL_USRDMG_ARGS);
void USRDMG5(KAL_USRDMG_ARGS);

#define KAL_USRDSP_ARGS                                                                     \
  double &time, double &stroke, double &vx, double &vy, double &ux, double &uy, double &fx, \
      double &fy, double &p1, double &p2, double &p3, double &speed, double &load, double &dt
void USRDSP1(KAL_USRDSP_ARGS);
void USRDSP2(KAL_USRDSP_ARGS);
void USRDSP3(KAL_USRDSP_ARGS);
void USRDSP4(KAL_USRDSP_ARGS);
void USRDSP5(KAL_USRDSP_ARGS);
void USRDSP6(KAL_USRDSP_ARGS);
void USRDSP7(KAL_USRDSP_ARGS);
void USRDSP8(KAL_USRDSP_ARGS);
void USRDSP9(KAL_USRDSP_ARGS);
void USRDSP10(KAL_USRDSP_ARGS);

#define KAL_USRMTR_ARGS \
  double &sig, double &dsde, double &dsdr, double &eps, double *rate, double &temp
void USRMTR1(KAL_USRMTR_ARGS);
void USRMTR2(KAL_USRMTR_ARGS);
void USRMTR3(KAL_USRMTR_ARGS);
void USRMTR4(KAL_USRMTR_ARGS);
void USRMTR5(KAL_USRMTR_ARGS);
void USRMTR6(KAL_USRMTR_ARGS);
void USRMTR7(KAL_USRMTR_ARGS);
void USRMTR8(KAL_USRMTR_ARGS);
void USRMTR9(KAL_USRMTR_ARGS);
void USRMTR10(KAL_USRMTR_ARGS);

#define KAL_USRTFK_ARGS                                                                         \
  double &temp, double &s3, double &s4, double &s5, double &frac, double &dfrac, double &incub, \
      double &incubNew, double &dt, std::int32_t &flag, void *a15, void *a16
void USRTFK1(KAL_USRTFK_ARGS);
void USRTFK2(KAL_USRTFK_ARGS);

void USRUPD1();
void USRUPD2();
void USRUPD3();
void USRUPD4();
void USRUPD5();
void USRUPD6();
void USRUPD7();
void USRUPD8();
void USRUPD9();
void USRUPD10();

#define KAL_USRWER_ARGS                                                                           \
  double &tnode, double &tpart, double &vslide, double &pres, double &c6, double &c7, double &dt, \
      double &rate, double &wear
void USRWER1(KAL_USRWER_ARGS);
void USRWER2(KAL_USRWER_ARGS);
void USRWER3(KAL_USRWER_ARGS);
void USRWER4(KAL_USRWER_ARGS);
void USRWER5(KAL_USRWER_ARGS);
void USRWER6(KAL_USRWER_ARGS);
void USRWER7(KAL_USRWER_ARGS);
void USRWER8(KAL_USRWER_ARGS);
void USRWER9(KAL_USRWER_ARGS);
void USRWER10(KAL_USRWER_ARGS);

}  // namespace kal
