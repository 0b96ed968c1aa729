// Repair of the derived paths of material folders, waveforms and MIDI
// materials once the material root is known or folders moved.

#include <future>

#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;
using namespace ReLink;

namespace {

std::vector<Selka2Object*> SubFoldersBelow(Selka2Object* folder)
{
    std::vector<Selka2Object*> found;
    for (KfOoWaveformSubFolder* subFolder : FindBelow<KfOoWaveformSubFolder>(folder, true))
        found.push_back(subFolder);
    return found;
}

// The sub-folders between the material root and the object, from the top:
// a moved object's new parents may not have their paths yet.
void FixSubFoldersAbove(Selka2Object* object)
{
    std::vector<KfOoWaveformSubFolder*> chain;
    for (Selka2Object* node = object ? object->GetParent() : nullptr; node; node = node->GetParent()) {
        auto* subFolder = dynamic_cast<KfOoWaveformSubFolder*>(node);
        if (!subFolder)
            break;
        chain.push_back(subFolder);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (auto* parent = dynamic_cast<KfOoWaveformFolder*>((*it)->GetParent()))
            (*it)->SetSrcFileAbsolutePath(parent->GetSrcFileAbsolutePath() + "/" + (*it)->GetName());
}

// Each MIDI material at or below the object gets its folder's path and its name.
void FixMidiPathsBelow(Selka2Object* top, bool includeTop)
{
    std::vector<KfOoMIDI*> materials;
    if (auto* self = dynamic_cast<KfOoMIDI*>(top); self && includeTop)
        materials.push_back(self);
    // A material file holds thousands of waveforms: the cast is asked once
    // per class, not of each.
    for (KfOoMIDI* material : FindBelow<KfOoMIDI>(top, true))
        materials.push_back(material);
    for (KfOoMIDI* material : materials)
        if (auto* folder = FindParentObject<KfOoWaveformFolder>(material, true, false))
            material->SetMidiPath(folder->GetSrcFileAbsolutePath() + "/" + material->GetName());
}

} // namespace

bool KfProjectReLink::ReLinkMaterialInfoOfWorkUnit(KfOoWorkUnit* workUnit)
{
    if (!workUnit || !workUnit->GetUsedMaterialFlag())
        return true;
    if (workUnit->GetWorkUnitAbsolutePath().empty()) {
        AddLog(KfLogError, Tr("[ReLink] Unkown AbsolutePath of WorkUnit.") + Quoted(workUnit->GetPath()));
        return false;
    }
    KfOoMaterialInfoFile* file = KfSearchObjectUtility::GetWorkUnitMaterialInfoFile(workUnit);
    if (!file) {
        AddLog(KfLogError, TrQuoted("[ReLink] Not found MaterialInfo ", workUnit->GetPath()));
        return false;
    }
    const std::string root = file->GetMaterialRootPath().empty()
                                 ? std::string()
                                 : FileUtility::ResolveRelativePath(
                                       FileUtility::GetDirectoryPath(workUnit->GetWorkUnitAbsolutePath()),
                                       file->GetMaterialRootPath());
    if (!root.empty() && !(file == materialPathsCurrent_ && file->GetMaterialRootAbsolutePath() == root))
        ReLink_FixMaterialInfoAbsolutePath(file, root);
    return true;
}

void KfProjectReLink::ReLink_FixMaterialInfoAbsolutePath(KfOoMaterialInfoFile* file, const std::string& rootPath)
{
    if (!file)
        return;
    file->SetMaterialRootAbsolutePath(rootPath);
    auto* rootFolder = FindChildObject<KfOoWaveformFolder>(file, true, false);
    if (rootFolder) {
        rootFolder->SetSrcFileAbsolutePath(rootPath);
        auto collect = std::async(ParallelLaunch(),
                                  [rootFolder] { return FindBelow<KfOoWaveform>(rootFolder, true); });
        std::vector<Selka2Object*> subFolders = SubFoldersBelow(rootFolder);
        waveforms = collect.get();
        waveformSubFolders = std::move(subFolders);
        ReLink_FixSubFolderAbsolutePaths();
        ReLink_FixWaveformPaths(rootFolder);
    }
    ReLink_FixMidiPaths(file);
    auto* languageFolder = GlobalChild<KfOoLanguageSettingFolder>(*this);
    MarkLanguageFolders(rootFolder, FindBelow<KfOoLanguageSetting>(languageFolder, true));
}

bool KfProjectReLink::ReLink_FixSubFolderAbsolutePaths()
{
    for (Selka2Object* entry : waveformSubFolders) {
        auto* subFolder = dynamic_cast<KfOoWaveformFolder*>(entry);
        auto* parent = subFolder ? dynamic_cast<KfOoWaveformFolder*>(subFolder->GetParent()) : nullptr;
        if (parent)
            subFolder->SetSrcFileAbsolutePath(parent->GetSrcFileAbsolutePath() + "/" + subFolder->GetName());
    }
    return true;
}

bool KfProjectReLink::ReLink_FixWaveformPaths(KfOoWaveformFolder* rootFolder)
{
    if (!rootFolder)
        return true;
    const std::string root = rootFolder->GetSrcFileAbsolutePath();
    // The root folder is of its own class, so a waveform's sub-folder lies
    // between it and the root folder, unless one holds the root folder.
    const bool subFolderAbove = FindParentObject<KfOoWaveformSubFolder>(rootFolder, false, false) != nullptr;
    const TypeInfo& subFolderType = StaticTypeInfoOf<KfOoWaveformSubFolder>();
    for (KfOoWaveform* waveform : waveforms) {
        if (!waveform)
            continue;
        KfOoWaveformSubFolder* subFolder = nullptr;
        if (subFolderAbove) {
            subFolder = FindParentObject<KfOoWaveformSubFolder>(waveform, false, false);
        } else {
            for (Selka2Object* above = waveform->GetParent(); above && above != rootFolder; above = above->GetParent())
                if (above->GetTypeInfo() == subFolderType) {
                    subFolder = static_cast<KfOoWaveformSubFolder*>(above);
                    break;
                }
        }
        std::string path = (subFolder ? subFolder->GetSrcFileAbsolutePath() : root) + "/" + waveform->GetName();
        waveform->SetSrcFilePath(DropFront(path, root.size()));
        waveform->SetSrcFileAbsolutePath(std::move(path));
    }
    return true;
}

bool KfProjectReLink::ReLink_FixMidiPaths(KfOoMaterialInfoFile* file)
{
    FixMidiPathsBelow(file, false);
    return true;
}

bool KfProjectReLink::ReLink_FixSrcAbsolutePath(Object* object)
{
    if (!object)
        return true;
    // A root folder that no load has placed yet lies where its file says.
    auto* rootFolder = FindParentObject<KfOoWaveformFolder>(object, false, true);
    auto* file = rootFolder ? dynamic_cast<KfOoMaterialInfoFile*>(rootFolder->GetParent()) : nullptr;
    if (file && rootFolder->GetSrcFileAbsolutePath().empty())
        rootFolder->SetSrcFileAbsolutePath(file->GetMaterialRootAbsolutePath());
    FixSubFoldersAbove(object);
    const TypeInfo& type = object->GetTypeInfo();
    if (type == TypeInfoOf<KfOoWaveformFolder>() || type == TypeInfoOf<KfOoWaveformSubFolder>()) {
        auto collect = std::async(ParallelLaunch(),
                                  [object] { return FindBelow<KfOoWaveform>(object, true); });
        std::vector<Selka2Object*> subFolders;
        if (type == TypeInfoOf<KfOoWaveformSubFolder>())
            subFolders.push_back(object);
        for (Selka2Object* below : SubFoldersBelow(object))
            subFolders.push_back(below);
        waveformSubFolders = std::move(subFolders);
        ReLink_FixSubFolderAbsolutePaths();
        for (KfOoWaveform* waveform : collect.get())
            waveforms.push_back(waveform);
    } else if (type == TypeInfoOf<KfOoWaveform>()) {
        waveforms.push_back(static_cast<KfOoWaveform*>(object));
    }
    // MIDI materials move and are renamed like waveforms: their paths follow.
    FixMidiPathsBelow(object, true);
    ReLink_FixWaveformPaths(rootFolder);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
