#include "core/util/HeapPolicy.h"

#include <malloc.h>

namespace vey {

void settleHeapPolicy()
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A fixed threshold also ends glibc's growing of it after large frees, so the heap does
    // not swing between keeping nothing and keeping everything.
    mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
    // Buffers below this come from the heap and are reused; larger ones are mapped and given
    // back whole, as before.
    mallopt(M_MMAP_THRESHOLD, kHeapTrimThreshold / 4);
#endif
}

} // namespace vey
