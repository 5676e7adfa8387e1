// Solidification words of the run (block SOLID): the mushy zone between solidus and
// liquidus, the latent heat and the options of the latent-heat methods. The method itself
// (LHMODE) and the specific-heat option (SPHOPT) are kept in MODEPR.
#pragma once
#include <cstdint>
#include <vector>

namespace kal {

struct SolidBlock {
  std::int32_t SLDDIR = 0;  // transformation direction: 1 latent heat >= 0, 2 < 0, 3 both
  std::int32_t NSLCHG = 0;  // solid/liquid change flag of the current iteration
  std::int32_t SLDOPT[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // options 1..10
  std::int32_t SLDELM = 0;                                   // handed to the heat-transfer assembly
  std::int32_t SLFRST = 0;  // first-iteration word of the temperature iteration
  double TLIQ = 0.0;        // liquidus (the larger transformation temperature; 0 not given)
  double TSOL = 0.0;        // solidus (the smaller one)
  double AMZADJ = 0.0;      // adjustment of the mushy-zone limits (substepping)
  double AMZRNG = 4.0;      // width of the mushy zone of a pure material
  double SLDLHT = 0.0;      // latent heat (L x density)
  double SLDLHE = 0.0;      // latent heat of the solid/liquid kinetics in enthalpy mode
  double SLDTLO = 0.0;      // lower bound of the temperature substep
  // The latent-heat direction of the transformation under evaluation (1 or 2), set by
  // the second transformation manager; read by the solid/liquid kinetics and SLZTRN.
  std::int32_t LHTDIR = 0;
  std::int32_t& option(int k) { return SLDOPT[k - 1]; }
  // Per object (set by SOLLIQ): liquidus and solidus, the direction flag (0 none, 1, 2 as
  // SLDDIR, 3 both) and the direction the transformation update found last.
  static constexpr int kMaxObjects = 200;
  double OBJTLQ[kMaxObjects] = {};
  double OBJTSL[kMaxObjects] = {};
  std::int32_t OBJDIR[kMaxObjects] = {};
  std::int32_t OBJDR2[kMaxObjects] = {};
};
inline SolidBlock SOLID;

// Latent heat of phase transformations (block LTNH): the time increment of the latest
// transformation update (written by the transformation managers; 0 = the step's), the
// release time of "KAL_LTNH.DAT" (0 = at once) and the release store, two values per
// element: the latent energy per unit volume not yet released, and the largest share
// released in one call since the store was last emptied. The store is set up on the first
// call of LTNHT in a run (started false).
struct LatentHeatBlock {
  double TRNDT = 0.0;
  double LTNRTM = 0.0;
  bool started = false;
  std::vector<double> LTNSTO;
  // Liquid share of the latent heat of each node of a pure material in the enthalpy method
  // (1 liquid, 0 solid, between: held at the melting point; -1 not yet set). Kept for the
  // run in memory only.
  std::vector<double> NODLIQ;
  double& pending(std::int64_t e) { return LTNSTO[static_cast<std::size_t>(2 * e - 2)]; }
  double& largest(std::int64_t e) { return LTNSTO[static_cast<std::size_t>(2 * e - 1)]; }
};
inline LatentHeatBlock LTNH;

}  // namespace kal
