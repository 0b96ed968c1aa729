#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Shared by the fuzz targets: start-up as the application does it, a private
// scratch folder per process, and seed writing for targets whose inputs are
// not plain files.
namespace QivFuzz {

// Qt application object, the user of the sample project and every class
// registration; once per process.
void Initialize(int* argc, char*** argv);

// A file path in this process's own scratch folder.
std::string ScratchPath(const std::string& name);
void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size);
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

// The repository's top folder, for the sample project and the fixtures.
std::string SourceFolder();

// When QIV_FUZZ_SEEDS names a folder, the target writes its seed inputs
// there and the process ends; empty otherwise.
std::string SeedFolder();
void WriteSeed(const std::string& folder, const std::string& bytes);

// Every file below the folder, as paths relative to it, sorted.
std::vector<std::string> ListFiles(const std::string& folder);

} // namespace QivFuzz

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoKestoForgeV2Root;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace QivFuzz {

// The sample project's files, relative path to bytes, read once.
const std::vector<std::pair<std::string, std::string>>& SampleProjectFiles();
// Writes the sample project into an emptied folder, with the file at
// `replaced` (a relative path; none when empty) holding `bytes` instead;
// the project file path.
std::string WriteProjectFolder(const std::string& folder, const std::string& replaced, const std::string& bytes);

// A core manager for the process, whose log lines go nowhere.
Qivx::Zel2::QivKestoForge::KfCore::KfCoreManager& Core();
// Loads the project and includes every work unit; null when it failed.
Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* LoadProject(const std::string& projectPath);
// Frees the loaded project, as closing it does.
void CloseProject();

} // namespace QivFuzz
