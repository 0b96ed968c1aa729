#include "tests/app/AppTestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "tests/support/OwnHome.h"


namespace QivTest {

namespace {

// Before main, so that whatever reads the toolkit's standard locations
// first finds the temporary ones; the system's shared data folders are left
// out of their search too.
[[maybe_unused]] const bool kHomeReady = (unsetenv("XDG_DATA_DIRS"), !OwnHome().empty());

} // namespace

const std::string& TestHome() { return OwnHome(); }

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

std::unique_ptr<QProcess> StartProgram(const std::string& home, const std::string& workingDirectory,
                                       const QStringList& arguments, const ProgramEnvironment& extra)
{
    return StartProgramAt(QIV_PROGRAM_PATH, home, workingDirectory, arguments, extra);
}

std::unique_ptr<QProcess> StartProgramAt(const std::string& program, const std::string& home,
                                         const std::string& workingDirectory, const QStringList& arguments,
                                         const ProgramEnvironment& extra)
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
    for (const auto& [name, value] : extra)
        environment.insert(name, value);
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(QString::fromStdString(workingDirectory));
    process->start(QString::fromStdString(program), arguments);
    return process;
}

ProgramRun FinishProgram(QProcess& process, const std::string& home)
{
    ProgramRun run;
    if (!process.waitForFinished(600000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    run.log = ReadTextFile(home + "/Documents/QIVTONE/QivKestoForge/ApplicationLog.txt");
    return run;
}

ProgramRun RunProgram(const std::string& home, const std::string& workingDirectory, const QStringList& arguments,
                      const ProgramEnvironment& environment)
{
    std::unique_ptr<QProcess> process = StartProgram(home, workingDirectory, arguments, environment);
    return FinishProgram(*process, home);
}

namespace {

// Loads the project with every work unit and hands its root to `look`.
template <class Look>
void WithLoadedProject(const std::string& projectPath, Look look)
{
    using namespace Qivx::Zel2::QivKestoForge::KfCore;
    KfCoreManager core;
    core.Initialize();
    {
        KfProjectReader reader(&core);
        KfOoKestoForgeV2Root* root = reader.LoadProject(projectPath);
        EXPECT_NE(root, nullptr);
        KfWorkUnitUtility units(&core, {}, {});
        units.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root));
        look(root);
    }
    core.ClearAndDeleteRoot();
    core.Shutdown();
}

} // namespace

std::vector<std::string> CueSheetsAfterLoading(const std::string& projectPath, const std::string& folderPath)
{
    using namespace Qivx::Zel2::QivKestoForge::KfCore;
    std::vector<std::string> names;
    WithLoadedProject(projectPath, [&](Qivx::Selka::Selka2Object* root) {
        Qivx::Selka::Selka2Object* folder = Qivx::Selka::FindObjectByPath(root, folderPath);
        for (auto* child = folder ? folder->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
            if (dynamic_cast<KfOoCueSheet*>(child))
                names.push_back(child->GetName());
    });
    return names;
}

std::vector<std::string> WorkUnitsAfterLoading(const std::string& projectPath)
{
    using namespace Qivx::Zel2::QivKestoForge::KfCore;
    std::vector<std::string> names;
    WithLoadedProject(projectPath, [&](Qivx::Selka::Selka2Object* root) {
        for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root))
            names.push_back(unit->GetName());
    });
    return names;
}

} // namespace QivTest
