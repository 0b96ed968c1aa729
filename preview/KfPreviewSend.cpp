#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/utilities/FileUtility.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewObjects.h"
#include "preview/KfPreviewTexts.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"

// Registering the built binaries on the previewer: the KCF first, then a
// cue sheet's KCB with its stream wave banks and, when asked, the cue sheets
// its links and actions reach.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr std::int32_t kFailed = 9;
constexpr std::int32_t kNothingToSend = 4;
constexpr std::int32_t kNoKcf = 3;
constexpr int kMaxRelatedDepth = 8;

using KcbRef = std::shared_ptr<KfPreviewKcbInfo>;


bool Usable(const Selka::Selka2Object* object)
{
    const std::string& name = object->GetName();
    return !name.empty() && name.front() != '/';
}


bool IsLinkOrAction(const Selka::Selka2Object* object)
{
    return dynamic_cast<const KfOoCueSynthExternalSynthLink*>(object) != nullptr ||
           dynamic_cast<const KfOoCueSynthLink*>(object) != nullptr ||
           dynamic_cast<const KfOoCueSynthActionTrack*>(object) != nullptr ||
           dynamic_cast<const KfOoParameterAction*>(object) != nullptr ||
           dynamic_cast<const KfOoStopAction*>(object) != nullptr;
}

void CollectDescendants(Selka::Selka2Object* object, const std::function<bool(Selka::Selka2Object*)>& wanted,
                        std::vector<Selka::Selka2Object*>& out)
{
    for (Selka::Selka2Object* child = object->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (wanted(child))
            out.push_back(child);
        CollectDescendants(child, wanted, out);
    }
}

void AddEntry(std::vector<KfPreviewRelatedCueSheet>& entries, KfOoCueSheet* cueSheet, Selka::Selka2Object* cue)
{
    for (KfPreviewRelatedCueSheet& entry : entries)
        if (entry.cueSheet == cueSheet) {
            if (cue != nullptr)
                entry.cues.push_back(cue);
            return;
        }
    KfPreviewRelatedCueSheet entry;
    entry.cueSheet = cueSheet;
    if (cue != nullptr)
        entry.cues.push_back(cue);
    entries.push_back(std::move(entry));
}


// Walks one link or action and what lies below what it reaches.
void CollectRelatedCueSheetsOf(Selka::Selka2Object* object, int depth, int linkType,
                               std::vector<KfPreviewRelatedCueSheet>& entries)
{
    KfOoCueSheet* cueSheet = nullptr;
    Selka::Selka2Object* cue = nullptr;
    bool found = false;
    if (auto* external = dynamic_cast<KfOoCueSynthExternalSynthLink*>(object)) {
        if (Usable(external) && external->GetLinkCueSheet() != nullptr) {
            cueSheet = external->GetLinkCueSheet();
            if (linkType == 0)
                cue = KfSearchObjectUtility::GetCueWithSameCueIdFromCueSheet(cueSheet, external->GetExternalLinkCueId());
            else if (linkType == 1)
                cue = KfSearchObjectUtility::GetCueWithSameCueNameFromCueSheet(
                    cueSheet, external->GetExternalLinkCueName(), 0);
            if (cue != nullptr)
                CollectRelatedCueSheetsOf(cue, depth + 1, linkType, entries);
            found = true;
        }
    } else if (auto* link = dynamic_cast<KfOoCueSynthLink*>(object)) {
        if (KfOoCueSynthCue* target = link->GetLinkCueSynth()) {
            CollectRelatedCueSheetsOf(target, depth + 1, linkType, entries);
            cue = target;
            cueSheet = CueSheetOf(target);
            found = cueSheet != nullptr;
        }
    } else if (auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(object)) {
        if (Usable(track)) {
            KfOoBase* target = track->GetTargetObject();
            if (target == nullptr)
                return;
            if (track->GetTargetObjectType() == TargetObjectType::Cue) {
                CollectRelatedCueSheetsOf(target, depth + 1, linkType, entries);
                cue = target;
            }
            cueSheet = CueSheetOf(target);
            found = cueSheet != nullptr;
        }
    } else if (dynamic_cast<KfOoParameterAction*>(object) != nullptr || dynamic_cast<KfOoStopAction*>(object) != nullptr) {
        auto* parameter = dynamic_cast<KfOoParameterAction*>(object);
        KfOoBase* target = parameter != nullptr ? parameter->GetParameterActionTarget()
                                                : static_cast<KfOoStopAction*>(object)->GetStopActionTarget();
        if (target != nullptr && Usable(target) && dynamic_cast<KfOoCueSynthCue*>(target) != nullptr) {
            cue = target;
            cueSheet = CueSheetOf(target);
            found = cueSheet != nullptr;
        }
    } else if (dynamic_cast<KfOoCueFolder*>(object) == nullptr && dynamic_cast<KfOoCueSynth*>(object) == nullptr) {
        return;
    }
    if (found)
        AddEntry(entries, cueSheet, cue);
    if (depth < kMaxRelatedDepth) {
        std::vector<Selka::Selka2Object*> below;
        CollectDescendants(object, IsLinkOrAction, below);
        for (Selka::Selka2Object* item : below)
            CollectRelatedCueSheetsOf(item, depth + 1, linkType, entries);
    }
}

} // namespace

std::int32_t KfPreviewManager::SendKcf()
{
    if (!EnsureConnected())
        return kFailed;
    std::shared_ptr<KfPreviewKcfInfo> kcf = GetKcfInfo();
    if (kcf != nullptr && kcf->loaded && !kcf->kcfRebuild)
        return 0;
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    if (settings == nullptr || settings->GetCurrentPreviewTargetConfig() == nullptr) {
        SendMessage(4, PreviewText("Preview Target is null. Please select Preview Target."));
        return kFailed;
    }
    if (kcf == nullptr || kcf->kcfRebuild)
        if (const std::int32_t r = MakeKcf(); r != 0)
            return r;
    kcf = GetKcfInfo();
    if (kcf == nullptr)
        return kNoKcf;
    if (IsInGameConnection() && CheckInGameBinarySize(kcf) != 1)
        return kFailed;
    if (qivKestoPreview_LoadConfigurationFile(&client_, connectionId.load(), kcf->filePath.c_str()) != 0) {
        kcf->loaded = true;
        SendMessage(0, "Send KCF Kcf:\"" + kcf->filePath + "\"");
        ApplyCurrentDspBusAndBusSnapshot(settings);
        MarkPreviewInfoChanged();
        return 0;
    }
    SendMessage(4, "Send KCF Error Kcf:\"" + kcf->filePath + "\"");
    UnregisterKcf(true);
    return kFailed;
}

std::int32_t KfPreviewManager::SendKcb(std::shared_ptr<KfPreviewKcbInfo> record)
{
    if (!EnsureConnected())
        return kFailed;
    if (record == nullptr)
        return kNothingToSend;
    SendKcf();
    if (record->kcbRebuild || record->runtimeId == 0 || record->kwbRebuild) {
        record->loaded = false;
        if (dynamic_cast<KfOoSoundProgram*>(record->targetObject) != nullptr) {
            if (const std::int32_t r = MakeBankKcbForPreview(record); r != 0) {
                SendMessage(2, Args("Failed to create KCB. SoundProgramBank : %1", {record->targetObject->GetPath()}));
                return r;
            }
        } else {
            std::int32_t r = CheckCueSheetBuildable(record->cueSheet);
            if (r == 0) {
                r = MakeKcbAndKwb(record);
                if (r != 0)
                    UnloadKcb(record);
            }
            if (r != 0) {
                SendMessage(2, Args("Failed to create KCB. CueSheet : %1",
                                    {record->cueSheet != nullptr ? record->cueSheet->GetPath() : std::string()}));
                return r;
            }
        }
    }
    if (record->buildState != PreviewKestoBinaryBase::kBuilt) {
        SendMessage(4, PreviewText("Failed to create KCB."));
        return kFailed;
    }
    if (IsInGameConnection() && CheckInGameBinarySize(record) != 1) {
        record->loaded = false;
        return kFailed;
    }
    if (record->loaded)
        return 0;
    // Sent as packets, so the previewer's own command executor knows the KCB.
    record->runtimeId = qivKestoPreview_LoadCueSheetFileByPacket(&client_, connectionId.load(),
                                                                 record->filePath.c_str(), record->runtimeId);
    if (record->runtimeId == 0)
        return kNothingToSend;
    AttachStreamKwbFiles(record);
    record->loaded = true;
    SendMessage(0, "Send KCB CueSheetId:" + std::to_string(record->runtimeId) + " Kcb:\"" + record->filePath + "\"");
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    if (settings != nullptr && settings->GetIncludeRelatedCuesInCuePreview())
        SendRelatedCueSheets(record, CollectRelatedCueSheets(record));
    return 0;
}

void KfPreviewManager::AttachStreamKwbFiles(const std::shared_ptr<KfPreviewKcbInfo>& record)
{
    for (const std::string& path : record->GetStreamKwbFiles()) {
        if (path.empty())
            continue;
        const std::string name = BankName(path);
        if (record->loadedFromData)
            qivKestoPreview_AttachWaveBank(&client_, connectionId.load(), record->runtimeId, path.c_str(), name.c_str());
        else
            qivKestoPreview_AttachWaveBankByPacket(&client_, connectionId.load(), record->runtimeId, path.c_str(),
                                                   name.c_str());
        ++streamFileCount;
    }
}

std::vector<KfPreviewRelatedCueSheet> KfPreviewManager::CollectRelatedCueSheets(const std::shared_ptr<KfPreviewKcbInfo>& record)
{
    std::vector<KfPreviewRelatedCueSheet> entries;
    if (record == nullptr || record->cueSheet == nullptr)
        return entries;
    const bool embedded = record->cueSheet->GetEmbedLinkCue();
    std::vector<Selka::Selka2Object*> items;
    CollectDescendants(
        record->cueSheet,
        [&](Selka::Selka2Object* object) {
            if (dynamic_cast<KfOoCueSynthExternalSynthLink*>(object) != nullptr)
                return !embedded;
            return dynamic_cast<KfOoCueSynthActionTrack*>(object) != nullptr ||
                   dynamic_cast<KfOoParameterAction*>(object) != nullptr ||
                   dynamic_cast<KfOoStopAction*>(object) != nullptr;
        },
        items);
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](Selka::Selka2Object* item) {
                                   auto* cue = FindParentObject<KfOoCueSynthCue>(item, false, true);
                                   if (cue != nullptr && IsOmittedInHierarchy(cue))
                                       return true;
                                   if (auto* external = dynamic_cast<KfOoCueSynthExternalSynthLink*>(item))
                                       return external->GetLinkCueSheet() == nullptr;
                                   if (auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(item))
                                       return track->GetTargetObject() == nullptr;
                                   if (auto* parameter = dynamic_cast<KfOoParameterAction*>(item))
                                       return parameter->GetParameterActionTarget() == nullptr;
                                   return static_cast<KfOoStopAction*>(item)->GetStopActionTarget() == nullptr;
                               }),
                items.end());
    const KfOoProjectV2* project = pImpl->cachedProject;
    const int linkType = project != nullptr ? static_cast<int>(project->GetExternalCueSynthLinkType()) : 0;
    for (Selka::Selka2Object* item : items)
        CollectRelatedCueSheetsOf(item, 0, linkType, entries);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const KfPreviewRelatedCueSheet& entry) {
                                     return std::find(entry.cues.begin(), entry.cues.end(), record->targetObject) !=
                                            entry.cues.end();
                                 }),
                  entries.end());
    return entries;
}

void KfPreviewManager::SendRelatedCueSheets(const std::shared_ptr<KfPreviewKcbInfo>& record,
                                            std::vector<KfPreviewRelatedCueSheet> entries)
{
    if (entries.empty())
        return;
    const bool singleCue = IsSingleCueBuildMode();
    const auto addRelated = [&](Selka::Selka2Object* cue) {
        auto& list = record->relatedCues.second;
        if (std::find(list.begin(), list.end(), cue) == list.end())
            list.push_back(cue);
        WatchRecordedObjects();
    };
    for (const KfPreviewRelatedCueSheet& entry : entries) {
        KfOoCueSheet* cueSheet = entry.cueSheet;
        for (Selka::Selka2Object* cue : entry.cues)
            IsRelatedCueSheetOutdated(cueSheet, cue);
        const std::vector<Selka::Selka2Object*> omitted = CollectUnbuiltCues({cueSheet}, entry.cues);
        for (Selka::Selka2Object* cue : omitted)
            dynamic_cast<IKfOoOmitable*>(cue)->SetOmit(true);
        const std::string outputPath = cueSheet->GetKwbOutputPath();
        const std::string streamPath = cueSheet->GetKwbStreamFilePath();
        if (singleCue) {
            Selka::Selka2Object* lastPlayed = lastPlayedObject;
            for (Selka::Selka2Object* cue : entry.cues) {
                auto* omitable = dynamic_cast<IKfOoOmitable*>(cue);
                const bool wasOmitted = omitable != nullptr && omitable->GetOmit();
                if (omitable != nullptr)
                    omitable->SetOmit(false);
                KcbRef related = GetOrCreateKcbInfo(cueSheet, cue);
                if (related != nullptr && !related->loaded) {
                    AddKcbInfo(related);
                    if (SendKcb(related) != 0) {
                        SendMessage(3, Args(PreviewText("Can not access the CueSheet where the CueLink is being "
                                                        "referenced. (%1)"),
                                            {cueSheet->GetName()}));
                        UnloadKcb(related);
                    } else {
                        addRelated(cue);
                    }
                }
                if (omitable != nullptr)
                    omitable->SetOmit(wasOmitted);
            }
            lastPlayedObject = lastPlayed;
        } else if (cueSheet != record->cueSheet) {
            KcbRef related = FindKcbInfo(cueSheet);
            if (related == nullptr) {
                related = CreateKcbInfo(cueSheet, entry.cues.empty() ? nullptr : entry.cues.front());
                AddKcbInfo(related);
            }
            if (!related->loaded) {
                if (SendKcb(related) != 0) {
                    SendMessage(3, Args(PreviewText("Can not access the CueSheet where the CueLink is being "
                                                    "referenced. (%1)"),
                                        {cueSheet->GetName()}));
                } else {
                    for (Selka::Selka2Object* cue : entry.cues)
                        addRelated(cue);
                }
            }
        }
        cueSheet->SetKwbOutputPath(outputPath);
        cueSheet->SetKwbStreamFilePath(streamPath);
        for (Selka::Selka2Object* cue : omitted)
            dynamic_cast<IKfOoOmitable*>(cue)->SetOmit(false);
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
