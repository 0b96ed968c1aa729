#include "platform/file/AppendFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Qivx::Platform {

bool AppendToFile(const std::string& path, const char* data, std::size_t size, bool fresh)
{
    constexpr int kAppend = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    if (fresh)
        ::unlink(path.c_str());
    int descriptor = ::open(path.c_str(), fresh ? kAppend | O_EXCL : kAppend, 0666);
    // Another writer made the file in between: this one still starts it.
    if (descriptor < 0 && fresh && errno == EEXIST)
        descriptor = ::open(path.c_str(), kAppend | O_TRUNC, 0666);
    if (descriptor < 0)
        return false;
    bool written = true;
    while (size > 0) {
        const ssize_t done = ::write(descriptor, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            written = false;
            break;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return ::close(descriptor) == 0 && written;
}

} // namespace Qivx::Platform
