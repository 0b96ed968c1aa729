#pragma once

#include <string>
#include <vector>

#include "project/KfProjectSave.h"

class QWidget;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoWorkUnit;
class KfOoWorkUnitFile;

// The editing side's whole-project operations: creating, loading and saving
// a project, saving one work unit or material information, and asking which
// read-only files may be written over. It holds no state. Without a window
// (this program) progress goes to the console; given a parent window outside
// command-line mode, reading, creating and writing run behind the core
// manager's prompt's progress dialog. Questions always go to the prompt.
class ProjectUtility {
public:
    static bool CreateProject(const std::string& path, KfCoreManager* coreManager, Core::ComponentBase* sender,
                              QWidget* parentWindow);
    // `message` gets the version verdict and the conversion notes; empty for
    // a clean load. False leaves no project open.
    static bool LoadProject(const std::string& path, KfCoreManager* coreManager, Core::ComponentBase* sender,
                            std::string& message, QWidget* parentWindow = nullptr);
    static bool SaveProject(KfCoreManager* coreManager, Core::ComponentBase* sender, QWidget* parentWindow);
    // The work unit's file and, when it keeps one, its own material
    // information. Nothing is written when the files cannot be collected or
    // the read-only question is declined.
    static bool SaveWorkUnit(KfOoWorkUnit* workUnit, KfCoreManager* coreManager, Core::ComponentBase* sender,
                             QWidget* parentWindow);
    // The material information that the work unit uses.
    static bool SaveMaterialInfoFile(KfOoWorkUnit* workUnit, KfCoreManager* coreManager,
                                     Core::ComponentBase* sender, QWidget* parentWindow);
    // Asks which of the listed files that are read-only may be written over;
    // the others leave the list. False when the question was cancelled (the
    // list is then unchanged).
    static bool ConfirmReadOnlyFiles(SaveList& list, KfCoreManager* coreManager);
    // The running custom plug-ins' parameters into their objects, without
    // undo, so that a save writes what plays.
    static void RefreshCustomPluginParameters(KfCoreManager* coreManager);

    // The console progress line of the whole-project save for `count` of
    // `total` files, after a carriage return.
    static std::string FormatSaveProgress(int count, int total);
};

namespace Utils {

// Puts work units into editing, each where its file record stood.
std::vector<KfOoWorkUnit*> IncludeWorkUnit(KfCoreManager* coreManager, std::vector<KfOoWorkUnitFile*> files,
                                           Core::ComponentBase* sender, QWidget* parentWindow);
// Takes work units out of editing; the file records that replaced them.
std::vector<KfOoWorkUnitFile*> ExcludeWorkUnit(KfCoreManager* coreManager, std::vector<KfOoWorkUnit*> workUnits,
                                               Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
