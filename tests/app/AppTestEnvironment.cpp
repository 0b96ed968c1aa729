#include "tests/app/AppTestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QProcess>
#include <QProcessEnvironment>


namespace QivTest {

namespace {

// Set before main, so that the toolkit's standard locations, read once, are
// the temporary ones.
struct TemporaryHome {
    TemporaryHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qiv-app-tests-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
        unsetenv("XDG_DATA_DIRS");
    }
    ~TemporaryHome()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

TemporaryHome& Home()
{
    static TemporaryHome home;
    return home;
}

[[maybe_unused]] const bool kHomeReady = !Home().path.empty();

} // namespace

const std::string& TestHome() { return Home().path; }

std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void ClearTestHome()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(TestHome(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

ProgramRun RunProgram(const std::string& home, const std::string& workingDirectory, const QStringList& arguments)
{
    const QString homePath = QString::fromStdString(home);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("HOME"), homePath);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), homePath + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath + QStringLiteral("/config"));
    for (const char* name : {"LSAN_OPTIONS", "UBSAN_OPTIONS", "ASAN_OPTIONS", "USER", "LOGNAME"}) {
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QLatin1String(name), qEnvironmentVariable(name));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(workingDirectory));
    process.start(QStringLiteral(QIV_PROGRAM_PATH), arguments);
    ProgramRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    run.log = ReadTextFile(home + "/Documents/QIVTONE/QivKestoForge/ApplicationLog.txt");
    return run;
}

} // namespace QivTest
