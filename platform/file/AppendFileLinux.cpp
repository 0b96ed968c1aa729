#include "platform/file/AppendFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file/ReplacingFile.h"

namespace Qivx::Platform {

namespace {

bool Refuse(std::string* why, const std::string& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool AppendToFile(const std::string& path, const char* data, std::size_t size, bool fresh, std::string* why)
{
    // Without a link followed or a pipe waited for.
    constexpr int kAppend = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (fresh)
        ::unlink(path.c_str());
    int descriptor = ::open(path.c_str(), fresh ? kAppend | O_EXCL : kAppend, 0666);
    // Another writer made the file in between: this one still starts it.
    if (descriptor < 0 && fresh && errno == EEXIST)
        descriptor = ::open(path.c_str(), kAppend | O_TRUNC, 0666);
    if (descriptor < 0) {
        if (errno == ELOOP)
            return Refuse(why, "it is a symbolic link, which is never written through");
        return Refuse(why, SystemErrorText(errno));
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        return Refuse(why, "it is not a regular file");
    }
    bool written = true;
    int failure = 0;
    while (size > 0) {
        const ssize_t done = ::write(descriptor, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            failure = done < 0 ? errno : ENOSPC;
            written = false;
            break;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    if (::close(descriptor) != 0 && written) {
        failure = errno;
        written = false;
    }
    return written || Refuse(why, SystemErrorText(failure));
}

} // namespace Qivx::Platform
