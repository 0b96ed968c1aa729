// Relink of the waveforms that regions and sound-program key groups name,
// by material key.

#include <future>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/KfObjectTreeSearch.h"
#include "project/KfMaterialMoves.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/KfSearchObjectUtility.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

namespace {

// Resolves one waveform reference by its material key; a missing key is
// reported with the referring object's local path.
template <class Store>
bool ReLinkWaveformReference(KfProjectReLink& relink, const std::unordered_map<std::string, KfOoWaveform*>& byKey,
                             KfOoWaveform* reference, const Selka2Object* referring, Store&& store)
{
    if (!IsPlaceholder(reference))
        return true;
    // Every region of a unit asks: the key is made in a buffer kept by the
    // thread rather than in a new string each time.
    thread_local std::string key;
    const std::string& name = reference->GetName();
    const std::string::size_type at = name.find(KfOoWaveformFolder::GetDefaultName());
    key.assign(name, at == std::string::npos ? 0 : at);
    if (at != std::string::npos && relink.FollowsMovedMaterials())
        key = relink.FollowMovedMaterials(key);
    if (auto it = byKey.find(key); it != byKey.end() && it->second) {
        StoreAndFree(reference, it->second, store);
        return true;
    }
    relink.AddLog(KfLogError, FillArguments(Tr("[ReLink] Not found Refferd material \"%1\" from \"%2\""),
                                            {key, LocalPathOf(referring)}));
    return false;
}

} // namespace

std::unordered_map<std::string, KfOoWaveform*>
ReLink::CollectWaveformsByMaterialPath(const std::vector<KfOoWaveform*>& waveforms)
{
    std::unordered_map<std::string, KfOoWaveform*> byKey;
    for (KfOoWaveform* waveform : waveforms)
        if (waveform)
            byKey.emplace(MaterialKeyOf(waveform->GetPath()), waveform);
    return byKey;
}

std::string ReLink::MaterialKeyOf(const std::string& path) { return MaterialKeyOfPath(path); }

bool KfProjectReLink::ReLinkWaveformLink()
{
    bool result = true;
    for (KfOoCueSynthWaveform* region : cueSynthWaveforms)
        if (region)
            result = ReLinkWaveformReference(*this, waveformsByPath, region->GetLinkWaveform(), region,
                                             [region](KfOoWaveform* waveform) { region->SetLinkWaveform(waveform); }) &&
                     result;
    return result;
}

bool KfProjectReLink::ReLinkSoundProgramBank()
{
    auto* folder = Selka::FindChildOf<KfOoSoundInstrumentFolder>(GetRootObject());
    if (!folder)
        return true;
    bool result = true;
    for (KfOoSoundProgramBank* bank : FindBelow<KfOoSoundProgramBank>(folder, true)) {
        // A bank's materials are in the information file named after it.
        KfOoMaterialInfoFile* file = KfSearchObjectUtility::GetSoundInstrumentMaterialInfo(bank);
        if (!file)
            continue;
        auto* rootFolder = FindChildObject<KfOoWaveformFolder>(file, true, true);
        waveformSubFolders.clear();
        waveforms.clear();
        waveformsByPath.clear();
        if (rootFolder)
            ReLink_FixSrcAbsolutePath(rootFolder);
        waveformsByPath = std::async(std::launch::async, CollectWaveformsByMaterialPath, std::cref(waveforms)).get();
        for (KfOoSoundProgramKeyGroup* group : FindBelow<KfOoSoundProgramKeyGroup>(bank, true))
            result = ReLinkWaveformReference(*this, waveformsByPath, group->GetRefWaveform(), group,
                                             [group](KfOoWaveform* waveform) { group->SetRefWaveform(waveform); }) &&
                     result;
    }
    ReLinkCategory(folder);
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
