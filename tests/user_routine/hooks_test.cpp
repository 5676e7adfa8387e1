#include <gtest/gtest.h>

#include <limits>

#include "lib2d/process.h"
#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

namespace kal {
namespace {

TEST(HookDispatch, RoutineNumbers) {
  struct Case {
    Hook hook;
    std::int32_t num;
    int routine;
  };
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const Case cases[] = {
      // USRBCC: with its sign, routines 1 and 2.
      {Hook::BCC, 2, 2},
      {Hook::BCC, 0, 1},
      {Hook::BCC, 1, 1},
      {Hook::BCC, 3, 1},
      {Hook::BCC, -1, 1},
      {Hook::BCC, -2, 1},
      // USRCRP: with its sign, 1..5.
      {Hook::CRP, 5, 5},
      {Hook::CRP, -3, 1},
      {Hook::CRP, 6, 1},
      // USRDMG: absolute value, 1..5.
      {Hook::DMG, -3, 3},
      {Hook::DMG, -5, 5},
      {Hook::DMG, -6, 1},
      {Hook::DMG, kMin, 1},
      // USRDSP: absolute value, 1..10.
      {Hook::DSP, -3, 3},
      {Hook::DSP, 10, 10},
      {Hook::DSP, -11, 1},
      {Hook::DSP, 0, 1},
      // USRMTR: with its sign, 1..10.
      {Hook::MTR, -3, 1},
      {Hook::MTR, 10, 10},
      {Hook::MTR, 16, 1},
      // USRTFK: with its sign; 3..10 call nothing.
      {Hook::TFK, 2, 2},
      {Hook::TFK, 5, 0},
      {Hook::TFK, 10, 0},
      {Hook::TFK, -2, 1},
      {Hook::TFK, 11, 1},
      // USRUPD: as given, 1..10.
      {Hook::UPD, 7, 7},
      {Hook::UPD, -7, 1},
      // USRWER: absolute value, 1..10.
      {Hook::WER, -10, 10},
      {Hook::WER, -1, 1},
      {Hook::WER, 12, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hookRoutine(c.hook, c.num), c.routine) << static_cast<int>(c.hook) << " " << c.num;
}

// The delivered kit is recognised as such: a stale kit_sources.sha256 would leave every
// program filling the whole user channel (slow, never wrong). After a change to a kit
// source, renew the list with `sha256sum usr_*.cpp > kit_sources.sha256` in user_routine/.
TEST(Hooks, TheDeliveredKitIsRecognised) {
  EXPECT_TRUE(userKitAsDelivered()) << "user_routine/kit_sources.sha256 does not match the kit";
}

TEST(Hooks, DeliveredKitLeavesThePresetValues) {
  throwOnEnd();
  double r = 7.0, t = 0.0;
  std::int32_t num = 2, domain = 2, quantity = 1;
  USRBCC(r, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr, &t, num, domain, quantity, nullptr);
  EXPECT_EQ(r, 0.0);
  r = 3.0;
  USRBC2(r, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr, &t, num, domain, quantity, nullptr, nullptr);
  EXPECT_EQ(r, 3.0);  // the stored coefficient stays

  std::int32_t k = 5, flag = 0;
  double temp = 800, s = 0, frac = 0.3, dfrac = -1.0, inc = 0.2, incNew = -1.0, dt = 0.1;
  USRTFK(k, temp, s, s, s, nullptr, frac, dfrac, inc, incNew, dt, flag, nullptr, nullptr, nullptr,
         nullptr);
  EXPECT_EQ(dfrac, -1.0);
  EXPECT_EQ(incNew, -1.0);
  EXPECT_EQ(frac, 0.3);

  double stress[4] = {1, 2, 3, 4}, sig = 100, rate = 1, damage = 0.25, thr = 0.01;
  std::int32_t dmg = -3;
  USRDMG(stress, sig, rate, damage, thr, dt, dmg);
  EXPECT_EQ(damage, 0.25);

  double speed = 0, load = 0, dtmax = 0.5;
  USRDSP(-4, 1.0, 2.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, speed, load, dtmax);
  EXPECT_EQ(speed, 0.0);
  EXPECT_EQ(load, 0.0);
  EXPECT_EQ(dtmax, 0.5);

  double wr = 1e-3, wear = 2e-3, tn = 500, tp = 400, vs = 1, p = 10, c6 = 0, c7 = 0;
  std::int32_t wm = -2;
  USRWER(wm, tn, tp, vs, p, c6, c7, dt, wr, wear);
  EXPECT_EQ(wr, 1e-3);
  EXPECT_EQ(wear, 2e-3);

  double z = 5.0;
  USRZRT(z);
  EXPECT_EQ(z, 0.0);

  double a = 1, b = 2, c = 3, d = 4, e = 5, rho = 0.8;
  USRPM(a, b, c, d, e, rho);
  EXPECT_EQ(a + b + c + d + e, 15.0);

  // The delivered user flow stress returns zeros (reported by the flow-stress routine).
  double y = 9, dyde = 9, dydr = 9, eps = 0.1, edot = 1.0, tk = 900;
  USRMTR1(y, dyde, dydr, eps, &edot, tk);  // (also links the kit's flow-stress source)
  y = dyde = dydr = 9;
  USRMTR(1, y, dyde, dydr, eps, &edot, tk);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(dyde, 0.0);
  EXPECT_EQ(dydr, 0.0);
}

TEST(Hooks, StateVariableUpdateCarriesTheOldValuesOver) {
  ELMCOM = {};
  for (int i = 1; i <= ElmcomBlock::kStateSize; ++i) {
    ELMCOM.SVOELM(i) = i;
    ELMCOM.SVONOD(i) = -i;
  }
  std::int32_t num = 4;
  ELMCOM.IELEM = 12;
  USRUPD(num);  // no request: nothing
  EXPECT_EQ(ELMCOM.SVNELM(1), 0.0);

  ELMCOM.IUPDRQ = 1;
  USRUPD(num);
  for (int i = 1; i <= ElmcomBlock::kStateSize; ++i) ASSERT_EQ(ELMCOM.SVNELM(i), i);
  EXPECT_EQ(ELMCOM.SVNNOD(1), 0.0);  // element mode leaves the nodal arrays alone

  ELMCOM.IELEM = 0;
  ELMCOM.INODE = 3;
  num = -9;
  USRUPD(num);
  EXPECT_EQ(ELMCOM.SVNNOD(ElmcomBlock::kStateSize), -ElmcomBlock::kStateSize);
}

TEST(Hooks, StateVariableUpdateCarriesOnlyTheWordsTheRunStores) {
  // The packers set NSTATE to the state words of the run: the words above stay untouched,
  // in element and in node mode; a count out of range is held to the block.
  struct Case {
    int ielem, inode, nstate, carried;
  };
  for (const Case& c : {Case{5, 0, 3, 3}, Case{0, 7, 2, 2}, Case{5, 0, 0, 0}, Case{5, 0, -4, 0},
                        Case{0, 7, 99999, ElmcomBlock::kStateSize}}) {
    SCOPED_TRACE(c.nstate);
    ELMCOM = {};
    for (int i = 1; i <= ElmcomBlock::kStateSize; ++i) ELMCOM.SVOELM(i) = ELMCOM.SVONOD(i) = i;
    ELMCOM.IUPDRQ = 1, ELMCOM.IELEM = c.ielem, ELMCOM.INODE = c.inode, ELMCOM.NSTATE = c.nstate;
    std::int32_t num = 1;
    USRUPD(num);
    const auto& SVN = c.ielem > 0 ? ELMCOM.SVNELM : ELMCOM.SVNNOD;
    for (int i = 1; i <= ElmcomBlock::kStateSize; ++i)
      ASSERT_EQ(SVN(i), i <= c.carried ? double(i) : 0.0) << i;
  }
}

}  // namespace
}  // namespace kal
