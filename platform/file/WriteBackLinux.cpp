#include "platform/file/WriteBack.h"

#include <fcntl.h>

namespace Qivx::Platform {

void StartWriteBack(int descriptor, long long offset, long long length)
{
    if (descriptor >= 0 && offset >= 0 && length > 0)
        (void)::sync_file_range(descriptor, offset, length, SYNC_FILE_RANGE_WRITE);
}

} // namespace Qivx::Platform
