#include "tests/support/DamagedFiles.h"

#include "tests/support/Patience.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace QivTest {

const std::vector<DamageKind>& AllDamageKinds()
{
    static const std::vector<DamageKind> kinds {
        DamageKind::Folder, DamageKind::DanglingLink, DamageKind::LinkToDevice, DamageKind::Fifo,
        DamageKind::Empty,  DamageKind::Truncated,    DamageKind::RandomBytes,  DamageKind::NoPermission};
    return kinds;
}

const char* DamageName(DamageKind kind)
{
    switch (kind) {
    case DamageKind::Folder: return "folder";
    case DamageKind::DanglingLink: return "dangling link";
    case DamageKind::LinkToDevice: return "link to /dev/zero";
    case DamageKind::Fifo: return "FIFO";
    case DamageKind::Empty: return "empty";
    case DamageKind::Truncated: return "truncated";
    case DamageKind::RandomBytes: return "random bytes";
    case DamageKind::NoPermission: return "no permission";
    }
    return "?";
}

bool MakeDamaged(const std::string& path, DamageKind kind, const std::string& good)
{
    namespace fs = std::filesystem;
    if (kind == DamageKind::NoPermission && ::geteuid() == 0)
        return false;
    std::error_code ignored;
    fs::remove_all(path, ignored);
    auto write = [&path](const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
        return true;
    };
    switch (kind) {
    case DamageKind::Folder: return fs::create_directory(path, ignored);
    case DamageKind::DanglingLink: fs::create_symlink(path + ".gone", path, ignored); return !ignored;
    case DamageKind::LinkToDevice: fs::create_symlink("/dev/zero", path, ignored); return !ignored;
    case DamageKind::Fifo: return ::mkfifo(path.c_str(), 0644) == 0;
    case DamageKind::Empty: return write("");
    case DamageKind::Truncated: return write(good.substr(0, good.size() / 2));
    case DamageKind::RandomBytes: {
        std::mt19937 engine(static_cast<unsigned>(good.size()));
        std::string bytes(good.size() > 64 ? good.size() : 4096, '\0');
        for (char& c : bytes)
            c = static_cast<char>(engine());
        return write(bytes);
    }
    case DamageKind::NoPermission: write(good); return ::chmod(path.c_str(), 0) == 0;
    }
    return false;
}

void RunWithinPatience(const std::function<void()>& work, const std::string& what)
{
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(kPatience) != std::future_status::ready) {
        std::fprintf(stderr, "hung: %s\n", what.c_str());
        std::_Exit(3);
    }
    runner.join();
    done.get();
}

} // namespace QivTest
