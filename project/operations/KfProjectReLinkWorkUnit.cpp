// Relink of one freshly read work unit: its lookup collections built on
// parallel tasks, then its passes, three groups of them in parallel.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <future>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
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

// The keys, each once, of the reference fields among the index's objects and
// the root that hold what the passes take for a stored path (or an unnamed
// object), asked only of fields some pass is skipped for.
std::vector<std::string> HeldPlaceholderKeys(Selka2Object* root, const SubtreeIndex& index)
{
    const std::vector<std::string_view>& passKeys = KfProjectReLink::PassKeys();
    std::vector<std::string> keys;
    // Per class, the fields asked and the distance to each one's declaring
    // part (the same in every object of the class), for a direct read.
    struct Read {
        const Reflection::Field* field;
        std::ptrdiff_t part;
    };
    std::vector<Read> fields;
    // Per class, where its first object held the values read: the objects
    // lie far apart in a large unit, so a later object's values are asked
    // for while earlier ones are read (a wrong guess costs nothing).
    std::vector<std::ptrdiff_t> places;
    const auto note = [&](Selka2Object* object) {
        for (const Read& read : fields) {
            const Reflection::Field& field = *read.field;
            const Reflection::DirectGetter& direct = field.GetDirectGetter();
            Selka2Object* target = nullptr;
            if (direct.IsSet()) {
                const void* pointee = nullptr;
                std::memcpy(&pointee, direct.Get(reinterpret_cast<const char*>(object) + read.part), sizeof pointee);
                target = Selka::AsSelka2Object(field.GetTypeInfo().GetPointeeType(), pointee);
            } else {
                target = Selka::GetReferencedObject(object, field);
            }
            if (target && Classify(target) != Held::Object &&
                std::find(keys.begin(), keys.end(), field.GetKey()) == keys.end())
                keys.push_back(field.GetKey());
        }
    };
    const auto classFields = [&](Selka2Object* sample) {
        fields.clear();
        places.clear();
        bool found = false;
        const ClassTypeInfo& record = GetClassTypeInfo(sample->GetTypeInfo(), found);
        if (!found)
            return false;
        const char* start = reinterpret_cast<const char*>(sample);
        for (const Reflection::Field* field : record.GetReferenceFields()) {
            if (std::find(passKeys.begin(), passKeys.end(), field->GetKey()) == passKeys.end())
                continue;
            std::ptrdiff_t part = 0;
            if (field->GetDirectGetter().IsSet()) {
                const void* declaring = field->GetDirectGetter().PartOf(sample);
                if (!declaring)
                    continue;
                part = reinterpret_cast<const char*>(declaring) - start;
                places.push_back(static_cast<const char*>(field->GetDirectGetter().Get(declaring)) - start);
            }
            fields.push_back({field, part});
        }
        // One place per cache line.
        std::sort(places.begin(), places.end());
        std::size_t kept = 0;
        for (std::ptrdiff_t place : places)
            if (kept == 0 || place - places[kept - 1] >= 64)
                places[kept++] = place;
        places.resize(kept);
        return !fields.empty();
    };
    if (classFields(root))
        note(root);
    std::vector<Selka2Object*> objects;
    const auto noteObjects = [&] {
        constexpr std::size_t kAhead = 8;
        for (std::size_t i = 0; i < objects.size(); ++i) {
#if defined(__GNUC__) || defined(__clang__)
            if (i + kAhead < objects.size())
                for (std::ptrdiff_t place : places)
                    __builtin_prefetch(reinterpret_cast<const char*>(objects[i + kAhead]) + place);
#endif
            note(objects[i]);
        }
        objects.clear();
    };
    std::size_t begin = 0;
    std::size_t end = 0;
    if (index.RangeBelow(root, begin, end)) {
        // Class by class: a class's objects are read once the next class
        // is asked for, while its fields are still at hand.
        index.ForEachOfClasses(
            begin, end,
            [&](Selka2Object* sample) {
                noteObjects();
                return classFields(sample);
            },
            [&](Selka2Object* object) { objects.push_back(object); });
        noteObjects();
    }
    return keys;
}

} // namespace

const std::vector<std::string_view>& KfProjectReLink::PassKeys()
{
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> all{"EncodeJob",
                                          "LinkMIDI",
                                          "ParameterActionTarget",
                                          "ObserveObject",
                                          "StopActionTarget",
                                          "VoiceLimitGroup",
                                          "Pos3dDistanceTavenControl",
                                          "Pos3dListenerBasedAzimuthAngleTavenControl",
                                          "Pos3dSoundSourceBasedAzimuthAngleTavenControl",
                                          "Pos3dListenerBasedElevationAngleTavenControl",
                                          "Pos3dSoundSourceBasedElevationAngleTavenControl",
                                          "OutputPort",
                                          "SelectorLabel",
                                          "DefaultSelectorLabel",
                                          "SwitchVariable",
                                          "StartMarkerSelector",
                                          "TargetLabel",
                                          "TargetBeatSyncLabel"};
        all.insert(all.end(), kCategorySlotKeys.begin(), kCategorySlotKeys.end());
        return all;
    }();
    return keys;
}

bool KfProjectReLink::MayHold(std::initializer_list<std::string_view> keys) const
{
    // A key missing from PassKeys would skip a pass after an import.
    for ([[maybe_unused]] std::string_view key : keys)
        assert(std::find(PassKeys().begin(), PassKeys().end(), key) != PassKeys().end());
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
    // A group run later on this thread gives its resolved placeholders to
    // this thread's pool; one on a thread of its own frees them.
    Selka::Selka2PlaceholderPool* pool = Selka::Selka2PlaceholderPoolScope::Active();
    const std::thread::id starter = std::this_thread::get_id();
    return std::async(ParallelLaunch(), [this, &log, group, index, pool, starter]() {
        const SubtreeIndexScope scope(index);
        const Selka::Selka2PlaceholderPoolScope poolScope(std::this_thread::get_id() == starter ? pool : nullptr);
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

bool KfProjectReLink::ReLinkChangedWorkUnit(KfOoWorkUnit* workUnit)
{
    keysFromUnit_ = true;
    const bool result = ReLinkWorkUnit(workUnit);
    keysFromUnit_ = false;
    return result;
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
    std::vector<std::string> heldKeys;
    const std::vector<std::string>* const givenKeys = readPlaceholderKeys_;
    if (keysFromUnit_) {
        heldKeys = HeldPlaceholderKeys(workUnit, *unitIndex_);
        readPlaceholderKeys_ = &heldKeys;
    }
    struct KeysBack {
        const std::vector<std::string>*& keys;
        const std::vector<std::string>* given;
        ~KeysBack() { keys = given; }
    } keysBack{readPlaceholderKeys_, givenKeys};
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
    // A unit of the project's materials whose file was written before some
    // of them moved links them where they went.
    followedMoves_ = false;
    followedFile_.clear();
    if (coreManager_ && materialInfo && materialInfo == KfSearchObjectUtility::GetMaterialInfoFile(root) &&
        coreManager_->GetMaterialMoves().IsBehind(workUnit->GetWorkUnitAbsolutePath()))
        followedFile_ = workUnit->GetWorkUnitAbsolutePath();
    struct FollowEnds {
        std::string& file;
        ~FollowEnds() { file.clear(); }
    } followEnds{followedFile_};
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
    // The material group writes the MIDI files' paths that the cue-sheet
    // group's MIDI links would read: the events take them once both end.
    std::vector<std::pair<KfOoCueSynthCue*, KfOoMIDI*>> midiLinks;
    midiEventsLater_ = &midiLinks;
    struct LaterBack {
        std::vector<std::pair<KfOoCueSynthCue*, KfOoMIDI*>>*& later;
        ~LaterBack() { later = nullptr; }
    } laterBack{midiEventsLater_};
    auto cueSheetGroup =
        StartGroup(cueSheetLog, [this, workUnit, cueSheets] { return ReLinkCueSheets(workUnit, cueSheets); });
    result = ReLinkInstrumentPlugin(cueSheets) && result;

    // Joined in a fixed order, each group's lines appended after it.
    const bool materialResult = materialGroup.get();
    const bool settingsResult = settingsGroup.get();
    const bool cueSheetResult = cueSheetGroup.get();
    midiEventsLater_ = nullptr;
    for (const auto& [cue, midi] : midiLinks)
        GiveMidiToEvents(cue, midi);
    AppendGroupLog(materialLog);
    AppendGroupLog(settingsLog);
    AppendGroupLog(cueSheetLog);
    return result && materialResult && settingsResult && cueSheetResult;
}

std::string KfProjectReLink::FollowMovedMaterials(const std::string& stored)
{
    if (followedFile_.empty())
        return stored;
    const std::string::size_type at = stored.find(KfOoWaveformFolder::GetDefaultName());
    if (at == std::string::npos)
        return stored;
    std::string followed =
        stored.substr(0, at) + coreManager_->GetMaterialMoves().Follow(followedFile_, stored.substr(at));
    if (followed != stored)
        followedMoves_ = true;
    return followed;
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
