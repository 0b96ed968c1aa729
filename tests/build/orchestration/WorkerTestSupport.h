#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QDateTime>
#include <QTemporaryDir>

#include "build/orchestration/KfMakeKestoFile.h"
#include "project/KfModelIncludes.h"
#include "tests/project/ProjectTestSupport.h"

// A small project tree held by a core manager, for the build worker: the
// project file lies in "<top>/proj", the build root is "<top>/out", one PC
// target, and a cue sheet folder with "Voice" directly in it and "Deep" in
// its sub folders "S/A".
namespace QivBuildTest {

class WorkerProject {
public:
    WorkerProject();

    // Adds what the project generator gives every project (the global
    // folder's default content, the project's material information), so
    // that the build's relink finds every folder it expects; the material
    // information file.
    Qivx::Zel2::QivKestoForge::KfCore::KfOoMaterialInfoFile* Complete();
    // The temporary folder's path followed by the text.
    std::string Path(const std::string& rest) const { return top + rest; }
    Qivx::Zel2::QivKestoForge::KfCore::KfOoLanguageSetting* AddLanguage(const std::string& name,
                                                                         const std::string& folder,
                                                                         const std::string& prefix,
                                                                         const std::string& suffix);
    // Every file below the temporary folder, relative to it, sorted.
    std::vector<std::string> FilesOnDisk() const;

    QTemporaryDir folder;
    std::string top;
    QivTest::ProjectTestContext context;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* root = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoProjectV2* project = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoUserSettings* settings = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoGlobalFolder* global = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoLanguageSettingFolder* languages = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSheetFolder* cueSheets = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSheetSubFolder* subFolder = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSheet* voice = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoCueSheet* deep = nullptr;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoTargetConfigPc* target = nullptr;
};

// A copy of the sample project in the folder, loaded into the context's
// core manager with every work unit; null, with the problems in the
// context, when it does not load.
Qivx::Zel2::QivKestoForge::KfCore::KfOoKestoForgeV2Root* LoadSampleProject(QivTest::ProjectTestContext& context,
                                                                           const QTemporaryDir& folder);

// Sets the file's modification time to one long past, so that a rewrite shows.
void SetOldTime(const std::string& path);
QDateTime ModifiedAt(const std::string& path);

// Every text the worker reported at the level, in order.
std::vector<std::string> TextsOfLevel(const Qivx::Zel2::QivKestoForge::KfBuildMessageList& list,
                                      Qivx::Zel2::QivKestoForge::KfCore::LogType level);

} // namespace QivBuildTest
