#include "editing/KfMaterialRelinkAcrossWorkUnits.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "build/encode/KfAudioFileUtility.h"
#include "editing/KfMaterialRegistration.h"
#include "editing/KfWaveformReLink.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

using Selka::Selka2Object;
using SprockQt::FileUtility;

constexpr const char* kMaterialRoot = "/MaterialRootFolder";
constexpr int kVersionControlMaterialAdded = 5;

std::string WithoutLeadingSlashes(std::string path)
{
    path.erase(0, path.find_first_not_of('/'));
    return path;
}

bool IsFolder(const Selka2Object* object) { return dynamic_cast<const KfOoWaveformFolder*>(object) != nullptr; }

std::vector<Selka2Object*> AllMaterials(Selka2Object* root)
{
    Selka::NodeList all;
    Selka::CollectChildrenIf(root, all, [](Selka2Object* each) { return dynamic_cast<KfOoMaterial*>(each) != nullptr; },
                             true);
    return all;
}

// The materials the objects point at; a broken link stops the collection.
std::vector<Selka2Object*> ReferencedMaterials(const std::vector<Selka2Object*>& objects, KfCoreManager* coreManager,
                                               bool regionsOnly)
{
    std::vector<Selka2Object*> materials;
    for (Selka2Object* object : objects) {
        Selka2Object* material = nullptr;
        Selka2Object* owner = object;
        if (auto* region = dynamic_cast<KfOoCueSynthWaveform*>(object)) {
            material = region->GetLinkWaveform();
        } else if (regionsOnly) {
            continue;
        } else {
            auto* cue = Selka::FindAncestorOf<KfOoCueSynthCue>(object, true, true);
            if (!cue)
                continue;
            owner = cue;
            material = cue->GetLinkMidi();
        }
        if (!material) {
            coreManager->SendLogs(nullptr, KfLogError,
                                  ArgText("The material referenced in %1 is incorrect. Reload the project or "
                                          "re-create it.",
                                          owner->GetPath()));
            return {};
        }
        materials.push_back(material);
    }
    return materials;
}

std::string MaterialFile(Selka2Object* material)
{
    if (auto* waveform = dynamic_cast<KfOoWaveform*>(material))
        return waveform->GetSrcFileAbsolutePath();
    if (auto* midi = dynamic_cast<KfOoMIDI*>(material))
        return midi->GetMidiPath();
    return std::string();
}

} // namespace

std::vector<MaterialPathPair> FindMaterialsMissingInMaterialInfo(const std::vector<Selka2Object*>& materials,
                                                                 KfOoMaterialInfoFile* source,
                                                                 KfOoMaterialInfoFile* destination)
{
    const std::vector<MaterialPathPair> sourcePairs = MakeRelativeMaterialPaths(materials, source);
    const std::vector<MaterialPathPair> destinationPairs = MakeRelativeMaterialPaths(AllMaterials(destination), destination);
    std::vector<MaterialPathPair> missing;
    for (const MaterialPathPair& pair : sourcePairs) {
        auto samePath = [&](const MaterialPathPair& other) { return other.relativePath == pair.relativePath; };
        // One copy per material, however many objects use it.
        if (std::none_of(destinationPairs.begin(), destinationPairs.end(), samePath) &&
            std::none_of(missing.begin(), missing.end(), samePath))
            missing.push_back(pair);
    }
    return missing;
}

bool ConfirmMaterialCopyWhenOverWorkUnit(KfOoMaterialInfoFile* source, KfOoMaterialInfoFile* destination,
                                         const std::vector<Selka2Object*>& regions, KfCoreManager* coreManager,
                                         Core::ComponentBase* sender, bool areMaterials)
{
    if (source == destination || regions.empty())
        return true;
    if (!coreManager || !destination)
        return false;
    const std::vector<Selka2Object*> materials =
        areMaterials ? regions : ReferencedMaterials(regions, coreManager, true);
    std::vector<MaterialPathPair> missing;
    try {
        missing = FindMaterialsMissingInMaterialInfo(materials, source, destination);
    } catch (const std::runtime_error& error) {
        coreManager->SendLogs(nullptr, KfLogError, error.what());
        return false;
    }
    if (missing.empty())
        return true;
    KfPromptQuestion question;
    question.text = ArgText("Can't find the material file in the work unit (%1) to which it was copied.\n"
                            "Do you want to copy a material file from the source work unit?\n"
                            "Click Yes to continue and Cancel to cancel the copying process.",
                            destination->GetName());
    question.buttons = {"Yes", "Cancel"};
    question.safeButton = 1;
    if (coreManager->GetPrompt().Ask(question).button != 0)
        return false;
    for (const MaterialPathPair& pair : missing) {
        const std::string file = MaterialFile(pair.material);
        if (!FileUtility::Exists(file)) {
            coreManager->SendLogs(sender, KfLogError,
                                  ArgText("Not found Refferd material \"%1\" from \"%2\"", file,
                                          pair.material->GetPath()));
            return false;
        }
    }
    return true;
}

KfOoWaveformFolder* FindExistingWaveformFolder(KfOoMaterialInfoFile* destination, WaveformFolderCache& cache,
                                               const std::string& targetPath)
{
    auto* current = destination ? Selka::FindChildOf<KfOoWaveformFolder>(destination, true) : nullptr;
    if (!current)
        return nullptr;
    std::string currentPath = WithoutLeadingSlashes(current->GetPath());
    const std::string rest = WithoutLeadingSlashes(RemoveThroughFirst(targetPath, currentPath));
    std::stringstream names(rest);
    for (std::string name; std::getline(names, name, '/');) {
        if (name.empty())
            continue;
        const std::string candidate = currentPath + "/" + name;
        KfOoWaveformFolder* next = nullptr;
        if (auto cached = cache.find(candidate); cached != cache.end()) {
            next = cached->second;
        } else {
            for (Selka2Object* child : current->GetChildren())
                if (IsFolder(child) && child->GetName() == name) {
                    next = static_cast<KfOoWaveformFolder*>(child);
                    break;
                }
            if (!next)
                break;
            cache.emplace(candidate, next);
        }
        current = next;
        currentPath = candidate;
    }
    return current;
}

std::vector<KfOoWaveformFolder*> CloneMissingWaveformFolders(const std::string& rest, Selka2Object* material)
{
    std::vector<KfOoWaveformFolder*> chain;
    Selka2Object* parent = material ? material->GetParent() : nullptr;
    if (!parent)
        return chain;
    std::string stop = parent->GetPath();
    if (!rest.empty() && stop.size() >= rest.size() && stop.compare(stop.size() - rest.size(), rest.size(), rest) == 0)
        stop.erase(stop.size() - rest.size());
    while (!stop.empty() && stop.back() == '/')
        stop.pop_back();
    for (Selka2Object* folder = parent; IsFolder(folder) && folder->GetPath() != stop; folder = folder->GetParent())
        chain.push_back(static_cast<KfOoWaveformFolder*>(Selka::CloneTree(folder, false)));
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        Selka::AppendChild(chain[i + 1], chain[i]);
    return chain;
}

bool CopyMaterialsWhenOverWorkUnit(KfOoMaterialInfoFile* source, KfOoMaterialInfoFile* destination,
                                   const std::vector<Selka2Object*>& objects, KfOoWorkUnit* sourceWorkUnit,
                                   KfOoWorkUnit* destinationWorkUnit, KfCoreManager* coreManager, bool areMaterials)
{
    if (source == destination || objects.empty())
        return true;
    if (!coreManager || !destination)
        return false;
    const std::vector<Selka2Object*> materials =
        areMaterials ? objects : ReferencedMaterials(objects, coreManager, false);
    std::vector<MaterialPathPair> missing;
    try {
        missing = FindMaterialsMissingInMaterialInfo(materials, source, destination);
    } catch (const std::runtime_error& error) {
        coreManager->SendLogs(nullptr, KfLogError, error.what());
        return false;
    }
    if (missing.empty())
        return true;
    const std::string destinationRoot = WithoutLeadingSlashes(destination->GetPath());
    const std::string sourceDirectory = GetWorkUnitMaterialDirectory(
        coreManager, sourceWorkUnit, sourceWorkUnit && sourceWorkUnit->GetUsedMaterialFlag());
    const std::string destinationDirectory = GetWorkUnitMaterialDirectory(
        coreManager, destinationWorkUnit, destinationWorkUnit && destinationWorkUnit->GetUsedMaterialFlag());
    WaveformFolderCache cache;
    std::vector<std::string> copyLogs;
    std::vector<KfOoWaveform*> newWaveforms;
    bool added = false;
    for (const MaterialPathPair& pair : missing) {
        const std::string remainder = RemoveThroughFirst(pair.relativePath, kMaterialRoot);
        const std::string target = destinationDirectory + remainder;
        std::stringstream log;
        bool copied = false;
        if (!remainder.empty()) {
            FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(target));
            copied = FileUtility::Copy(sourceDirectory + remainder, target, FileUtility::Cancel, log);
            copyLogs.push_back(log.str());
        }
        // A material without its file would point at nothing; a file that
        // stood at the copy's place and kept it is the material's only when
        // it holds the same bytes.
        if (remainder.empty() || !FileUtility::Exists(target) ||
            (!copied && !FileUtility::IsSameFileContent(sourceDirectory + remainder, target))) {
            coreManager->SendLogs(nullptr, KfLogError,
                                  ArgText("Unable to copy %1. Please copy manually.", pair.relativePath));
            continue;
        }
        Selka2Object* clone = Selka::CloneTree(pair.material, true);
        if (typeid(*clone) == typeid(KfOoWaveform)) {
            auto* waveform = static_cast<KfOoWaveform*>(clone);
            waveform->SetSrcFileAbsolutePath(target);
            coreManager->SuspendNotifyEvent();
            coreManager->SuspendUndo();
            KfAudioFileUtility::AnalyzeAudio_Run(waveform, coreManager);
            coreManager->ResumeUndo();
            coreManager->ResumeNotifyEvent();
        } else if (typeid(*clone) == typeid(KfOoMIDI)) {
            static_cast<KfOoMIDI*>(clone)->SetMidiPath(target);
        }
        std::string folderPath = pair.material->GetParent()->GetPath();
        if (const auto at = folderPath.find("MaterialRootFolder"); at != std::string::npos)
            folderPath.erase(0, at);
        folderPath = destinationRoot + "/" + folderPath;
        KfOoWaveformFolder* folder = nullptr;
        if (auto cached = cache.find(folderPath); cached != cache.end()) {
            folder = cached->second;
        } else if (auto* found = dynamic_cast<KfOoWaveformFolder*>(
                       Selka::FindObjectByPath(coreManager->GetRootObject(), folderPath))) {
            folder = found;
            cache.emplace(folderPath, folder);
        }
        Selka2Object* addition = clone;
        if (!folder) {
            folder = FindExistingWaveformFolder(destination, cache, folderPath);
            std::string rest = folderPath;
            const std::string deepestPath = folder ? WithoutLeadingSlashes(folder->GetPath()) : std::string();
            if (folder && rest.compare(0, deepestPath.size(), deepestPath) == 0)
                rest = WithoutLeadingSlashes(rest.substr(deepestPath.size()));
            std::vector<KfOoWaveformFolder*> chain =
                folder ? CloneMissingWaveformFolders(rest, pair.material) : std::vector<KfOoWaveformFolder*>{};
            if (chain.empty()) {
                Selka::DeleteTree(clone);
                continue;
            }
            std::string directory = folder->GetSrcFileAbsolutePath();
            for (auto outer = chain.rbegin(); outer != chain.rend(); ++outer) {
                directory += "/" + (*outer)->GetName();
                (*outer)->SetSrcFileAbsolutePath(directory);
            }
            Selka::AppendChild(chain.front(), clone);
            addition = chain.back();
        }
        // Ids are unique per project: the copy must not share its source's.
        if (auto* base = dynamic_cast<KfOoBase*>(addition))
            RenewUniqIds(base, true);
        coreManager->AddObject(folder, addition, nullptr);
        added = true;
        if (typeid(*clone) == typeid(KfOoWaveform))
            newWaveforms.push_back(static_cast<KfOoWaveform*>(clone));
    }
    if (added) {
        for (KfOoWaveform* waveform : newWaveforms) {
            KfVersionControlEventArgs event(kVersionControlMaterialAdded, waveform);
            coreManager->Notify(nullptr, &event);
        }
        if (auto* file = dynamic_cast<IKfOoFileInfo*>(destination))
            file->SetIsEdited(true);
    }
    for (const std::string& log : copyLogs)
        coreManager->SendLogs(nullptr, KfLogInfo, log);
    return true;
}

bool ReLinkKeyGroupMaterialsWhenOverWorkUnit(KfOoMaterialInfoFile* source, KfOoMaterialInfoFile* destination,
                                             const std::vector<Selka2Object*>& keyGroups,
                                             KfOoSoundProgramBank* sourceBank, KfOoSoundProgramBank* destinationBank,
                                             KfCoreManager* coreManager)
{
    if (source == destination || keyGroups.empty())
        return true;
    if (!coreManager || !destination)
        return false;
    std::vector<Selka2Object*> materials;
    for (Selka2Object* object : keyGroups)
        if (auto* keyGroup = dynamic_cast<KfOoSoundProgramKeyGroup*>(object); keyGroup && keyGroup->GetRefWaveform())
            materials.push_back(keyGroup->GetRefWaveform());
    std::vector<MaterialPathPair> missing;
    try {
        missing = FindMaterialsMissingInMaterialInfo(materials, source, destination);
    } catch (const std::runtime_error& error) {
        coreManager->SendLogs(nullptr, KfLogError, error.what());
        return false;
    }
    const std::string sourceDirectory = GetSoundInstrumentMaterialDirectory(coreManager, sourceBank);
    const std::string destinationDirectory = GetSoundInstrumentMaterialDirectory(coreManager, destinationBank);
    std::vector<std::pair<Selka2Object*, std::string>> copied;
    std::vector<std::string> copyLogs;
    for (const MaterialPathPair& pair : missing) {
        std::string program;
        for (Selka2Object* object : keyGroups) {
            auto* keyGroup = dynamic_cast<KfOoSoundProgramKeyGroup*>(object);
            if (keyGroup && keyGroup->GetRefWaveform() == pair.material) {
                if (auto* owner = Selka::FindAncestorOf<KfOoSoundProgram>(keyGroup, true, false))
                    program = "/" + owner->GetName();
                break;
            }
        }
        const std::string remainder = RemoveThroughFirst(pair.relativePath, kMaterialRoot);
        if (remainder.empty() || sourceDirectory.empty() || destinationDirectory.empty()) {
            coreManager->SendLogs(nullptr, KfLogError,
                                  ArgText("Unable to copy %1. Please copy manually.", pair.relativePath));
            continue;
        }
        // A directory of its own for each copy, so that no file of another
        // program is replaced.
        const std::string planned = FileUtility::GetDirectoryPath(destinationDirectory + program + remainder);
        std::string candidate = planned;
        for (int n = 1; FileUtility::Exists(candidate); ++n)
            candidate = FileUtility::GetDirectoryPath(planned) + "/" +
                        FileUtility::GetFileNameWithoutExtension(planned) + "_" + std::to_string(n);
        FileUtility::CreateDirectories(candidate);
        const std::string target = candidate + "/" + FileUtility::GetFileName(remainder);
        std::stringstream log;
        FileUtility::Copy(sourceDirectory + remainder, target, FileUtility::Cancel, log);
        copyLogs.push_back(log.str());
        copied.emplace_back(pair.material, target);
    }
    if (auto* root = Selka::FindChildOf<KfOoWaveformFolder>(destination, true))
        RegisterUnregisteredMaterials({root}, coreManager);
    Selka::NodeList waveforms;
    Selka::CollectChildrenIf(destination, waveforms,
                             [](Selka2Object* each) { return dynamic_cast<KfOoWaveform*>(each) != nullptr; }, true);
    std::vector<Core::UpdateObjectData> changes;
    std::vector<MaterialMessage> messages;
    for (Selka2Object* object : keyGroups) {
        auto* keyGroup = dynamic_cast<KfOoSoundProgramKeyGroup*>(object);
        if (!keyGroup)
            continue;
        for (const auto& [material, path] : copied) {
            if (material != keyGroup->GetRefWaveform())
                continue;
            for (Selka2Object* each : waveforms) {
                auto* waveform = static_cast<KfOoWaveform*>(each);
                if (waveform->GetSrcFileAbsolutePath() == path) {
                    MakeMaterialLinkChanges(keyGroup, waveform, waveform->GetPath(), changes, messages);
                    break;
                }
            }
        }
    }
    if (!changes.empty()) {
        coreManager->BeginUpdate("ReLinkMaterialWhenOverWorkUnit");
        for (const Core::UpdateObjectData& change : changes)
            coreManager->SetFieldValue(change, nullptr);
        coreManager->EndUpdate();
    }
    for (const std::string& log : copyLogs)
        coreManager->SendLogs(nullptr, KfLogInfo, log);
    for (const MaterialMessage& message : messages)
        coreManager->SendLogs(nullptr, message.level, message.text);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
