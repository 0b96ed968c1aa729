#include "tests/support/OwnHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace QivTest {

namespace {

namespace fs = std::filesystem;

// Names the folder to the test programs that a test starts.
constexpr const char* kInherited = "QIV_TEST_OWN_FOLDER";

struct Folder {
    Folder()
    {
        const char* inherited = std::getenv(kInherited);
        std::error_code error;
        if (inherited != nullptr && fs::is_directory(fs::path(inherited) / "home", error)) {
            root = inherited;
        } else {
            std::string pattern = (fs::temp_directory_path(error) / "qiv-test-home-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                std::fprintf(stderr, "cannot make a home folder for the tests from %s\n", pattern.c_str());
                std::abort();
            }
            root = pattern;
            owner = getpid();
        }
        home = (fs::path(root) / "home").string();
        const std::string runtime = (fs::path(root) / "runtime").string();
        fs::create_directories(home, error);
        // Qt takes a runtime folder only when it is the user's alone.
        ::mkdir(runtime.c_str(), 0700);
        setenv(kInherited, root.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~Folder()
    {
        // A forked child that exits (a death test) leaves its parent's
        // folder alone.
        if (owner != getpid())
            return;
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string root;
    std::string home;
    pid_t owner = 0;
};

const Folder& TheFolder()
{
    static const Folder folder;
    return folder;
}

} // namespace

const std::string& OwnHome() { return TheFolder().home; }

std::string OwnFolder(const std::string& name)
{
    const fs::path folder = fs::path(TheFolder().root) / name;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return folder.string();
}

} // namespace QivTest
