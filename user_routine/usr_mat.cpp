// User elastic data of the user object type.
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_mat = 1;
#endif

namespace kal {

// The elastic data arrays d1, d2 of an integration point (in and out), the integer sizes
// n3, n4, the caller's values and the time increment dt. The delivered routine changes
// nothing, so the caller's elastic data stay in force.
void USRMAT(double* d1, double* d2, std::int32_t& n3, std::int32_t& n4, void* a5, void* a6,
            void* a7, void* a8, void* a9, void* a10, void* a11, void* a12, void* a13, void* a14,
            void* a15, void* a16, void* a17, void* a18, double& dt, void* a20, void* a21, void* a22,
            void* a23, void* a24, void* a25, void* a26, void* a27, void* a28, void* a29, void* a30,
            void* a31, void* a32) {
  (void)d1, (void)d2, (void)n3, (void)n4, (void)a5, (void)a6, (void)a7, (void)a8, (void)a9,
      (void)a10, (void)a11, (void)a12, (void)a13, (void)a14, (void)a15, (void)a16, (void)a17,
      (void)a18, (void)dt, (void)a20, (void)a21, (void)a22, (void)a23, (void)a24, (void)a25,
      (void)a26, (void)a27, (void)a28, (void)a29, (void)a30, (void)a31, (void)a32;
}

}  // namespace kal
