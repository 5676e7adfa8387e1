// Calls of the user boundary routine USRBCC.
#include "fem2d/boundary/user_boundary.h"

#include "user_routine/user_hooks.h"

namespace kal {

// The three selectors are passed as local copies, so a write to them by USRBCC does not reach the
// caller. The result starts at 0.0 and keeps that value when the routine assigns none.
double userBoundaryValue(const UserBoundaryPoint& p, std::int32_t routine, std::int32_t domain,
                         std::int32_t quantity) {
  void* const* v = p.values;
  std::int32_t num = routine, dom = domain, qty = quantity;
  double value = 0.0;
  USRBCC(value, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], p.time,
         num, dom, qty, p.extra);
  return value;
}

double userEdgeValue(const UserEdge& e, std::int32_t routine, std::int32_t domain,
                     std::int32_t quantity) {
  // The routine may write through its arguments: it gets copies.
  UserEdge c = e;
  double time[1] = {e.time};
  UserBoundaryPoint p;
  // These pointers lead into the local copy c and the local time array, so they are valid only
  // until this function returns. All twelve slots get filled.
  p.values[0] = &c.nodes[0], p.values[1] = &c.nodes[1], p.values[2] = &c.element;
  p.values[3] = &c.work, p.values[4] = &c.status;
  for (int k = 0; k < 4; ++k) p.values[5 + k] = &c.xy[k];
  p.values[9] = c.bcv, p.values[10] = c.T0, p.values[11] = c.T1;
  p.time = time;
  p.extra = &c.ndof;
  return userBoundaryValue(p, routine, domain, quantity);
}

}  // namespace kal
