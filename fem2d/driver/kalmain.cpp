#include "fem2d/driver/kalmain.h"

#include "fem2d/driver/simtop.h"
#include "lib2d/process.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kal {

namespace {

void setFloatingPointModes() {
#if defined(__x86_64__) || defined(__i386__)
#if !defined(__i386__)
  // x87: precision control to 53 bits. The 32-bit build does its arithmetic in SSE2 and
  // uses the x87 unit only inside the C math library, whose i386 routines are written for
  // the unit's full precision: left there, they round as the 64-bit library does, so both
  // programs store the same numbers.
  unsigned short cw = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  cw = static_cast<unsigned short>((cw & 0xFCFF) | 0x0200);
  __asm__ __volatile__("fldcw %0" : : "m"(cw));
#endif
  // SSE: flush-to-zero (bit 15) and denormals-are-zero (bit 6) off.
  unsigned int csr = _mm_getcsr();
  csr &= ~((1u << 15) | (1u << 6));
  _mm_setcsr(csr);
#endif
}

// Memory the run frees stays with the process for its next use. The large arrays of a step
// (the system storage of the solvers, their factors and work space) are freed and taken
// again at every increment; mapped afresh each time, every page of them would be faulted
// in and cleared by the kernel again, which costs more than the solve on large meshes.
void keepFreedMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_MAX, 0);                 // large blocks from the heap, not new mappings
  mallopt(M_TRIM_THRESHOLD, 0x7fffffff);  // and the heap not given back while it runs
#endif
}

}  // namespace

int KALMAIN() {
  setFloatingPointModes();
  keepFreedMemory();
  SIMTOP();
  endProcess(0);
}

}  // namespace kal
