#pragma once

#include <map>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "project/core/KfCoreComponent.h"
#include "tests/project/ProjectTestSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoKestoForgeV2Root;
class KfOoWorkUnit;
}

namespace QivTest {

// What a file on disk looks like: its digest and modification time.
struct FileState {
    std::string digest;
    long long modified = 0;
    bool operator==(const FileState&) const = default;
};
// Every file below the folder by its path relative to the folder, leaving
// out the folders whose relative path starts with `skip`.
std::map<std::string, FileState> SnapshotFiles(const std::string& folder, const std::string& skip);
// The relative paths whose state differs (added, removed or changed).
std::vector<std::string> ChangedFiles(const std::map<std::string, FileState>& before,
                                      const std::map<std::string, FileState>& after);

// A copy of the sample project, loaded with all its work units included.
class LoadedSampleProject {
public:
    LoadedSampleProject();
    Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* Root() const { return root_; }
    const std::string& ProjectPath() const { return projectPath_; }
    const std::string& Directory() const { return directory_; }
    ProjectTestContext& Context() { return context_; }
    Qivx::Selka::Selka2Object* At(const std::string& path) const;
    // The first object of that name below the root, depth first.
    Qivx::Selka::Selka2Object* Named(const std::string& name) const;
    // The included work unit of that name.
    Qivx::Zel2::QivKestoForge::KfCore::KfOoWorkUnit* WorkUnit(const std::string& name) const;

private:
    QTemporaryDir folder_;
    ProjectTestContext context_;
    std::string projectPath_;
    std::string directory_;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* root_ = nullptr;
};

// Records the common events' codes and payloads.
class CommonEventRecorder : public Qivx::Zel2::QivKestoForge::KfCore::KfCoreComponent {
public:
    const Qivx::TypeInfo& GetTypeInfo() const override;
    std::string GetName() const override { return "CommonEventRecorder"; }
    void SetName(const std::string&) override {}
    void OnCommonEvent(Qivx::Core::ComponentBase* sender,
                       Qivx::Zel2::QivKestoForge::KfCore::KfCommonEventArgs* event) override;
    std::vector<std::pair<int, Qivx::Selka::Selka2Object*>> events;
};

} // namespace QivTest
