#include "platform/memory/FreedMemory.h"

#include "platform/memory/SanitizerAllocator.h"

#if defined(__GLIBC__) && !QIV_SANITIZER_ALLOCATOR
#include <malloc.h>
#endif

namespace Qivx::Platform {

void ReturnFreedMemory()
{
#if defined(__GLIBC__) && !QIV_SANITIZER_ALLOCATOR
    malloc_trim(0);
#endif
}

} // namespace Qivx::Platform
