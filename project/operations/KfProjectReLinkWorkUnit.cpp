// Relink of one freshly read work unit: its lookup collections built on
// parallel tasks, then its passes, three groups of them in parallel.

#include <algorithm>
#include <future>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/KfSearchObjectUtility.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

namespace {

// The log buffer of the group running on this thread, for one relink
// object. Groups log into buffers of their own, appended in a fixed order
// at the join, so the log (and its removal of adjacent repeats) does not
// depend on how the threads interleave.
thread_local const KfProjectReLink* bufferOwner = nullptr;
thread_local std::vector<KfProjectReLink::LogEntry>* buffer = nullptr;

template <class T>
std::map<std::string, T*> ByName(const std::vector<T*>& objects)
{
    std::map<std::string, T*> byName;
    for (T* object : objects)
        byName.emplace(object->GetName(), object);
    return byName;
}

std::map<std::string, KfOoTavenControl*> CollectTavenControlsByName(Selka2Object* globalFolder)
{
    const auto* folder = FindChildObject<KfOoTavenControlFolder>(globalFolder, false, false);
    return ByName(FindChildObjects<KfOoTavenControl>(folder, true, false));
}

std::map<std::string, KfOoTaven*> CollectReferenceTavensByName(KfOoWorkUnit* workUnit)
{
    const auto* references = FindChildObject<KfOoReferenceFolder>(workUnit, false, false);
    const auto* folder = FindChildObject<KfOoReferenceTavenFolder>(references, false, false);
    return ByName(FindExactBelow<KfOoTaven>(folder, true));
}

std::vector<KfOoCueSynth*> CollectCueSynths(KfOoWorkUnit* workUnit)
{
    std::vector<KfOoCueSynth*> synths;
    for (KfOoCueSynthCue* cue : FindBelow<KfOoCueSynthCue>(workUnit, true))
        synths.push_back(cue);
    for (KfOoCueSynthSubSynth* sub : FindBelow<KfOoCueSynthSubSynth>(workUnit, true))
        synths.push_back(sub);
    return synths;
}

std::map<std::string, KfOoSelectorLabel*> CollectSelectorLabelsByPath(Selka2Object* globalFolder)
{
    std::map<std::string, KfOoSelectorLabel*> byPath;
    auto* folder = FindChildObject<KfOoSelectorFolder>(globalFolder, false, false);
    if (!folder)
        return byPath;
    const std::size_t prefix = folder->GetPath().size();
    for (KfOoSelectorLabel* label : FindChildObjects<KfOoSelectorLabel>(folder, true, false))
        byPath.emplace(DropFront(DropFront(label->GetPath(), prefix), 1), label);
    return byPath;
}

} // namespace

bool KfProjectReLink::MayHold(std::initializer_list<std::string_view> keys) const
{
    if (!readPlaceholderKeys_)
        return true;
    for (std::string_view key : keys)
        if (std::find(readPlaceholderKeys_->begin(), readPlaceholderKeys_->end(), key) != readPlaceholderKeys_->end())
            return true;
    return false;
}

void KfProjectReLink::ForgetWorkUnitIndex()
{
    unitIndex_.reset();
}

std::vector<KfOoCueSheet*> KfProjectReLink::CueSheetsBelow(KfOoWorkUnit* workUnit) const
{
    std::size_t begin = 0;
    std::size_t end = 0;
    if (workUnit && unitIndex_ && unitIndex_->RangeBelow(workUnit, begin, end))
        return unitIndex_->Exact<KfOoCueSheet>(begin, end, true);
    return FindChildObjects<KfOoCueSheet>(workUnit, true, false);
}

// Runs a group of passes on a thread of its own with its own log buffer.
template <class Group>
std::future<bool> KfProjectReLink::StartGroup(std::vector<LogEntry>& log, Group group)
{
    // The group walks through the index of the thread that starts it.
    const SubtreeIndex* index = ActiveSubtreeIndex();
    return std::async(ParallelLaunch(), [this, &log, group, index]() {
        const SubtreeIndexScope scope(index);
        bufferOwner = this;
        buffer = &log;
        const bool result = group();
        bufferOwner = nullptr;
        buffer = nullptr;
        return result;
    });
}

bool KfProjectReLink::LogToGroupBuffer(LogEntry& entry)
{
    if (bufferOwner != this || !buffer)
        return false;
    buffer->push_back(std::move(entry));
    return true;
}

void KfProjectReLink::AppendGroupLog(std::vector<LogEntry>& log)
{
    for (LogEntry& entry : log)
        AddLog(entry.level, std::move(entry.text));
    log.clear();
}

bool KfProjectReLink::ReLinkWorkUnit(KfOoWorkUnit* workUnit)
{
    Operation operation(*this);
    unitIndex_.reset();
    if (!workUnit) {
        AddLog(KfLogError, Tr("[ReLink] Not found WorkUnit "));
        return false;
    }
    Selka2Object* root = GetRootObject();
    globalFolder_ = FindChildObject<KfOoGlobalFolder>(root, false, false);
    KfOoGlobalFolder* global = globalFolder_;

    // One walk of the unit serves the passes' searches below it.
    unitIndex_ = std::make_unique<SubtreeIndex>(workUnit, readObjects_);
    const SubtreeIndexScope indexScope(unitIndex_.get());
    tavenControlsByName = CollectTavenControlsByName(global);
    referenceTavensByName = CollectReferenceTavensByName(workUnit);
    cueSynths = CollectCueSynths(workUnit);
    cueSynthWaveforms = FindBelow<KfOoCueSynthWaveform>(workUnit, true);
    waveforms = FindBelow<KfOoWaveform>(KfSearchObjectUtility::GetMaterialInfoFileFor(workUnit, root), true);
    tavenLinks = FindExactBelow<KfOoTavenLink>(workUnit, true);
    auto byPath = std::async(ParallelLaunch(), CollectWaveformsByMaterialPath, waveforms);
    tavens = FindExactBelow<KfOoTaven>(workUnit, true);
    globalTavensByName = CollectGlobalTavensByName(global);
    selectorLabelsByPath = CollectSelectorLabelsByPath(global);

    bool result = ReLinkTavenControl();
    result = ReLinkReferenceTaven(workUnit) && result;
    result = ReLinkGlobalTaven(workUnit) && result;
    result = ReLinkCueTavenControls() && result;
    result = ReLinkSelectorReferences(workUnit) && result;

    auto* cueSheetFolder = FindChildObject<KfOoCueSheetFolder>(workUnit, false, false);
    if (cueSheetFolder && !cueSheetFolder->GetBusMap())
        if (auto* settings = FindChildObject<KfOoUserSettings>(root, false, false))
            cueSheetFolder->SetBusMap(settings->GetCurrentBusMap());

    result = ReLinkVoiceLimitLink(AsCueSynths(cueSynthWaveforms)) && result;

    KfOoMaterialInfoFile* materialInfo = KfSearchObjectUtility::GetMaterialInfoFileFor(workUnit, root);
    if (!materialInfo) {
        AddLog(KfLogError, Tr("[ReLink] Not found MaterialInfo. Can not Search Refferd material."));
        AddLog(KfLogError, Tr("[ReLink] MaterialInfoFile  ") + workUnit->GetName());
        AddLog(KfLogError,
               Tr("[ReLink] UsedMaterialFlag = ") + std::to_string(workUnit->GetUsedMaterialFlag() ? 1 : 0));
    }
    waveformsByPath = byPath.get();

    const auto cueSheets = FindExactBelow<KfOoCueSheet>(cueSheetFolder, true);
    std::vector<LogEntry> materialLog;
    std::vector<LogEntry> settingsLog;
    std::vector<LogEntry> cueSheetLog;
    auto materialGroup = StartGroup(materialLog, [this, workUnit, materialInfo] {
        bool ok = ReLinkWaveformLink();
        ok = ReLinkEncodeJob(cueSynthWaveforms, materialInfo) && ok;
        return ReLinkMaterialInfoOfWorkUnit(workUnit) && ok;
    });
    auto settingsGroup = StartGroup(settingsLog, [this, workUnit] {
        bool ok = ReLinkCategory(workUnit);
        ok = ReLinkSelectorLabel(workUnit) && ok;
        ok = ReLinkSwitchVariable(workUnit) && ok;
        ok = ReLinkBusMapOfObjects(workUnit) && ok;
        ok = ReLinkBookMark() && ok;
        return ReLinkOutputPort(workUnit) && ok;
    });
    auto cueSheetGroup =
        StartGroup(cueSheetLog, [this, workUnit, cueSheets] { return ReLinkCueSheets(workUnit, cueSheets); });
    result = ReLinkInstrumentPlugin(cueSheets) && result;

    // Joined in a fixed order, each group's lines appended after it.
    const bool materialResult = materialGroup.get();
    const bool settingsResult = settingsGroup.get();
    const bool cueSheetResult = cueSheetGroup.get();
    AppendGroupLog(materialLog);
    AppendGroupLog(settingsLog);
    AppendGroupLog(cueSheetLog);
    return result && materialResult && settingsResult && cueSheetResult;
}

bool KfProjectReLink::ReLinkCueSheets(KfOoWorkUnit* workUnit, const std::vector<KfOoCueSheet*>& cueSheets)
{
    bool result = ReLinkBlockDestination(workUnit);
    result = ReLinkCueLink(cueSheets) && result;
    result = ReLinkActionTrackTarget(workUnit) && result;
    result = ReLinkSelectorActionTrackTarget(workUnit) && result;
    result = ReLinkMixerActionTrackTarget(workUnit) && result;
    result = ReLinkSelectorLabelAction(workUnit) && result;
    result = ReLinkStartBlocks(workUnit) && result;
    result = ReLinkBeatSyncLabel(workUnit) && result;
    for (KfOoActionNextDestinationBlock* action : FindExactBelow<KfOoActionNextDestinationBlock>(workUnit, true)) {
        // A track whose target lies in a work unit not loaded yet: its
        // blocks follow when the relink between work units resolves it.
        auto* track = dynamic_cast<KfOoCueSynthActionTrack*>(action->GetParent());
        if (track && IsPlaceholder(track->GetTargetObject()))
            continue;
        result = ReLinkNextDestinationBlock(action) && result;
    }
    result = ReLinkLinkMidi() && result;
    result = ReLinkParameterAction() && result;
    result = ReLinkStopAction() && result;
    result = ReLinkGlobalReferenceLabelAction(workUnit) && result;
    return ReLinkApplyDspBusSnapshotAction(workUnit) && result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
