#include "platform/file/ReplacingFile.h"

#include "platform/file/TestFaultSlot.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace Qivx::Platform {

namespace {

TestFaultSlot<WriteFaultForTests> gFault;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Names beside the path that no other writer of this process or another
// one picks at the same time.
std::string NextTemporaryName(const std::string& path)
{
    static std::atomic<unsigned long long> counter{0};
    return path + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

std::string DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// Putting a file in place of a large one makes the rename wait while the
// system releases the old file's blocks: tens of milliseconds for tens of
// megabytes where the disk is told of every freed block, most of it waiting
// on the disk. A descriptor held on the old file across the rename moves
// that release to the descriptor's close, which a thread of its own makes
// once the new file is in place. An ended process closes what is left.
constexpr long long kReleasedAsideBytes = 1 << 20;
constexpr std::size_t kMostReleasesWaiting = 64;

class OldFileReleaser {
public:
    void Release(int descriptor)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (waiting_.size() < kMostReleasesWaiting && Start()) {
                waiting_.push_back(descriptor);
                wake_.notify_one();
                return;
            }
        }
        ::close(descriptor);
    }

private:
    // Under the lock.
    bool Start()
    {
        if (started_)
            return true;
        try {
            std::thread([this] { Run(); }).detach();
            started_ = true;
        } catch (const std::system_error&) {
            // No thread to spare: the caller closes it.
        }
        return started_;
    }

    void Run()
    {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return !waiting_.empty(); });
            const int descriptor = waiting_.front();
            waiting_.pop_front();
            guard.unlock();
            ::close(descriptor);
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<int> waiting_;
    bool started_ = false;
};

// Never destroyed: its thread may still wait on it while the process ends.
OldFileReleaser& Releaser()
{
    static OldFileReleaser* releaser = new OldFileReleaser();
    return *releaser;
}

} // namespace

std::string SystemErrorText(int error) { return std::generic_category().message(error); }

void SetWriteFaultForTests(const WriteFaultForTests& fault) { gFault.Set(fault); }

void ClearWriteFaultForTests() { gFault.Clear(); }

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {}

ReplacingFile::~ReplacingFile() { Cancel(); }

bool ReplacingFile::Fail(int error) { return Fail(SystemErrorText(error)); }

bool ReplacingFile::Fail(const std::string& text)
{
    if (error_.empty())
        error_ = text;
    return false;
}

bool ReplacingFile::Open()
{
    if (descriptor_ >= 0 || old_ >= 0 || Failed())
        return Fail("the file is open already");
    if (keepIdentical_) {
        struct stat existing {};
        if (::stat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
            old_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (old_ >= 0)
            return true;
    }
    return Start();
}

bool ReplacingFile::Start()
{
    const std::string folder = FolderOf(path_);
    // A nameless file vanishes with the process however it ends; it gets a
    // name only when it is complete.
    descriptor_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor_ >= 0 && ::access(DescriptorPath(descriptor_).c_str(), F_OK) != 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    nameless_ = descriptor_ >= 0;
    while (descriptor_ < 0) {
        temporary_ = NextTemporaryName(path_);
        descriptor_ = ::open(temporary_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (descriptor_ < 0 && errno != EEXIST && errno != EINTR) {
            temporary_.clear();
            return Fail(errno);
        }
    }
    struct stat existing {};
    if (::stat(path_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        (void)::fchmod(descriptor_, existing.st_mode & 07777);
        replacedSize_ = static_cast<long long>(existing.st_size);
    }
    return true;
}

void ReplacingFile::ForgetOld()
{
    if (old_ >= 0)
        ::close(old_);
    old_ = -1;
}

bool ReplacingFile::Matches(const char* data, std::size_t size)
{
    char bytes[16384];
    long long at = matched_;
    while (size > 0) {
        const std::size_t step = std::min(size, sizeof bytes);
        const ssize_t got = ::pread(old_, bytes, step, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != static_cast<ssize_t>(step) || std::memcmp(bytes, data, step) != 0)
            return false;
        data += step;
        size -= step;
        at += static_cast<long long>(step);
    }
    return true;
}

bool ReplacingFile::Diverge()
{
    const int old = old_;
    old_ = -1;
    bool ok = Start();
    char bytes[16384];
    for (long long at = 0; ok && at < matched_;) {
        const std::size_t step = static_cast<std::size_t>(std::min<long long>(matched_ - at, sizeof bytes));
        const ssize_t got = ::pread(old, bytes, step, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            ok = Fail(got < 0 ? errno : EIO);
        else
            ok = Put(bytes, static_cast<std::size_t>(got));
        at += got > 0 ? got : 0;
    }
    ::close(old);
    return ok;
}

bool ReplacingFile::Write(const char* data, std::size_t size)
{
    if ((descriptor_ < 0 && old_ < 0) || Failed())
        return Fail("the file is not open");
    if (old_ >= 0) {
        if (Matches(data, size)) {
            matched_ += static_cast<long long>(size);
            return true;
        }
        if (!Diverge())
            return false;
    }
    return Put(data, size);
}

bool ReplacingFile::Put(const char* data, std::size_t size)
{
    std::optional<int> injected;
    if (const auto fault = gFault.For(path_); fault && !fault->atSync) {
        const long long room = fault->afterBytes > written_ ? fault->afterBytes - written_ : 0;
        if (static_cast<long long>(size) > room) {
            size = static_cast<std::size_t>(room);
            injected = fault->error;
        }
    }
    while (size > 0) {
        const ssize_t done = ::write(descriptor_, data, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return Fail(errno);
        }
        // A write that took nothing would take nothing again.
        if (done == 0)
            return Fail(ENOSPC);
        data += done;
        size -= static_cast<std::size_t>(done);
        written_ += done;
    }
    return injected ? Fail(*injected) : true;
}

bool ReplacingFile::Name()
{
    const std::string self = DescriptorPath(descriptor_);
    for (;;) {
        temporary_ = NextTemporaryName(path_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST && errno != EINTR) {
            const int error = errno;
            temporary_.clear();
            return Fail(error);
        }
    }
}

bool ReplacingFile::Commit()
{
    if ((descriptor_ < 0 && old_ < 0) || Failed()) {
        Fail("the file is not open");
        Cancel();
        return false;
    }
    if (old_ >= 0) {
        // Nothing beyond the bytes that matched: the file already is the output.
        struct stat old {};
        if (::fstat(old_, &old) == 0 && static_cast<long long>(old.st_size) == matched_) {
            ForgetOld();
            return true;
        }
        if (!Diverge()) {
            Cancel();
            return false;
        }
    }
    bool ok = true;
    if (const auto fault = gFault.For(path_); fault && fault->atSync)
        ok = Fail(fault->error);
    while (ok && ::fdatasync(descriptor_) != 0) {
        if (errno != EINTR)
            ok = Fail(errno);
    }
    if (ok && nameless_)
        ok = Name();
    // Some file systems report a failed write only when the file is closed.
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0 && errno != EINTR && ok)
        ok = Fail(errno);
    const int replaced =
        ok && replacedSize_ >= kReleasedAsideBytes ? ::open(path_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (ok && ::rename(temporary_.c_str(), path_.c_str()) != 0)
        ok = Fail(errno);
    if (replaced >= 0) {
        if (ok)
            Releaser().Release(replaced);
        else
            ::close(replaced);
    }
    if (!ok) {
        Cancel();
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingFile::Cancel()
{
    ForgetOld();
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

} // namespace Qivx::Platform
