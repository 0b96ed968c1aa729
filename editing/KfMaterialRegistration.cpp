#include "editing/KfMaterialRegistration.h"

#include <algorithm>
#include <set>
#include <typeinfo>

#include "editing/KfCreationShared.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectFileSync.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectReLink.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

using Selka::Selka2Object;
using SprockQt::FileUtility;

bool IsWaveformFolder(const Selka2Object* object)
{
    return object && (typeid(*object) == typeid(KfOoWaveformFolder) || typeid(*object) == typeid(KfOoWaveformSubFolder));
}

KfOoWaveformFolder* FindTargetFolder(KfCoreManager* coreManager, Selka2Object* parent)
{
    if (IsWaveformFolder(parent))
        return static_cast<KfOoWaveformFolder*>(parent);
    if (!dynamic_cast<KfOoCueSheet*>(parent))
        return nullptr;
    auto* workUnit = Selka::FindAncestorOf<KfOoWorkUnit>(parent, true, false);
    KfOoMaterialInfoFile* info =
        workUnit ? KfSearchObjectUtility::GetMaterialInfoFileFor(workUnit, coreManager->GetRootObject()) : nullptr;
    return info ? Selka::FindChildOf<KfOoWaveformFolder>(info, true) : nullptr;
}

template <class T>
std::vector<T*> Below(Selka2Object* object)
{
    Selka::NodeList all;
    Selka::CollectChildrenIf(object, all, [](Selka2Object* each) { return dynamic_cast<T*>(each) != nullptr; }, true);
    std::vector<T*> typed;
    for (Selka2Object* each : all)
        typed.push_back(static_cast<T*>(each));
    return typed;
}

// A material is named after its file, so a file whose name (or a folder on
// its way) the name rules refuse cannot become one.
bool HasValidNames(const std::string& destination, const std::string& root)
{
    std::string rest = destination.substr(std::min(destination.size(), root.size() + 1));
    for (std::string::size_type at = 0; at <= rest.size();) {
        const std::string::size_type slash = rest.find('/', at);
        const std::string part = rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (!IsValidFileObjectName(part))
            return false;
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    return true;
}

} // namespace

std::vector<Selka2Object*> RegisterMaterial(KfCoreManager* coreManager, Selka2Object* parent,
                                            const QStringList& files, Core::ComponentBase* sender)
{
    if (!coreManager)
        return {};
    KfOoWaveformFolder* target = FindTargetFolder(coreManager, parent);
    if (!target) {
        coreManager->SendLogs(sender, KfLogError, "[RegisterMaterial] Target Waveform Dir is not found.");
        return {};
    }
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(file.toStdString());
    KfProjectFileSyncManager sync(coreManager);
    KfProjectFileSyncManager::CopyPlan plan = sync.TryAddExternalFilesAndFolders(paths, target);
    const std::string root = KfProjectFileSyncManager::GetWaveformFolderDiskPath(target);
    for (auto entry = plan.begin(); entry != plan.end();) {
        if (HasValidNames(entry->second, root)) {
            ++entry;
            continue;
        }
        coreManager->SendLogs(sender, KfLogError,
                              "[RegisterMaterial] The name cannot be a material name. " + Quoted(entry->first));
        entry = plan.erase(entry);
    }
    std::vector<std::string> conflicts;
    // A file registered where it already lies is no conflict, whichever
    // spelling of its folder names it.
    for (const auto& [source, destination] : plan)
        if (FileUtility::Exists(destination) && !FileUtility::IsSameEntry(source, destination))
            conflicts.push_back(destination);
    if (!conflicts.empty()) {
        coreManager->SendLogs(sender, KfLogError, "Specified file already exists.");
        coreManager->SendLogs(sender, KfLogError, conflicts.front());
        return {};
    }
    // A file the copy did not place is no material: it would name nothing.
    const std::set<std::string> notCopied = sync.AddExternalFileAndFolders(plan);
    std::vector<std::string> destinations;
    for (const auto& [source, destination] : plan)
        if (notCopied.count(destination) == 0)
            destinations.push_back(destination);
    KfProjectGenerator generator(coreManager);
    std::vector<Selka2Object*> result = generator.CreateMaterials(destinations, target, nullptr);
    if (auto* cueSheet = dynamic_cast<KfOoCueSheet*>(parent)) {
        for (const std::string& path : paths) {
            if (FileUtility::IsDirectory(path)) {
                // A registered directory becomes a cue folder of its name, with a cue per material.
                std::string name = path;
                while (name.size() > 1 && name.back() == '/')
                    name.pop_back();
                auto* folder = dynamic_cast<KfOoWaveformSubFolder*>(
                    Selka::FindChildByName(target, FileUtility::GetFileName(name)));
                if (folder)
                    CreateCueFolderFromWaveformFolder(coreManager, cueSheet, folder, sender, {});
                continue;
            }
            auto* waveform =
                dynamic_cast<KfOoWaveform*>(Selka::FindChildByName(target, FileUtility::GetFileName(path)));
            if (waveform)
                generator.CreateCueFromWaveform(cueSheet, waveform);
        }
    }
    return result;
}

std::vector<Selka2Object*> RegisterMaterial(KfCoreManager* coreManager, Selka2Object* parent,
                                            const std::vector<std::string>& files, Core::ComponentBase* sender)
{
    QStringList list;
    for (const std::string& file : files)
        list.push_back(QString::fromStdString(file));
    return RegisterMaterial(coreManager, parent, list, sender);
}

bool RegisterUnregisteredMaterials(const std::vector<Selka2Object*>& objects, KfCoreManager* coreManager)
{
    if (objects.empty() || !coreManager)
        return false;
    KfOoGlobalFolder* global = KfSearchObjectUtility::GetGlobalFolder(coreManager->GetRootObject());
    auto* languageFolder = global ? FindChildObject<KfOoLanguageSettingFolder>(global, false, false) : nullptr;
    const std::vector<KfOoLanguageSetting*> languages =
        languageFolder ? FindChildObjects<KfOoLanguageSetting>(languageFolder, true, true)
                       : std::vector<KfOoLanguageSetting*>();
    std::vector<KfOoWaveformFolder*> scan;
    std::vector<std::string> registered;
    auto take = [&](KfOoWaveformFolder* folder) {
        scan.push_back(folder);
        KfProjectReLink(coreManager).ReLink_FixSrcAbsolutePath(folder);
        MarkLanguageFolders(folder, languages);
        for (KfOoWaveform* waveform : Below<KfOoWaveform>(folder))
            registered.push_back(waveform->GetSrcFileAbsolutePath());
        for (KfOoMIDI* midi : Below<KfOoMIDI>(folder))
            registered.push_back(midi->GetMidiPath());
    };
    for (Selka2Object* object : objects) {
        if (auto* folder = dynamic_cast<KfOoWaveformFolder*>(object))
            take(folder);
        else if (object)
            for (KfOoWaveformSubFolder* folder : Below<KfOoWaveformSubFolder>(object))
                take(folder);
    }
    KfProjectGenerator generator(coreManager);
    for (KfOoWaveformFolder* folder : scan) {
        const std::string directory = KfProjectFileSyncManager::GetWaveformFolderDiskPath(folder);
        if (directory.empty())
            continue;
        std::vector<std::string> files = FileUtility::GetFiles(directory, true);
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&](const std::string& file) {
                                       return std::find(registered.begin(), registered.end(), file) !=
                                              registered.end();
                                   }),
                    files.end());
        if (!files.empty())
            generator.CreateMaterialsFromPaths(files, folder);
    }
    return true;
}

bool CreateSubFoldersFromDirectories(const std::vector<Selka2Object*>& objects, KfCoreManager* coreManager)
{
    std::vector<KfOoWaveformFolder*> folders;
    for (Selka2Object* object : objects)
        if (auto* folder = dynamic_cast<KfOoWaveformFolder*>(object))
            folders.push_back(folder);
    if (folders.empty() || !coreManager)
        return false;
    KfProjectGenerator generator(coreManager);
    for (KfOoWaveformFolder* folder : folders) {
        const std::string directory = KfProjectFileSyncManager::GetWaveformFolderDiskPath(folder);
        if (directory.empty())
            continue;
        std::vector<std::string> below;
        FileUtility::GetDirectories(directory, below, true);
        for (const std::string& sub : below)
            if (sub.compare(0, directory.size() + 1, directory + "/") == 0)
                generator.CreateMaterialFolderPath(folder, sub.substr(directory.size()));
    }
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
