#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <QFileInfo>

#include "project/KfModelIncludes.h"
#include "project/KfProjectReader.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "registry/KfInitializeMeta.h"

namespace QivFuzz {

namespace {

QTemporaryDir* scratch = nullptr;
Qivx::Zel2::QivKestoForge::KfCore::KfCoreManager* core = nullptr;

// As the application ends: the project, then the registries, so that the
// leak check at exit sees only real leaks.
void Shutdown()
{
    CloseProject();
    delete core;
    core = nullptr;
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::ShutdownMeta();
    Qivx::ClearClassTypeInfos();
    Qivx::ClearEnumTypeInfos();
    Qivx::Selka::ClearObjectCreators();
    delete scratch;
}

} // namespace

void Initialize(int* argc, char*** argv)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The sample project holds the settings of this user.
    qputenv("USER", "sample");
    qputenv("LOGNAME", "sample");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives as long as the process: translators and codecs need it.
    new QCoreApplication(*argc, *argv);
    scratch = new QTemporaryDir(QDir::tempPath() + "/qiv-fuzz-XXXXXX");
    if (!scratch->isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder in %s\n", qPrintable(QDir::tempPath()));
        std::abort();
    }
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::InitializeMeta();
    std::atexit(Shutdown);
}

std::string ScratchPath(const std::string& name) { return scratch->filePath(QString::fromStdString(name)).toStdString(); }

void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    WriteBytes(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string SourceFolder() { return QIV_SOURCE_DIR; }

std::string SeedFolder()
{
    const char* folder = std::getenv("QIV_FUZZ_SEEDS");
    return folder ? folder : "";
}

void WriteSeed(const std::string& folder, const std::string& bytes)
{
    QDir().mkpath(QString::fromStdString(folder));
    const std::size_t hash = std::hash<std::string>()(bytes);
    char name[32];
    std::snprintf(name, sizeof name, "seed-%016zx", hash);
    WriteBytes(folder + "/" + name, bytes);
}

std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> files;
    const QDir top(QString::fromStdString(folder));
    QDirIterator it(top.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.push_back(top.relativeFilePath(it.next()).toStdString());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace QivFuzz

namespace QivFuzz {

using namespace Qivx::Zel2::QivKestoForge::KfCore;

const std::vector<std::pair<std::string, std::string>>& SampleProjectFiles()
{
    static const auto files = [] {
        std::vector<std::pair<std::string, std::string>> read;
        const std::string top = SourceFolder() + "/examples/SampleGame";
        for (const std::string& file : ListFiles(top))
            read.emplace_back(file, ReadBytes(top + "/" + file));
        return read;
    }();
    return files;
}

std::string WriteProjectFolder(const std::string& folder, const std::string& replaced, const std::string& bytes)
{
    QDir top(QString::fromStdString(folder));
    top.removeRecursively();
    for (const auto& [file, content] : SampleProjectFiles()) {
        const QString path = top.filePath(QString::fromStdString(file));
        QDir().mkpath(QFileInfo(path).path());
        WriteBytes(path.toStdString(), file == replaced ? bytes : content);
    }
    return folder + "/SampleGame.ksfgproject";
}

KfCoreManager& Core()
{
    if (!core) {
        core = new KfCoreManager();
        core->Initialize();
        core->SetLogSink([](int, const std::string&) {});
    }
    return *core;
}

KfOoKestoForgeV2Root* LoadProject(const std::string& projectPath)
{
    KfProjectReader reader(&Core());
    KfOoKestoForgeV2Root* root = reader.LoadProject(projectPath);
    if (root) {
        KfWorkUnitUtility units(&Core(), {}, {});
        units.IncludeAllWorkUnits(KfSearchObjectUtility::FindWorkUnitFolderChild(root));
    }
    return root;
}

void CloseProject()
{
    if (!core || !core->GetRootObject())
        return;
    Core().ClearUndoHistory(false, false);
    Core().ClearAndDeleteRoot();
    Core().GetFileMarks().Clear();
}

} // namespace QivFuzz
