// User mesh hook.
#include "user_routine/user_blocks.h"
#include "user_routine/user_hooks.h"

// Marks this source as the kit's own (userKitAsDelivered, user_routine/kit.cpp). The build
// compiles the mark only while the file is byte for byte the delivered one
// (kit_sources.sha256): once routines of your own go in, the element and node packers
// fill the whole user channel again.
#ifdef KAL_KIT_SOURCE_AS_DELIVERED
extern "C" const char kal_kit_usr_msh = 1;
#endif

namespace kal {

// Called by CALMSH once per step and object with the object's slices of the step arrays;
// MSHDAT holds the object's ranges and die words. The delivered routine changes nothing.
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
            double* STPA55, double* STPA56, std::int32_t& STPW57, double* STPA58) {
  (void)RZ, (void)NODBCV, (void)URZ, (void)NODTMP, (void)R59, (void)R16, (void)NODFRC, (void)EFSTRS,
      (void)EPSRAT, (void)EFEPS, (void)RELDEN, (void)ELMSTS, (void)ELMSRC, (void)ELMSEP, (void)R32,
      (void)R39, (void)R40, (void)R25, (void)R27, (void)R22, (void)R54, (void)R26, (void)STPA23,
      (void)R44, (void)R41, (void)R42, (void)R43, (void)R45, (void)R46, (void)TIMNOW, (void)DTSTEP,
      (void)NODCOD, (void)I12, (void)ELMCON, (void)ELMMAT, (void)BNDNOD, (void)iobj, (void)nelem,
      (void)nnode, (void)node1, (void)node2, (void)ibdy3, (void)ld40, (void)ld25, (void)ld41,
      (void)mode, (void)iobj74, (void)ld42, (void)ld46, (void)STPA50, (void)dpval1, (void)obj3,
      (void)R29, (void)storage, (void)STPA55, (void)STPA56, (void)STPW57, (void)STPA58;
}

}  // namespace kal
