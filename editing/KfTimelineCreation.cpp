#include "editing/KfTimelineCreation.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QString>

#include "build/encode/KfAudioFileUtility.h"
#include "editing/KfCreationDialogInputs.h"
#include "editing/KfCreationDialogRunner.h"
#include "editing/KfCreationShared.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfObjectCreation.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfObjectKindTests.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectBaseNames.h"
#include "project/operations/KfSynthLength.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(text.substr(from));
    return parts;
}

bool ParseDecimal(const std::string& text, int& value)
{
    bool ok = false;
    const int parsed = QString::fromStdString(text).toInt(&ok, 10);
    if (ok)
        value = parsed;
    return ok;
}

// Marker names come from the file: a leading "/" would make the event look
// like a stored reference.
std::string NameFromMarker(std::string name, const Selka2Object* event)
{
    while (!name.empty() && name.front() == '/')
        name.erase(0, 1);
    name = SanitizeImportedName(name);
    return name.empty() ? KfObjectBaseNames::GetBaseName(event->GetTypeInfo()) : name;
}

void AddEvent(KfCoreManager* core, Selka2Object* target, KfOoEventBase* event, const std::string& name,
              EventTypes type, double start, Core::ComponentBase* sender)
{
    event->SetName(Utils::MakeUniqueChildName(target, NameFromMarker(name, event)));
    event->SetEventType(type);
    event->SetEventStartTime(start);
    Utils::AddOrDiscard(core, target, event, sender);
}

double SumOfBlocks(Selka2Object* cue)
{
    double total = 0.0;
    for (Selka2Object* child = cue ? cue->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (IsExactly<KfOoBlock>(child))
            total += static_cast<KfOoBlock*>(child)->GetBlockDuration();
    return total;
}

KfOoBlock* LastBlockOf(Selka2Object* cue)
{
    KfOoBlock* last = nullptr;
    for (Selka2Object* child = cue->GetFirstChild(); child; child = child->GetNextSibling())
        if (IsExactly<KfOoBlock>(child))
            last = static_cast<KfOoBlock*>(child);
    return last;
}

} // namespace

std::string ParseMarkerLabel(const std::string& label, const KfOoWaveMarkerTagSetting& tags,
                             MarkerAttributes& attributes)
{
    const std::vector<std::string> tokens = Split(label, ' ');
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const std::vector<std::string> parts = Split(tokens[i], '=');
        if (parts.size() < 2)
            continue;
        if (parts[0] == tags.GetEventNameLabel())
            attributes.name = parts[1];
        else if (parts[0] == tags.GetEventloopsLabel())
            attributes.loopCount = parts[1];
        else if (parts[0] == tags.GetEventIdLabel())
            attributes.id = parts[1];
        else if (parts[0] == tags.GetEventTagLabel())
            attributes.tag = parts[1];
    }
    return tokens.front();
}

namespace Utils {

Selka2Object* CreateMarkerWithDialog(KfCoreManager* coreManager, Selka2Object* parent, double position,
                                     Core::ComponentBase* sender, QObject* dialogParent)
{
    if (!coreManager)
        return nullptr;
    const std::optional<KfMarkerChoice> choice = GetCreationDialogRunner().RunAddMarker(
        {coreManager, dialogParent}, MakeMarkerDialogInput(coreManager, parent, position));
    return choice ? CreateMarkerFromChoice(coreManager, parent, *choice, sender) : nullptr;
}

Selka2Object* CreateMarkerFromChoice(KfCoreManager* coreManager, Selka2Object* parent, const KfMarkerChoice& choice,
                                     Core::ComponentBase* sender)
{
    if (!IsMarkerEventType(choice.type)) {
        qWarning("[CreateObjectUtility] UNKNOWN MARKER");
        return nullptr;
    }
    auto* event = dynamic_cast<KfOoEventBase*>(Selka::CreateObjectByTypeName(GetClassName(choice.type)));
    if (!event)
        return nullptr;
    event->SetName(MakeUniqueChildName(parent, choice.name));
    event->SetEventStartTime(choice.startTime);
    if (auto* loop = dynamic_cast<KfOoEventLoop*>(event)) {
        loop->SetEventType(EventTypes::Loop);
        loop->SetEventEndTime(choice.endTime);
        loop->SetInfinityLoopFlag(choice.infiniteLoop);
        loop->SetLoopCount(static_cast<unsigned int>(choice.loopCount));
    } else if (auto* callback = dynamic_cast<KfOoEventCallback*>(event)) {
        callback->SetEventType(EventTypes::Callback);
        callback->SetCallbackId(choice.callbackId);
        callback->SetCallbackTag(choice.callbackTag);
    } else if (dynamic_cast<KfOoEventOn*>(event)) {
        event->SetEventType(EventTypes::EventStart);
    } else if (dynamic_cast<KfOoEventOff*>(event)) {
        event->SetEventType(EventTypes::EventEnd);
    } else {
        event->SetEventType(EventTypes::SequenceEndForKavun);
    }
    return AddOrDiscard(coreManager, parent, event, sender) ? event : nullptr;
}

void CreateEventsFromWaveMarkers(KfCoreManager* coreManager, const KfOoWaveMarkerTagSetting* tags,
                                 const KfOoCueSynthWaveform* region, const KfOoWaveform* material,
                                 Core::ComponentBase* sender, Selka2Object* owner)
{
    if (!tags || !region || !material || !owner)
        return;
    Selka2Object* target = nullptr;
    for (Selka2Object* above = owner->GetParent(); above && !target; above = above->GetParent())
        if (IsExactly<KfOoCueSynthSubSynth>(above))
            target = above;
    if (!target)
        target = KfSearchObjectUtility::GetOwnerCueSynthCue(owner);
    if (!target)
        return;
    const double offset = region->GetDelayTimeMS();
    const bool labelNames = tags->GetUseEventLabelForName();

    std::vector<KfAudioFileUtility::WaveFileMarker> loopStarts;
    std::vector<MarkerAttributes> loopAttributes;
    std::vector<KfAudioFileUtility::WaveFileMarker> loopEnds;
    for (const auto& marker : KfAudioFileUtility::ReadWaveFileMarkers(material->GetSrcFileAbsolutePath())) {
        MarkerAttributes attributes;
        const std::string keyword = ParseMarkerLabel(marker.Label, *tags, attributes);
        const double start = static_cast<double>(marker.Milliseconds) + offset;
        auto nameOr = [&](const std::string& label, const std::string& otherwise) {
            return !attributes.name.empty() ? attributes.name : labelNames ? label : otherwise;
        };
        if (keyword == tags->GetSequenceStartLabel()) {
            if (auto* on = MakeFree<KfOoEventOn>())
                AddEvent(coreManager, target, on, nameOr(tags->GetSequenceStartLabel(), keyword),
                         EventTypes::EventStart, start, sender);
        } else if (keyword == tags->GetSequenceEndLabel()) {
            if (auto* existing = Selka::FindChildOf<KfOoEventOff>(target)) {
                const QString text = QCoreApplication::translate(
                                         "Utils", "Failed to create SEQEND. SEQEND already exists.\"pos = %1\"")
                                         .arg(existing->GetEventStartTime(), 0, 'g');
                if (coreManager)
                    coreManager->SendLogs(sender, KfLogWarning, text.toStdString());
            } else if (auto* off = MakeFree<KfOoEventOff>()) {
                AddEvent(coreManager, target, off, nameOr(tags->GetSequenceEndLabel(), keyword), EventTypes::EventEnd,
                         start, sender);
            }
        } else if (keyword == tags->GetCallbackLabel()) {
            auto* callback = MakeFree<KfOoEventCallback>();
            if (!callback)
                continue;
            int id = 0;
            if (!attributes.id.empty() && ParseDecimal(attributes.id, id))
                callback->SetCallbackId(id);
            if (!attributes.tag.empty())
                callback->SetCallbackTag(attributes.tag);
            else if (tags->GetUseEventLabelForEventTag())
                callback->SetCallbackTag(tags->GetCallbackLabel());
            AddEvent(coreManager, target, callback, nameOr(tags->GetCallbackLabel(), "CALLBACK"), EventTypes::Callback,
                     start, sender);
        } else if (keyword == tags->GetLoopStartMarkerLabel()) {
            loopStarts.push_back(marker);
            loopAttributes.push_back(attributes);
        } else if (keyword == tags->GetLoopEndMarkerLabel()) {
            loopEnds.push_back(marker);
        }
    }
    const std::size_t pairs = std::min(loopStarts.size(), loopEnds.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        auto* loop = MakeFree<KfOoEventLoop>();
        if (!loop)
            continue;
        const MarkerAttributes& attributes = loopAttributes[i];
        const std::string name = !attributes.name.empty() ? attributes.name
                                 : labelNames             ? tags->GetLoopStartMarkerLabel()
                                                          : loopStarts[i].Label;
        loop->SetEventEndTime(static_cast<double>(loopEnds[i].Milliseconds) + offset);
        int count = 0;
        if (attributes.loopCount.empty())
            loop->SetInfinityLoopFlag(true);
        else if (ParseDecimal(attributes.loopCount, count))
            loop->SetLoopCount(static_cast<unsigned int>(count));
        AddEvent(coreManager, target, loop, name, EventTypes::Loop,
                 static_cast<double>(loopStarts[i].Milliseconds) + offset, sender);
    }
}

KfOoBlock* CreateObject_KfOoBlock(KfCoreManager* coreManager, Selka2Object* cue, double duration,
                                  Core::ComponentBase* sender)
{
    if (!cue)
        return nullptr;
    auto* block = MakeFree<KfOoBlock>();
    if (!block)
        return nullptr;
    block->SetName(MakeUniqueChildName(
        cue, KfObjectBaseNames::GetBaseName(TypeInfoOf<KfOoBlock>(), -1) + "_" + cue->GetName()));
    block->SetBlockTransitionDestinationType(KfOoBlock::BlockTransitionDestinationType::NextBlock);
    if (duration > 0.0) {
        block->SetBlockDuration(duration);
    } else if (KfOoBlock* last = LastBlockOf(cue)) {
        block->SetBlockDuration(last->GetBlockDuration());
    } else {
        const float length = static_cast<float>(GetCueSynthLength(cue, false));
        if (length > 0.0f)
            block->SetBlockDuration(length);
    }
    return AddOrDiscard(coreManager, cue, block, sender) ? block : nullptr;
}

KfOoBlock* CreateBlocksToWaveformStarts(KfCoreManager* coreManager, Selka2Object* cue, Core::ComponentBase* sender)
{
    if (!coreManager || !cue)
        return nullptr;
    const double covered = SumOfBlocks(cue);
    std::vector<double> boundaries;
    if (auto* track = Selka::FindChildOf<KfOoCueSynthTrack>(cue)) {
        std::vector<double> starts;
        for (Selka2Object* child = track->GetFirstChild(); child; child = child->GetNextSibling())
            if (IsExactly<KfOoCueSynthWaveform>(child))
                starts.push_back(static_cast<KfOoCueSynthWaveform*>(child)->GetDelayTimeMS());
        std::stable_sort(starts.begin(), starts.end());
        bool remembered = false;
        double last = 0.0;
        for (double start : starts) {
            if (start < covered)
                continue;
            // The first region at or after the covered part starts the first
            // new block; regions closer than 1 ms share a block.
            if (!remembered) {
                remembered = true;
                last = start;
            } else if (start - last >= 1.0) {
                boundaries.push_back(start);
                last = start;
            }
        }
    }
    boundaries.push_back(GetCueSynthLength(cue, false));
    coreManager->BeginUpdate("Create Blocks");
    UpdateGroupGuard group(coreManager);
    KfOoBlock* block = nullptr;
    double previous = covered;
    for (double boundary : boundaries) {
        block = CreateObject_KfOoBlock(coreManager, cue, boundary - previous, sender);
        previous = boundary;
    }
    return block;
}

Selka2Object* CreateBlockDestFolder(KfCoreManager* coreManager, Selka2Object* block, const std::string& name,
                                    Core::ComponentBase* sender)
{
    auto* owner = dynamic_cast<KfOoBlock*>(block);
    if (!owner)
        return nullptr;
    auto* folder = MakeFree<KfOoBlockDestFolder>();
    if (!folder)
        return nullptr;
    auto* destination = MakeFree<KfOoBlockDest>();
    if (!destination) {
        Selka::DeleteTree(folder);
        return nullptr;
    }
    folder->SetName(name);
    folder->SetBlockDestType(KfOoBlockDestFolder::BlockDestType::Sequential);
    destination->SetName("BlockDest");
    destination->SetDestinationBlock(owner);
    Selka::AppendChild(folder, destination);
    return AddOrDiscard(coreManager, block, folder, sender) ? folder : nullptr;
}

Selka2Object* CreateBlockDest(KfCoreManager* coreManager, Selka2Object* folder, const std::string& name,
                              Core::ComponentBase* sender)
{
    auto* block = folder && IsExactly<KfOoBlockDestFolder>(folder) ? dynamic_cast<KfOoBlock*>(folder->GetParent())
                                                                  : nullptr;
    if (!block)
        return nullptr;
    auto* destination = MakeFree<KfOoBlockDest>();
    if (!destination)
        return nullptr;
    destination->SetName(name);
    destination->SetDestinationBlock(block);
    return AddOrDiscard(coreManager, folder, destination, sender) ? destination : nullptr;
}

KfOoSelectorLabel* CreateObject_KfOoSelectorLabel(KfCoreManager* coreManager, Selka2Object* selector,
                                                  const std::string& name, bool withDialog,
                                                  Core::ComponentBase* sender, QObject* dialogParent)
{
    auto* owner = dynamic_cast<KfOoSelector*>(selector);
    if (!owner || !coreManager)
        return nullptr;
    KfSelectorLabelChoice choice{name, false};
    if (withDialog) {
        const KfSelectorLabelDialogInput input{owner, name, !Selka::FindChildOf<KfOoSelectorLabel>(selector)};
        std::optional<KfSelectorLabelChoice> chosen =
            GetCreationDialogRunner().RunCreateSelectorLabel({coreManager, dialogParent}, input);
        if (!chosen)
            return nullptr;
        choice = *chosen;
    }
    auto* label = MakeFree<KfOoSelectorLabel>();
    if (!label)
        return nullptr;
    label->SetName(choice.name);
    coreManager->BeginUpdate("Create Selector Label");
    UpdateGroupGuard group(coreManager);
    if (!AddOrDiscard(coreManager, selector, label, sender))
        return nullptr;
    if (choice.setToDefault)
        coreManager->SetFieldValue(
            Core::UpdateObjectData(selector, "DefaultSelectorLabel", label, owner->GetDefaultSelectorLabel()),
            nullptr);
    return label;
}

KfOoBeatSync* CreateObject_KfOoBeatSync(KfCoreManager* coreManager, Selka2Object* cue, KfOoBeatSyncLabel* label,
                                        Selka2Object* insertAfter, Core::ComponentBase* sender)
{
    if (!coreManager || !cue)
        return nullptr;
    auto* beatSync = MakeFree<KfOoBeatSync>();
    if (!beatSync)
        return nullptr;
    beatSync->SetName(MakeUniqueChildName(cue, std::string("BeatSyncTrack")));
    beatSync->SetTargetLabel(label);
    Core::ObjectList created;
    {
        coreManager->BeginUpdate("Create BeatSyncTrack");
        UpdateGroupGuard group(coreManager);
        coreManager->SuspendNotifyEvent();
        bool added = false;
        if (insertAfter && insertAfter->GetParent() == cue) {
            int index = 0;
            for (Selka2Object* child = cue->GetFirstChild(); child && child != insertAfter;
                 child = child->GetNextSibling())
                ++index;
            added = coreManager->InsertObject(cue, index + 1, beatSync, sender);
        } else {
            added = coreManager->AddObject(cue, beatSync, sender);
        }
        if (!added) {
            coreManager->ResumeNotifyEvent();
            Selka::DeleteTree(beatSync);
            return nullptr;
        }
        created.push_back(beatSync);
        coreManager->ResumeNotifyEvent();
    }
    coreManager->NotifyCreateObjects(sender, created);
    return beatSync;
}

KfOoBeatSync* CreateBeatSyncWithParam(KfCoreManager* coreManager, Selka2Object* cue, KfOoBeatSyncLabel* label,
                                      Selka2Object* insertAfter, Core::ComponentBase* sender)
{
    if (!coreManager || !cue)
        return nullptr;
    Core::ObjectList created;
    KfOoBeatSync* beatSync = nullptr;
    {
        // One step: the track and its first parameter, announced together.
        coreManager->BeginUpdate("Create BeatSyncTrack");
        UpdateGroupGuard group(coreManager);
        coreManager->SuspendNotifyEvent();
        beatSync = CreateObject_KfOoBeatSync(coreManager, cue, label, insertAfter, nullptr);
        KfOoBeatSyncParam* param = beatSync ? CreateObject_KfOoBeatSyncParam(coreManager, beatSync, 0.0, nullptr)
                                            : nullptr;
        coreManager->ResumeNotifyEvent();
        if (beatSync)
            created.push_back(beatSync);
        if (param)
            created.push_back(param);
    }
    if (beatSync)
        coreManager->NotifyCreateObjects(sender, created);
    return beatSync;
}

KfOoBeatSyncParam* CreateObject_KfOoBeatSyncParam(KfCoreManager* coreManager, Selka2Object* beatSync,
                                                  double position, Core::ComponentBase* sender)
{
    if (!beatSync)
        return nullptr;
    auto* param = MakeFree<KfOoBeatSyncParam>();
    if (!param)
        return nullptr;
    param->SetName(MakeUniqueChildName(beatSync, std::string("BeatSyncParam")));
    param->SetDelayTimeMS(position);
    return AddOrDiscard(coreManager, beatSync, param, sender) ? param : nullptr;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
