#include "profiler/meters/ProfilerDetailLogViewer.h"

#include "profiler/core/DependentManager.h"
#include "profiler/core/LogFormatters.h"
#include "profiler/core/LogTypes.h"
#include "profiler/core/LogVocabulary.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/objects/CommandBaseObject.h"
#include "profiler/objects/ParameterTable.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/window/ProfilerViewManager.h"
#include "profiler/window/ViewItems.h"
#include "profiler/window/ViewManagerItemHost.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSizePolicy>
#include <QStringList>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Qivx::Zel2::Profiler {

namespace {

namespace O = Objects;

constexpr const char* kDetailContext = "Qivx::Zel2::Profiler::ProfilerDetailLogViewer";
constexpr const char* kDetailFormContext = "ProfilerDetailLogViewer";

// Parameters this pane reads that no field of the voice allocation keeps.
constexpr std::int32_t kVoiceHandleParameter = 113;
constexpr std::int32_t kPanTypeParameter = 282;
// A voice-stop cause that says no cause was given.
constexpr std::int32_t kDetailNoStopCause = 0x7FFFFFFE;

QString DetailTr(const char* text) { return QCoreApplication::translate(kDetailContext, text); }
QString DetailFormTr(const char* text) { return QCoreApplication::translate(kDetailFormContext, text); }

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())); }
QString Utf8(const std::string& text) { return QString::fromStdString(text); }
QString ClockText(std::uint64_t microseconds) { return Utf8(FormatClockTime(microseconds)); }
QString DecimalText(std::uint64_t value) { return QString::number(value); }
QString SignedText(std::int64_t value) { return QString::number(value); }
QString HexText(std::uint64_t value) { return QString::number(value, 16); }
QString PrefixedHexText(std::uint64_t value) { return QStringLiteral("0x") + HexText(value); }
QString GeneralText(double value, int digits = 6) { return QString::number(value, 'g', digits); }
QString FixedText(double value, int decimals) { return QString::number(value, 'f', decimals); }
QString ItemTypeText(std::uint8_t itemType) { return Utf8(ItemTypeToText(itemType)); }

// The untranslated labels, kept from the catalogue on purpose.
const QString kDetailRms = QStringLiteral("RMS");
const QString kDetailRackId = QStringLiteral("Rack Id");
const QString kPlaybackIdLabel = QStringLiteral("ExPlaybackId");
const QString kUniquePlaybackId = QStringLiteral("Unique Playback ID");
const QString kUniqueVoiceId = QStringLiteral("Unique Voice ID");

// Top-level labels that are always shown expanded.
const char* const kAlwaysExpanded[] = {"Items", "Peak", "RMS", "Play Cue"};

template <typename T>
const T* AsRecord(const O::CommandBaseObject& object)
{
    return dynamic_cast<const T*>(&object);
}

const O::ParameterEntry* FindRecordParameter(const O::CommandBaseObject& object, std::int32_t id)
{
    for (const O::ParameterEntry& entry : object.GetParameters())
        if (entry.id == id)
            return &entry;
    return nullptr;
}

std::uint64_t RecordIntegerParameter(const O::CommandBaseObject& object, std::int32_t id)
{
    const O::ParameterEntry* entry = FindRecordParameter(object, id);
    if (entry == nullptr)
        return 0;
    const std::int32_t type = O::ParameterType(id);
    return (type >= QIVKESTO_MONITOR_TYPE_U8 && type <= QIVKESTO_MONITOR_TYPE_S64) || type == QIVKESTO_MONITOR_TYPE_HANDLE
               ? entry->integer
               : 0;
}

QString DetailJoinedList(const O::ParameterEntry& entry, bool floats)
{
    QStringList items;
    for (std::uint16_t i = 0; i < entry.count && entry.data != nullptr; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, entry.data + 4 * std::size_t(i), 4);
        if (floats) {
            float value = 0.0F;
            std::memcpy(&value, &bits, 4);
            items << GeneralText(value);
        } else {
            items << SignedText(static_cast<std::int32_t>(bits));
        }
    }
    return QStringLiteral("[") + items.join(QStringLiteral(", ")) + QStringLiteral("]");
}

QString DetailVectorList(const O::ParameterEntry& entry)
{
    QStringList items;
    for (std::uint16_t i = 0; i < entry.count && entry.data != nullptr; ++i) {
        float xyz[3];
        std::memcpy(xyz, entry.data + 12 * std::size_t(i), sizeof xyz);
        items << QStringLiteral("(%1, %2, %3)").arg(GeneralText(xyz[0]), GeneralText(xyz[1]), GeneralText(xyz[2]));
    }
    return QStringLiteral("[") + items.join(QStringLiteral(", ")) + QStringLiteral("]");
}

O::Vector3 DetailVectorOf(const O::ParameterEntry& entry)
{
    O::Vector3 vector;
    std::memcpy(&vector.x, &entry.vector[0], 4);
    std::memcpy(&vector.y, &entry.vector[1], 4);
    std::memcpy(&vector.z, &entry.vector[2], 4);
    return vector;
}

struct DetailPerformanceFormat {
    std::uint8_t itemType;
    int precision;
    const char* unit;
};

// Precision and unit of each performance quantity, as its track shows it.
constexpr DetailPerformanceFormat kDetailPerformanceFormats[] = {
    {kLogItemCpuLoad, 2, "%"},
    {kLogItemVoiceCount, 0, ""},
    {kLogItemAverageServerTime, 2, "ms"},
    {kLogItemAverageServerInterval, 2, "ms"},
    {kLogItemPeakServerTime, 2, "ms"},
    {kLogItemPeakServerInterval, 2, "ms"},
    {kLogItemCueCountInCategory, 0, ""},
    {kLogItemStreamingVoiceCount, 0, ""},
    {kLogItemStreamingTotalMbps, 2, "Mbps"},
    {kLogItemVoiceCountPerVoicePool, 0, ""},
    {kLogItemGameVariable, 3, ""},
};

bool IsKnownTime(std::uint64_t time) { return time != 0 && time != kNoValue; }

bool IsKnownPlayback(const PlaybackInfo& info) { return info.kind != 0; }

} // namespace

QString DetailLevelText(float linear)
{
    double level = linear > 0.0F ? 20.0 * std::log10(double(linear)) : -96.0;
    level = std::clamp(level, -96.0, 96.0);
    return GeneralText(level, 4) + QStringLiteral(" dB");
}

QString DetailParameterValue(std::int32_t valueType, const O::ParameterEntry& entry)
{
    switch (valueType) {
    case QIVKESTO_MONITOR_TYPE_U8: return DecimalText(std::uint8_t(entry.integer));
    case QIVKESTO_MONITOR_TYPE_S16: return DecimalText(std::uint16_t(entry.integer));
    case QIVKESTO_MONITOR_TYPE_S32: return DecimalText(std::uint32_t(entry.integer));
    case QIVKESTO_MONITOR_TYPE_S64: return DecimalText(entry.integer);
    case QIVKESTO_MONITOR_TYPE_FLOAT: return GeneralText(entry.real);
    case QIVKESTO_MONITOR_TYPE_STRING: {
        if (entry.data == nullptr || entry.count == 0)
            return {};
        const auto* text = reinterpret_cast<const char*>(entry.data);
        const void* nul = std::memchr(text, 0, entry.count);
        const std::size_t length = nul != nullptr ? std::size_t(static_cast<const char*>(nul) - text) : entry.count;
        return Utf8(std::string_view(text, length));
    }
    case QIVKESTO_MONITOR_TYPE_HANDLE: return QStringLiteral("0x%1").arg(HexText(entry.integer));
    case QIVKESTO_MONITOR_TYPE_BYTES16:
    case QIVKESTO_MONITOR_TYPE_BLOCK128: {
        // The 16 bytes as the sender's GUID: a 32-bit and two 16-bit numbers
        // in its byte order, then 8 bytes.
        std::uint32_t data1 = 0;
        std::uint16_t data2 = 0;
        std::uint16_t data3 = 0;
        std::memcpy(&data1, entry.block, 4);
        std::memcpy(&data2, entry.block + 4, 2);
        std::memcpy(&data3, entry.block + 6, 2);
        const std::uint8_t* b = entry.block + 8;
        return QUuid(data1, data2, data3, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]).toString();
    }
    case QIVKESTO_MONITOR_TYPE_INT_ARRAY: return DetailJoinedList(entry, false);
    case QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY: return DetailVectorList(entry);
    case QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY: return DetailJoinedList(entry, true);
    default: return {};
    }
}

QString DetailPerformanceValue(std::uint8_t itemType, double value, bool withUnit)
{
    for (const DetailPerformanceFormat& format : kDetailPerformanceFormats)
        if (format.itemType == itemType)
            return QString::number(value, 'f', format.precision) +
                   (withUnit ? QString::fromLatin1(format.unit) : QString());
    return {};
}

// Builds the rows of one record; lives for one ShowLog.
class ProfilerDetailLogViewer::Builder {
public:
    Builder(ProfilerDetailLogViewer& pane, const TextLogItem& item)
        : pane_(pane), hub_(*pane.viewManager_), item_(item), object_(*item.object),
          playbacks_(hub_.GetPlaybackManager()), dependencies_(hub_.GetDependentManager())
    {
    }

    void Build();

private:
    QTreeWidgetItem* Row(const QString& label, const QString& value, QTreeWidgetItem* parent = nullptr)
    {
        return pane_.AddRow(label, value, parent);
    }
    QTreeWidgetItem* Row(const char* label, const QString& value, QTreeWidgetItem* parent = nullptr)
    {
        return pane_.AddRow(DetailTr(label), value, parent);
    }
    void VectorRows(const O::Vector3& vector, QTreeWidgetItem* parent)
    {
        Row(QStringLiteral("x"), GeneralText(vector.x), parent);
        Row(QStringLiteral("y"), GeneralText(vector.y), parent);
        Row(QStringLiteral("z"), GeneralText(vector.z), parent);
    }
    void VectorGroup(const char* label, const O::Vector3& vector) { VectorRows(vector, Row(label, {})); }

    O::CommandBaseObjectPtr Fetch(std::uint64_t logId) const
    {
        return logId == kNoValue ? nullptr : hub_.FindLogs(logId);
    }
    PlaybackInfo PlaybackByKey(std::uint64_t key) const
    {
        return playbacks_ ? playbacks_->GetPlaybackInfoLocked(key) : PlaybackInfo{};
    }
    PlaybackInfo PlaybackById(std::uint32_t id) const
    {
        return playbacks_ ? playbacks_->GetPlaybackInfoById(id) : PlaybackInfo{};
    }
    std::vector<std::uint64_t> Children(std::uint16_t kind) const
    {
        return dependencies_ ? dependencies_->GetChildren(kind, object_.GetLogId()) : std::vector<std::uint64_t>{};
    }
    std::vector<std::uint64_t> Parents(std::uint16_t kind) const
    {
        return dependencies_ ? dependencies_->GetParents(kind, object_.GetLogId()) : std::vector<std::uint64_t>{};
    }

    void PlaybackTimeRows(const PlaybackInfo& info, QTreeWidgetItem* parent);
    void PlaybackRows(const PlaybackInfo& info, bool grouped, bool asTarget);
    void VoiceChildRows(const std::vector<std::uint64_t>& children, const char* group);
    void CueSheetRow(std::string_view name, std::uint64_t handle, QTreeWidgetItem* parent = nullptr)
    {
        Row(ItemTypeText(kLogItemCueSheet), Utf8(FormatCueSheet(name, handle)), parent);
    }
    void ItemStatusRows();
    void ActionRows();
    void ItemObjectRows();
    void CueRows();
    void VoiceRows();
    void ParameterRows(QTreeWidgetItem* parent);
    void ShowMessage(const char* label);

    ProfilerDetailLogViewer& pane_;
    ProfilerViewManager& hub_;
    const TextLogItem& item_;
    const O::CommandBaseObject& object_;
    std::shared_ptr<PlaybackManager> playbacks_;
    std::shared_ptr<DependentManager> dependencies_;
};

void ProfilerDetailLogViewer::Builder::Build()
{
    Row("Time", ClockText(item_.time));
    Row("Server Time", ClockText(object_.GetTimeStamp()));
    Row("Type", ItemTypeText(item_.itemType));
    if (item_.name != 0)
        Row("Name", Utf8(pane_.pool_.GetText(item_.name)));
    if (item_.actionType != 0)
        Row("Action", Utf8(ActionTypeToText(item_.actionType)));
    ItemStatusRows();
    ActionRows();
    ItemObjectRows();
    if (item_.itemType == kLogItemPlayer && item_.actionType == kLogActionSetTavenControlValue)
        if (const auto* control = AsRecord<O::ExPlayer_TavenControlValue>(object_)) {
            Row("TAVEN Control Name", Utf8(control->tavenControlName));
            Row("TAVEN Control ID", SignedText(control->tavenControlId));
            Row("Value", GeneralText(control->tavenControlValue, 3));
        }
    QTreeWidgetItem* items = Row("Items", {});
    ParameterRows(items);
}

void ProfilerDetailLogViewer::Builder::PlaybackTimeRows(const PlaybackInfo& info, QTreeWidgetItem* parent)
{
    const TimeRange range = hub_.ToRelativeRange(info.startTime, info.endTime);
    const std::uint64_t play = range.first;
    const std::uint64_t stop = range.second;
    if (IsKnownTime(play))
        Row("Play Time Point", ClockText(play), parent);
    if (IsKnownTime(stop))
        Row("Stop Time Point", ClockText(stop), parent);
    if (IsKnownTime(play) && IsKnownTime(stop))
        Row("Playback Time", ClockText(stop < play ? 0 : stop - play), parent);
}

void ProfilerDetailLogViewer::Builder::PlaybackRows(const PlaybackInfo& info, bool grouped, bool asTarget)
{
    if (!IsKnownPlayback(info))
        return;
    const O::CommandBaseObjectPtr opening = Fetch(info.logIndex);
    const auto* playback = opening ? AsRecord<O::ExPlaybackId>(*opening) : nullptr;
    if (playback == nullptr)
        return;
    QTreeWidgetItem* parent = grouped ? Row(asTarget ? "Target Item" : "Trigger Item", {}) : nullptr;
    Row(kPlaybackIdLabel, PrefixedHexText(playback->playbackId), parent);
    Row(kUniquePlaybackId, DecimalText(playback->playbackIdUnique64), parent);
    Row(ItemTypeText(kLogItemPlayer), Utf8(FormatPlayer(playback->playerHn)), parent);
    CueSheetRow(playback->kcbName, playback->kcbHn, parent);
    PlaybackTimeRows(info, parent);
    if (grouped || !dependencies_)
        return;
    const std::vector<std::uint64_t> children = dependencies_->GetChildren(kDependencyVoice, opening->GetLogId());
    VoiceChildRows(children, "Child Items");
}

// The voice allocations among the related records, each with its type and
// its playback's times.
void ProfilerDetailLogViewer::Builder::VoiceChildRows(const std::vector<std::uint64_t>& children, const char* group)
{
    if (children.empty())
        return;
    QTreeWidgetItem* top = Row(group, {});
    for (std::uint64_t child : children) {
        const O::CommandBaseObjectPtr record = Fetch(child);
        const auto* allocate = record ? AsRecord<O::SoundVoice_Allocate>(*record) : nullptr;
        if (allocate == nullptr)
            continue;
        const auto handle = static_cast<std::uint32_t>(RecordIntegerParameter(*record, kVoiceHandleParameter));
        QTreeWidgetItem* voice = Row(Utf8(FormatVoice(handle)), {}, top);
        Row("Type", ItemTypeText(CommandIdToItemType(record->GetCommandId())), voice);
        PlaybackTimeRows(PlaybackByKey(allocate->playbackIdUnique64), voice);
    }
}

void ProfilerDetailLogViewer::Builder::ItemStatusRows()
{
    switch (item_.itemType) {
    case kLogItemBusPeaksAndRms: {
        const auto* bus = AsRecord<O::KsrBusAnalyzeInfoAllCh>(object_);
        if (bus == nullptr)
            return;
        QTreeWidgetItem* peak = Row("Peak", {});
        QTreeWidgetItem* rms = Row(kDetailRms, {});
        int channel = 1;
        for (const O::ChannelLevel& level : bus->channelLevels) {
            const QString label = QStringLiteral("%1ch").arg(channel++);
            Row(label, DetailLevelText(level.peakLevel), peak);
            Row(label, DetailLevelText(level.rmsLevel), rms);
        }
        if (const auto* withRack = AsRecord<O::KsrBusAnalyzeInfoAllChWithRackId>(object_))
            Row(ItemTypeText(kLogItemKsrRack), SignedText(withRack->rackId));
        return;
    }
    case kLogItemVoiceCountPerVoicePool:
        if (const auto* voices = AsRecord<O::PlayerPool_NumVoices>(object_)) {
            Row("Voice Pool Type", Utf8(hub_.GetVoicePoolTypeText(voices->voicePoolHn)));
            Row(ItemTypeText(kLogItemVoiceCountPerVoicePool), DecimalText(voices->numUsedVoices));
        }
        return;
    case kLogItemKsrRack:
        if (const auto* config = AsRecord<O::KsrRackConfig>(object_)) {
            Row("Server Frequency", GeneralText(config->serverFrequency));
            Row("Num Buses", DecimalText(config->numBuses));
            Row("Output Channels", DecimalText(config->outputChannels));
            Row("Speaker Mapping", Utf8(SpeakerMappingToText(std::uint32_t(config->speakerMapping))));
            Row("Output SamplingRate", SignedText(config->outputSamplingRate));
            Row("Sound RendererType", Utf8(RendererTypeToText(std::uint32_t(config->soundRendererType))));
            Row("Output KSR Rack", SignedText(config->rackId2));
        } else if (const auto* rack = AsRecord<O::KsrRackBase>(object_)) {
            Row(ItemTypeText(kLogItemKsrRack), SignedText(rack->rackId));
        }
        return;
    case kLogItemChangesIgnored: {
        const auto* ignored = AsRecord<O::ChangesIgnored>(object_);
        if (ignored == nullptr)
            return;
        switch (ignored->targetKind) {
        case 1: Row("ID", DecimalText(ignored->target.number)); break;
        case 2: {
            const char* name = ignored->target.name;
            const char* end = std::find(name, name + sizeof ignored->target.name, '\0');
            Row("Name", Utf8(std::string_view(name, std::size_t(end - name))));
            break;
        }
        case 3: Row("Index", DecimalText(ignored->target.number)); break;
        default: Row(QString(), QString()); break;
        }
        QString value;
        if (ignored->valueKind == 1)
            value = FixedText(ignored->value.real, 3);
        else if (ignored->valueKind == 2 || ignored->valueKind == 3)
            value = SignedText(ignored->value.signedValue);
        Row("Value ignored", value);
        Row("Reason for ignoring", Utf8(IgnoreReasonToText(ignored->modificationIgnoredReason)));
        return;
    }
    case kLogItemCpuLoad:
    case kLogItemVoiceCount:
    case kLogItemAverageServerTime:
    case kLogItemAverageServerInterval:
    case kLogItemPeakServerTime:
    case kLogItemPeakServerInterval:
    case kLogItemCueCountInCategory:
    case kLogItemStreamingVoiceCount:
    case kLogItemStreamingTotalMbps:
    case kLogItemGameVariable: {
        if (item_.actionType != kLogActionUpdateValue)
            return;
        double value = 0.0;
        if (item_.valueKind == kValueFloat)
            value = item_.value.Get<float>();
        else if (item_.valueKind == kValueInt || item_.valueKind == kValueCount)
            value = item_.value.Get<std::int32_t>();
        Row("Value", DetailPerformanceValue(item_.itemType, value, true));
        return;
    }
    default: return;
    }
}

void ProfilerDetailLogViewer::Builder::ActionRows()
{
    switch (item_.actionType) {
    case kLogActionStop:
        if (const auto* free = AsRecord<O::SoundVoice_FreeVoice>(object_))
            if (free->voiceStopReason != kDetailNoStopCause)
                Row("Cause", Utf8(VoiceStopCauseToText(free->voiceStopReason)));
        return;
    case kLogActionKillByVoiceLimitation:
        if (const auto* kill = AsRecord<O::SoundVoice_KillByLimit>(object_)) {
            QString text;
            if (kill->byVoiceGroupLimitation)
                text = Utf8(VoiceLimitGroupExceededText());
            else if (kill->byVoicePoolLimitation)
                text = Utf8(VoicePoolExceededText());
            if (kill->byVoiceGroupLimitation || kill->byVoicePoolLimitation) {
                Row("Description", text);
                pane_.ShowText(text);
            }
        }
        return;
    case kLogActionUpdateVolume:
        if (const auto* volume = AsRecord<O::SoundVoice_Volume>(object_))
            Row("Volume", FixedText(volume->volume, 3));
        else if (item_.valueKind == kValueFloat)
            Row("Volume", FixedText(item_.value.Get<float>(), 3));
        return;
    case kLogActionSetCueId:
        if (const auto* set = AsRecord<O::ExPlayer_SetCueId>(object_)) {
            CueSheetRow(set->kcbName, set->kcbHn);
            Row("Cue ID", DecimalText(set->cueId));
        }
        return;
    case kLogActionSetCueName:
        if (const auto* set = AsRecord<O::ExPlayer_SetCueName>(object_)) {
            CueSheetRow(set->kcbName, set->kcbHn);
            Row("Cue Name", Utf8(set->cueName));
        }
        return;
    case kLogActionSetCueIndex:
        if (const auto* set = AsRecord<O::ExPlayer_SetCueIndex>(object_)) {
            CueSheetRow(set->kcbName, set->kcbHn);
            Row("Cue Index", DecimalText(set->cueIndex));
        }
        return;
    case kLogActionPause: {
        bool on = false;
        if (const auto* player = AsRecord<O::ExPlayer_Pause>(object_))
            on = player->sw != 0;
        else if (const auto* playback = AsRecord<O::ExPlayback_Pause>(object_))
            on = playback->sw != 0;
        Row("Pause switch", on ? QStringLiteral("True") : QStringLiteral("False"));
        return;
    }
    case kLogActionResume: {
        QString mode;
        if (const auto* player = AsRecord<O::ExPlayer_Resume>(object_))
            mode = Utf8(ResumeModeToText(player->resumeMode));
        else if (const auto* playback = AsRecord<O::ExPlayback_Resume>(object_))
            mode = Utf8(ResumeModeToText(playback->resumeMode));
        Row("Resume mode", mode);
        return;
    }
    case kLogActionSetNextBlockIndex:
        if (const auto* set = AsRecord<O::ExPlayer_SetNextBlockIndex>(object_))
            Row("Next block index", SignedText(set->blockIndex));
        return;
    case kLogActionSetData:
        if (const auto* set = AsRecord<O::ExPlayer_SetData>(object_)) {
            Row("Buffer pointer", PrefixedHexText(set->buffer));
            Row("Buffer size", SignedText(set->size));
        }
        return;
    case kLogActionSetFile:
        if (const auto* set = AsRecord<O::ExPlayer_SetFile>(object_)) {
            Row("Filesystem binder handle", PrefixedHexText(set->fsBinderHn));
            Row("File path", Utf8(set->path));
        }
        return;
    case kLogActionSetContentId:
        if (const auto* set = AsRecord<O::ExPlayer_SetContentId>(object_)) {
            Row("Filesystem binder handle", PrefixedHexText(set->fsBinderHn));
            Row("File ID", SignedText(set->id));
        }
        return;
    case kLogActionSetWaveId:
        if (const auto* set = AsRecord<O::ExPlayer_SetWaveId>(object_)) {
            Row("KWB handle", PrefixedHexText(set->kwbHn));
            Row("Waveform ID", SignedText(set->waveId));
        }
        return;
    case kLogActionSetParameter: {
        QString id;
        QString value;
        if (const auto* real = AsRecord<O::ExPlayerParameter_SetParameterFloat32>(object_)) {
            id = DecimalText(real->paramId);
            value = GeneralText(real->paramFloat32);
        } else if (const auto* signedValue = AsRecord<O::ExPlayerParameter_SetParameterSint32>(object_)) {
            id = DecimalText(signedValue->paramId);
            value = SignedText(signedValue->paramSint32);
        } else if (const auto* unsignedValue = AsRecord<O::ExPlayerParameter_SetParameterUint32>(object_)) {
            id = DecimalText(unsignedValue->paramId);
            value = DecimalText(static_cast<std::uint32_t>(unsignedValue->paramUint32));
        }
        Row("Parameter ID", id);
        Row("Value set to", value);
        return;
    }
    default: return;
    }
}

void ProfilerDetailLogViewer::Builder::CueRows()
{
    if (const auto* free = AsRecord<O::ExPlaybackInfo_FreeInfo>(object_)) {
        PlaybackRows(PlaybackByKey(free->playbackIdUnique64), false, true);
    } else if (const auto* playback = AsRecord<O::ExPlaybackId>(object_)) {
        PlaybackRows(PlaybackByKey(playback->playbackIdUnique64), false, true);
    } else if (const auto* category = AsRecord<O::ExCategory_CancelCuePlayback>(object_)) {
        PlaybackRows(PlaybackById(category->playbackId), true, true);
    } else if (const auto* cue = AsRecord<O::ExCue_CancelCuePlayback>(object_)) {
        PlaybackRows(PlaybackById(cue->playbackId), true, true);
    } else if (const auto* limit = AsRecord<O::ExCue_StopByLimit>(object_)) {
        const std::uint32_t kind = limit->voiceStopReason;
        if (kind == 47 || kind == 82)
            Row("Category Cue Limit", {});
        else if (kind == 54)
            Row("Cue Limit", {});
        PlaybackRows(PlaybackById(limit->playbackId), true, true);
        if (limit->causePlaybackId != kNoPlaybackId)
            PlaybackRows(PlaybackById(limit->causePlaybackId), true, false);
    } else {
        return;
    }
    for (std::uint64_t parent : Parents(kDependencyPlayback)) {
        const O::CommandBaseObjectPtr record = Fetch(parent);
        const auto* playback = record ? AsRecord<O::ExPlaybackId>(*record) : nullptr;
        if (playback == nullptr)
            continue;
        Row("Parent Cue (the Cue called this Cue)", Utf8(playback->cueName));
        Row("Cue Sheet of Parent Cue", Utf8(playback->kcbName));
    }
}

void ProfilerDetailLogViewer::Builder::VoiceRows()
{
    std::uint64_t playbackKey = 0;
    std::uint64_t voiceKey = 0;
    if (const auto* free = AsRecord<O::SoundVoice_FreeVoice>(object_)) {
        playbackKey = free->playbackIdUnique64;
        voiceKey = free->soundVoiceIdUnique64;
    } else if (const auto* allocate = AsRecord<O::SoundVoice_Allocate>(object_)) {
        playbackKey = allocate->playbackIdUnique64;
        voiceKey = allocate->soundVoiceIdUnique64;
    } else if (const auto* kill = AsRecord<O::SoundVoice_KillByLimit>(object_)) {
        playbackKey = kill->playbackIdUnique64;
        voiceKey = kill->soundVoiceIdUnique64;
    } else if (const auto* virtualize = AsRecord<O::SoundVoice_Virtualize>(object_)) {
        playbackKey = virtualize->playbackIdUnique64;
        voiceKey = virtualize->soundVoiceIdUnique64;
    } else if (const auto* back = AsRecord<O::SoundVoice_UnVirtualize>(object_)) {
        playbackKey = back->playbackIdUnique64;
        voiceKey = back->soundVoiceIdUnique64;
    }
    const PlaybackInfo playback =
        playbacks_ && playbackKey != 0 ? playbacks_->GetPlaybackInfoByPlaybackId(playbackKey) : PlaybackInfo{};
    if (!IsKnownPlayback(playback) || playback.logIndex == kNoValue)
        return;
    if (playbacks_)
        PlaybackTimeRows(playbacks_->GetPlaybackInfoBySource(voiceKey), nullptr);
    const O::CommandBaseObjectPtr opening = Fetch(playback.logIndex);
    if (const auto* cue = opening ? AsRecord<O::ExPlaybackId>(*opening) : nullptr) {
        QTreeWidgetItem* group = Row("Play Cue", {});
        Row(ItemTypeText(kLogItemPlayer), Utf8(FormatPlayer(cue->playerHn)), group);
        CueSheetRow(cue->kcbName, cue->kcbHn, group);
        Row(ItemTypeText(kLogItemCue), Utf8(cue->cueName), group);
        const PlaybackInfo cuePlayback = PlaybackByKey(cue->playbackIdUnique64);
        if (IsKnownPlayback(cuePlayback))
            PlaybackTimeRows(cuePlayback, group);
    }
    if (const auto* allocate = AsRecord<O::SoundVoice_Allocate>(object_)) {
        const auto panType = static_cast<std::uint32_t>(RecordIntegerParameter(object_, kPanTypeParameter));
        Row("Pan Type", Utf8(PanTypeToText(panType)));
        Row("Stream Type", Utf8(StreamTypeToText(allocate->streamType)));
        Row(kDetailRackId, SignedText(allocate->rackId));
        Row("3D Source Handle",
            allocate->sourceHn != 0 ? QStringLiteral("0x%1").arg(HexText(allocate->sourceHn)) : DetailTr("None"));
    }
    Row(kUniqueVoiceId, DecimalText(voiceKey));
    const std::vector<std::uint64_t> parents = Parents(kDependencyVoice);
    if (parents.empty())
        return;
    QTreeWidgetItem* group = Row("Parent Cue", {});
    for (std::uint64_t parent : parents) {
        const O::CommandBaseObjectPtr record = Fetch(parent);
        const auto* cue = record ? AsRecord<O::ExPlaybackId>(*record) : nullptr;
        if (cue == nullptr)
            continue;
        Row("Name", Utf8(cue->cueName), group);
        Row(kPlaybackIdLabel, PrefixedHexText(cue->playbackId), group);
        Row(kUniquePlaybackId, DecimalText(cue->playbackIdUnique64), group);
        PlaybackTimeRows(PlaybackByKey(cue->playbackIdUnique64), group);
    }
}

void ProfilerDetailLogViewer::Builder::ShowMessage(const char* label)
{
    if (item_.valueKind != kValueText)
        return;
    const QString message = Utf8(pane_.pool_.GetText(item_.value.Get<TextId>()));
    if (message.isEmpty())
        return;
    Row(label, message);
    pane_.ShowText(message);
}

void ProfilerDetailLogViewer::Builder::ItemObjectRows()
{
    switch (item_.itemType) {
    case kLogItemPlayer:
        if (const auto* player = AsRecord<O::ExPlayerObject>(object_))
            Row("ExPlayer handle", PrefixedHexText(player->playerHn));
        return;
    case kLogItemCue: CueRows(); return;
    case kLogItemVoice: VoiceRows(); return;
    case kLogItemCueSheet:
        if (item_.actionType != kLogActionCreate && item_.actionType != kLogActionHnInfo)
            return;
        if (const auto* kcb = AsRecord<O::ExKcbHn>(object_)) {
            Row("Handle ID", HexText(kcb->kcbHn));
            Row("GUID", Utf8(FormatGuid(kcb->guid.data())));
            Row("Cue count", DecimalText(kcb->numCues));
            Row("KCB data size", SignedText(kcb->size));
        }
        return;
    case kLogItemError: ShowMessage("Error Message"); return;
    case kLogItemUserLog: ShowMessage("User Log"); return;
    case kLogItemCategory:
        if (const auto* category = AsRecord<O::ExCategoryConfig>(object_))
            Row("Category ID", DecimalText(category->id));
        return;
    case kLogItemVoicePool:
        if (const auto* pool = AsRecord<O::ExVoicePoolHn>(object_)) {
            Row("Voice Pool Type", Utf8(VoicePoolTypeToText(std::uint32_t(pool->soundFormat))));
            Row("Voice Pool Handle", QStringLiteral("0x%1").arg(HexText(pool->voicePoolHn)));
        }
        return;
    case kLogItemGameVariable:
        if (const auto* config = AsRecord<O::ExGameVariableConfig>(object_))
            Row("Game Variable ID", DecimalText(config->id));
        else if (const auto* set = AsRecord<O::SetGameVariable>(object_))
            Row("Game Variable ID", DecimalText(set->index));
        return;
    case kLogItemListener:
        if (const auto* listener = AsRecord<O::Ex3dListenerObject>(object_))
            Row("Listener ID", QStringLiteral("0x%1").arg(HexText(listener->listenerHn)));
        if (const auto* update = AsRecord<O::Ex3dListenerUpdate>(object_)) {
            VectorGroup("Position", update->posVectorPosition);
            VectorGroup("Forward", update->posVectorForward);
            VectorGroup("Cone", update->posVectorUpward);
        }
        return;
    case kLogItemSource3d: {
        if (const auto* source = AsRecord<O::Ex3dSourceObject>(object_))
            Row("3D Source ID", QStringLiteral("0x%1").arg(HexText(source->sourceHn)));
        VoiceChildRows(Children(kDependencyVoice), "Related Voices");
        if (const auto* update = AsRecord<O::Ex3dSourceUpdate>(object_)) {
            VectorGroup("Position", update->posVectorPosition);
            VectorGroup("Velocity", update->posVectorVelocity);
            VectorGroup("Cone", update->posVectorCone);
            Row("Taven Delta", FixedText(update->maxAngleTavenDelta, 3));
            Row("Enable Priority Decay", QStringLiteral("0x") + SignedText(update->enablePriorityDecay));
            Row("Region Handle", PrefixedHexText(update->regionHn));
            Row("Transceiver Handle", PrefixedHexText(update->transceiverHn));
        }
        return;
    }
    case kLogItemTween:
        if (const auto* create = AsRecord<O::ExTween_Create>(object_)) {
            Row("Parameter Type/ID", Utf8(FormatTweenParameter(create->tweenParamType, create->tweenParamId)));
        } else if (const auto* to = AsRecord<O::ExTween_MoveTo>(object_)) {
            Row("Goal value", FixedText(to->tweenValue, 3));
            Row("Time (ms)", DecimalText(to->tweenTime));
        } else if (const auto* from = AsRecord<O::ExTween_MoveFrom>(object_)) {
            Row("Starting value", FixedText(from->tweenValue, 3));
            Row("Time (ms)", DecimalText(from->tweenTime));
        }
        return;
    default: return;
    }
}

void ProfilerDetailLogViewer::Builder::ParameterRows(QTreeWidgetItem* parent)
{
    const O::ParameterList* parameters = &object_.GetParameters();
    // Some classes free their list once their fields are taken; the record
    // copy still holds the parameters.
    O::ParameterList decoded;
    if (parameters->empty() && object_.GetRecord() != nullptr) {
        const std::uint8_t* record = object_.GetRecord();
        decoded = O::ParseParameters(record, std::min<std::size_t>(O::RecordLength(record), object_.GetRecordCapacity()));
        parameters = &decoded;
    }
    for (const O::ParameterEntry& entry : *parameters) {
        const char* name = O::ParameterName(entry.id);
        const std::int32_t type = O::ParameterType(entry.id);
        QTreeWidgetItem* row = Row(QString::fromUtf8(name != nullptr ? name : ""), DetailParameterValue(type, entry), parent);
        if (type == QIVKESTO_MONITOR_TYPE_VECTOR)
            VectorRows(DetailVectorOf(entry), row);
    }
}

ProfilerDetailLogViewer::ProfilerDetailLogViewer(ProfilerViewManager* viewManager, QWidget* parent)
    : QWidget(parent), viewManager_(viewManager), layout_(new QVBoxLayout(this)), tree_(new QTreeWidget(this)),
      textBox_(new QPlainTextEdit(this)), showBinary_(new QAction(QStringLiteral("Show Binary Data"), this))
{
    if (viewManager_ != nullptr)
        host_ = std::make_unique<ViewManagerItemHost>(*viewManager_, pool_);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ProfilerDetailLogViewer"));
    resize(400, 300);
    setWindowTitle(DetailFormTr("Form"));
    layout_->setObjectName(QStringLiteral("verticalLayout"));
    layout_->setSizeConstraint(QLayout::SetMinimumSize);

    tree_->setObjectName(QStringLiteral("treeWidget"));
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({DetailFormTr("Property"), DetailFormTr("Value")});
    tree_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    tree_->header()->setCascadingSectionResizes(false);
    tree_->header()->setMinimumSectionSize(100);
    tree_->header()->setDefaultSectionSize(250);
    layout_->addWidget(tree_);

    textBox_->setObjectName(QStringLiteral("plainTextEdit"));
    textBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    textBox_->setMaximumHeight(200);
    textBox_->setReadOnly(true);
    layout_->addWidget(textBox_);
    textBox_->hide();

    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { expanded_[item->text(0)] = true; });
    connect(tree_, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* item) { expanded_[item->text(0)] = false; });
}

ProfilerDetailLogViewer::~ProfilerDetailLogViewer() = default;

void ProfilerDetailLogViewer::LogStarted(ProfilerEventInterface*, EventArgs*) { ClearView(); }

void ProfilerDetailLogViewer::AllReset(ProfilerEventInterface*, EventArgs*) { ClearView(); }

void ProfilerDetailLogViewer::LogSelected(ProfilerViewEventInterface*, std::uint64_t logId) { ShowLog(logId); }

void ProfilerDetailLogViewer::ClearView()
{
    textBox_->hide();
    tree_->clear();
    update();
}

void ProfilerDetailLogViewer::ShowText(const QString& text)
{
    textBox_->show();
    textBox_->setPlainText(text);
}

QTreeWidgetItem* ProfilerDetailLogViewer::AddRow(const QString& label, const QString& value, QTreeWidgetItem* parent)
{
    auto* item = new QTreeWidgetItem(QStringList{label, value});
    if (parent != nullptr) {
        parent->addChild(item);
        return item;
    }
    tree_->addTopLevelItem(item);
    expanded_.try_emplace(label, false);
    return item;
}

// Groups get their children after they are made, so the remembered states
// are applied once the tree is whole.
void ProfilerDetailLogViewer::ApplyExpandedStates()
{
    for (int row = 0; row < tree_->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = tree_->topLevelItem(row);
        const QString label = item->text(0);
        bool open = expanded_[label];
        for (const char* always : kAlwaysExpanded)
            if (label == DetailTr(always) || label == QLatin1String(always))
                open = true;
        item->setExpanded(open);
        // Expanding a row without children signals nothing.
        expanded_[label] = open;
    }
}

void ProfilerDetailLogViewer::ShowLog(std::uint64_t logId)
{
    ClearView();
    binary_.clear();
    if (viewManager_ == nullptr || host_ == nullptr)
        return;
    const O::CommandBaseObjectPtr object = viewManager_->FindLogs(logId);
    if (!object)
        return;
    std::vector<TextLogItemPtr> items;
    AppendTextLogItems(*host_, object, items);
    if (items.empty()) {
        // The text log leaves out records it cannot place (a voice whose
        // playback is unknown, an empty message); their own fields still
        // show here.
        const std::uint8_t itemType = ItemTypeOf(object->GetCommandId());
        if (itemType == kLogItemNone)
            return;
        auto item = std::make_unique<TextLogItem>();
        item->object = object;
        item->itemType = itemType;
        item->actionType = ActionTypeOf(object->GetCommandId());
        item->time = viewManager_->ToRelativeTime(object->GetTimeStamp());
        item->logId = object->GetLogId();
        items.push_back(std::move(item));
    }
    if (!items.front() || !items.front()->object)
        return;
    Builder(*this, *items.front()).Build();
    ApplyExpandedStates();
    tree_->resizeColumnToContents(0);
    if (const std::uint8_t* record = object->GetRecord()) {
        const std::size_t length = std::min<std::size_t>(O::RecordLength(record), object->GetRecordCapacity());
        binary_ = QByteArray(reinterpret_cast<const char*>(record), int(length));
    }
    update();
}

} // namespace Qivx::Zel2::Profiler
