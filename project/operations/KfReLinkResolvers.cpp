#include "project/operations/KfReLinkResolvers.h"

#include "framework/objects/Selka2Text.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

namespace {

// The last path component of the part before the first occurrence of the
// marker; empty when it does not occur.
std::string LastNameBefore(const std::string& path, const std::string& marker)
{
    const std::string::size_type at = path.find(marker);
    return at == std::string::npos ? std::string() : Selka::GetLastPathComponent(path.substr(0, at));
}

} // namespace

bool SetActionTrackTargetByPath(KfProjectReLink& relink, KfOoCueSynthActionTrack* track, Selka2Object* searchRoot,
                                const std::string& searchPath)
{
    if (!track)
        return false;
    Selka2Object* placeholder = track->GetTargetObject();
    auto* found = searchRoot ? CastTo<KfOoBase>(FindByPath(searchRoot, searchPath)) : nullptr;
    if (!found) {
        relink.AddLog(KfLogError, TrQuoted("[ReLink] Not found Target of ActionTrack ", searchPath) +
                                      TrQuoted(" SearchPath:", StoredPathTail(placeholder)));
        return false;
    }
    StoreAndFree(placeholder, found, [track](KfOoBase* target) { track->SetTargetObject(target); });
    return true;
}

std::string WorkUnitNameOfStoredPath(const std::string& path)
{
    const std::string cueSheetFolder = KfOoCueSheetFolder::GetDefaultName();
    const std::string references = KfOoReferenceFolder::GetDefaultName();
    if (path.find("/" + cueSheetFolder + "/") != std::string::npos)
        return GetWorkUnitNameBeforeCueSheetFolder(path);
    if (path.find("/" + references + "/") != std::string::npos)
        return GetWorkUnitNameBeforeReferences(path);
    const std::string last = Selka::GetLastPathComponent(path);
    if (last == cueSheetFolder)
        return GetWorkUnitNameBeforeCueSheetFolder(path + "/");
    if (last == references)
        return GetWorkUnitNameBeforeReferences(path + "/");
    return {};
}

std::string OwnerNameBeforeMaterialRoot(const std::string& path)
{
    const std::string marker = "/MaterialRootFolder/";
    if (path.find(marker) != std::string::npos)
        return LastNameBefore(path, marker);
    return LastNameBefore(path, "/MaterialRootFolder");
}

KfOoBusMap* FindBusMapByStoredName(Selka2Object* base, const std::string& path)
{
    if (!base)
        return nullptr;
    const std::string relative = Selka::JoinPath(base->GetName(), Selka::GetLastPathComponent(path));
    return dynamic_cast<KfOoBusMap*>(FindByPath(base, relative));
}

KfOoCategory* ResolveCategoryReference(KfProjectReLink& relink, const std::string& categoryFolderPath,
                                       const std::map<std::string, KfOoCategory*>& categories,
                                       Selka2Object* referencing, Selka2Object* reference)
{
    if (Classify(reference) != Held::Placeholder)
        return nullptr;
    const std::string key = DropFront(StoredPathTail(reference), categoryFolderPath.size());
    if (auto it = categories.find(key); it != categories.end())
        return it->second;
    relink.AddLog(KfLogError, TrQuoted("[ReLink] Not found Category ", key) + " " +
                                  Quoted(referencing ? referencing->GetPath() : std::string()));
    return nullptr;
}

KfOoTargetConfigBase* ResolveTargetConfigReference(Selka2Object* targetConfigFolder, Selka2Object* root,
                                                   KfProjectReLink& relink, Selka2Object* reference)
{
    if (!IsPlaceholder(reference))
        return dynamic_cast<KfOoTargetConfigBase*>(reference);
    const std::string stored = StoredPathTail(reference);
    KfOoTargetConfigBase* found = nullptr;
    if (targetConfigFolder && root) {
        const std::string key =
            DropFront(targetConfigFolder->GetPath() + "/" + Selka::GetLastPathComponent(reference->GetName()), 1);
        found = dynamic_cast<KfOoTargetConfigBase*>(FindByPath(root, key));
    }
    if (!found) {
        relink.AddLog(KfLogError, TrQuoted("[ReLink] Not found TagetConfig ", stored));
        return nullptr;
    }
    relink.AddLog(KfLogDetail, "[ReLink] Set CurrentTagetConfig " + Quoted(stored));
    Selka::DeleteTree(reference);
    return found;
}

void ResolveDefaultMixerReference(const std::string& dspSettingFolderPath,
                                  const std::unordered_map<std::string, KfOoDspSetting*>& settings,
                                  KfProjectReLink& relink, IKfOoDefaultDspSetting* object)
{
    if (!object)
        return;
    KfOoDspSetting* placeholder = object->GetDefaultMixer();
    if (!IsPlaceholder(placeholder))
        return;
    const std::string key = DropOneSlash(DropFront(placeholder->GetName(), dspSettingFolderPath.size()));
    if (auto it = settings.find(key); it != settings.end()) {
        StoreAndFree(placeholder, it->second, [object](KfOoDspSetting* mixer) { object->SetDefaultMixer(mixer); });
        return;
    }
    relink.AddLog(KfLogError, FillArguments(Tr("[ReLink] Not found Mixer\"%1\" of DefaultMixer. path: %2"),
                                            {key, LocalPathOf(dynamic_cast<Selka2Object*>(object))}));
}

Selka2Object* FindParameterActionTarget(const std::string& marker, Selka2Object* cueSheetFolder, Selka2Object* root,
                                        const std::string& path)
{
    if (marker.empty() || path.find(marker) == std::string::npos)
        return root ? FindByPath(root, path) : nullptr;
    if (!cueSheetFolder)
        return nullptr;
    const std::string relative = Selka::JoinPath(cueSheetFolder->GetName(), RemoveThroughFirst(path, marker));
    return dynamic_cast<KfOoBase*>(FindByPath(cueSheetFolder, relative));
}

KfOoSelectorLabel* ResolveSelectorLabelReference(KfProjectReLink& relink, bool& result,
                                                 const std::string& selectorFolderPath, Selka2Object* reference,
                                                 const std::string& referencingPath)
{
    if (!IsPlaceholder(reference))
        return nullptr;
    const std::string key = DropFront(StoredPathTail(reference), selectorFolderPath.size());
    if (auto it = relink.selectorLabelsByPath.find(key); it != relink.selectorLabelsByPath.end())
        return it->second;
    relink.AddLog(KfLogError, TrQuoted("[ReLink] Not found SelectorLabel ", key) + " " + Quoted(referencingPath));
    result = false;
    return nullptr;
}

bool IsSelectorLabelHolder(Selka2Object* candidate, bool& descend)
{
    if (auto* synth = dynamic_cast<KfOoCueSynth*>(candidate)) {
        const TypeInfo& type = synth->GetTypeInfo();
        if (synth->GetDefaultSelectorLabel() &&
            (type == TypeInfoOf<KfOoCueSynthCue>() || type == TypeInfoOf<KfOoCueSynthSubSynth>()))
            return true;
        return synth->GetSelectorLabel() && type == TypeInfoOf<KfOoCueSynthTrack>();
    }
    if (dynamic_cast<KfOoTaven*>(candidate) || dynamic_cast<KfOoBeatSync*>(candidate))
        descend = false;
    return false;
}

bool IsSelectorLabelCandidate(Selka2Object* candidate)
{
    return dynamic_cast<KfOoCueSynth*>(candidate) || dynamic_cast<KfOoTaven*>(candidate) ||
           dynamic_cast<KfOoBeatSync*>(candidate);
}

SelectorReference ResolveSelectorReference(Selka2Object* root, Selka2Object* reference)
{
    if (!root || !reference)
        return {};
    if (IsPlaceholder(reference)) {
        const std::string path = StoredPathTail(reference);
        return {dynamic_cast<KfOoSelector*>(FindByPath(root, path)), path, true};
    }
    return {dynamic_cast<KfOoSelector*>(reference), reference->GetPath(), false};
}

KfOoBlock* FindChildBlockByName(const Selka2Object* parent, const std::string& name)
{
    for (Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (auto* block = dynamic_cast<KfOoBlock*>(child); block && block->GetName() == name)
            return block;
    return nullptr;
}

bool IsReferenceIntoWorkUnit(const Selka2Object* workUnit, Selka2Object* candidate, bool& descend)
{
    Selka2Object* reference = nullptr;
    if (candidate) {
        const TypeInfo& type = candidate->GetTypeInfo();
        if (type == TypeInfoOf<KfOoCueSynthExternalSynthLink>()) {
            reference = static_cast<KfOoCueSynthExternalSynthLink*>(candidate)->GetLinkCueSheet();
        } else if (type == TypeInfoOf<KfOoCueSynthActionTrack>()) {
            reference = static_cast<KfOoCueSynthActionTrack*>(candidate)->GetTargetObject();
        } else if (type == TypeInfoOf<KfOoStopAction>()) {
            reference = static_cast<KfOoStopAction*>(candidate)->GetStopActionTarget();
            descend = false;
        } else if (type == TypeInfoOf<KfOoActionStart>()) {
            reference = static_cast<KfOoActionStart*>(candidate)->GetStartBlock();
            descend = false;
        } else if (type == TypeInfoOf<KfOoActionNextDestinationBlock>()) {
            reference = static_cast<KfOoActionNextDestinationBlock*>(candidate)->GetTargetBlock();
            descend = false;
        }
    }
    if (reference && !IsPlaceholder(reference) &&
        FindParentObject<KfOoWorkUnit>(reference, true, false) == workUnit &&
        FindParentObject<KfOoWorkUnit>(candidate, true, false) != workUnit)
        return true;
    if (dynamic_cast<KfOoMaterialInfoFile*>(candidate) || dynamic_cast<KfOoReferenceFolder*>(candidate))
        descend = false;
    return false;
}

bool CheckCueLinkParent(KfProjectReLink& relink, const KfOoCueSheet* cueSheet, const Selka2Object* destination)
{
    const KfOoCueSheet* parent = FindParentObject<KfOoCueSheet>(destination, false, false);
    if (parent && parent == cueSheet)
        return true;
    const std::string name = destination ? destination->GetName() : std::string();
    relink.AddLog(KfLogError, parent ? TrQuoted("[ReLink] The parent CueSheet of the CueLink destination is different. ",
                                                name)
                                     : TrQuoted("[ReLink] Not found Link Parent CueSheet. ", name));
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
