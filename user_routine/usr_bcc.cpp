// User boundary values: the dispatcher USRBCC with its two numbered routines, and the
// interface heat-transfer coefficient USRBC2.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_bcc = 1;
#endif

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

// User boundary routine 1: the value of quantity `quantity` of domain `domain` (1 mechanical,
// 2 thermal, 3 carbon) at the point the caller describes. The callers do not preset the
// result; the delivered routine returns 0.
void USRBCC1(KAL_USRBCC_ARGS) {
  (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9, (void)a10,
      (void)a11, (void)a12, (void)a13, (void)time, (void)domain, (void)quantity, (void)a18;
  result = 0.0;
}

// User boundary routine 2: a value of zero.
void USRBCC2(KAL_USRBCC_ARGS) {
  (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9, (void)a10,
      (void)a11, (void)a12, (void)a13, (void)time, (void)domain, (void)quantity, (void)a18;
  result = 0.0;
}

// Interface heat-transfer coefficient. The caller presets the result with the coefficient
// of the pair record; the delivered routine keeps it.
void USRBC2(double& result, void* a2, void* a3, void* a4, void* a5, void* a6, void* a7, void* a8,
            void* a9, void* a10, void* a11, void* a12, void* a13, void* time, std::int32_t& num,
            std::int32_t& domain, std::int32_t& quantity, void* a18, void* a19) {
  (void)result, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9,
      (void)a10, (void)a11, (void)a12, (void)a13, (void)time, (void)num, (void)domain,
      (void)quantity, (void)a18, (void)a19;
}

}  // namespace kal
