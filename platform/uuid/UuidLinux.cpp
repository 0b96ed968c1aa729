#include "platform/uuid/Uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Qivx::Platform {

bool FillRandomBytes(void* bytes, std::size_t size)
{
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto* out = static_cast<unsigned char*>(bytes);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return done == size;
}

} // namespace Qivx::Platform
