// The boundary-value hooks of an engine built with a user friction routine (as a user of the
// engine links their own usr_bcc): routine 1 answers the interface friction coefficient
// (mechanical domain 1, quantity 2) with a shear factor of 0.5 when it receives a contact
// point it can read (two slave node numbers, the element, NDOF 2, the nodal coordinates and
// the time), and with 5.0 otherwise; every other value is 0 as in the kit. Its interface
// heat-transfer routine doubles the stored coefficient when it receives a contact point it can
// read, and keeps it otherwise.
#include <cstdint>

#include "user_routine/user_hooks.h"

namespace kal {

void USRBCC(double& result, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
            void* a9, void* a10, void* a11, void* a12, void* a13, void* time, std::int32_t& num,
            std::int32_t& domain, std::int32_t& quantity, void* a18) {
  if (hookRoutine(Hook::BCC, num) == 2) {
    USRBCC2(result, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, time, domain, quantity,
            a18);
    return;
  }
  USRBCC1(result, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, time, domain, quantity, a18);
}

void USRBCC1(KAL_USRBCC_ARGS) {
  (void)a4, (void)a5, (void)a7, (void)a8, (void)a9, (void)a10, (void)a11, (void)a13;
  result = 0.0;
  if (domain != 1 || quantity != 2) return;
  const std::int32_t n1 = *static_cast<std::int32_t*>(a2), n2 = *static_cast<std::int32_t*>(a3);
  const std::int32_t element = *static_cast<std::int32_t*>(a12);
  const std::int32_t ndof = *static_cast<std::int32_t*>(a18);
  const bool readable = n1 >= 1 && n2 >= 1 && element >= 1 && ndof == 2 && a6 != nullptr &&
                        *static_cast<double*>(time) >= 0.0;
  result = readable ? 0.5 : 5.0;
}

void USRBCC2(KAL_USRBCC_ARGS) {
  (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9, (void)a10,
      (void)a11, (void)a12, (void)a13, (void)time, (void)domain, (void)quantity, (void)a18;
  result = 0.0;
}

void USRBC2(double& result, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
            void* a9, void* a10, void* a11, void* a12, void* a13, void* time, std::int32_t& num,
            std::int32_t& domain, std::int32_t& quantity, void* a18, void* a19) {
  (void)a4, (void)a5, (void)a7, (void)a8, (void)a9, (void)a10, (void)a11, (void)a13, (void)num;
  if (domain != 2 || quantity != 2) return;
  const std::int32_t n1 = *static_cast<std::int32_t*>(a2), n2 = *static_cast<std::int32_t*>(a3);
  const std::int32_t element = *static_cast<std::int32_t*>(a12);
  const std::int32_t ndof = *static_cast<std::int32_t*>(a18);
  const bool readable = n1 >= 1 && n2 >= 1 && element >= 1 && ndof == 2 && a6 != nullptr &&
                        a19 != nullptr && *static_cast<double*>(time) >= 0.0;
  if (readable) result *= 2.0;
}

}  // namespace kal
