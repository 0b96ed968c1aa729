#include "profiler/core/LogRowTexts.h"

#include "profiler/core/LogFormatters.h"
#include "profiler/core/LogVocabulary.h"
#include "profiler/core/PlaybackManager.h"
#include "profiler/core/ProfilerManager.h"
#include "profiler/objects/CommandRecord.h"
#include "profiler/objects/ParameterTable.h"
#include "profiler/objects/generated/Commands.h"

namespace Qivx::Zel2::Profiler {

namespace {

namespace O = Objects;

// The cue name the bookkeeping has for the playback a record refers to.
std::string CueOf(const LogRowContext& context, std::uint64_t logId)
{
    return context.playbacks != nullptr ? context.playbacks->GetPlaybackInfoByLogId(logId).cueName : "";
}

std::string CategoryName(const LogRowContext& context, std::uint32_t index)
{
    if (context.categories != nullptr)
        for (const CategoryEntry& category : *context.categories)
            if (category.index == index)
                return category.name;
    return {};
}

std::string Number(std::int64_t value) { return std::to_string(value); }

// Rows of the commands that have a display form; false for the others.
bool TypedRows(const O::CommandBaseObject& object, const LogRowContext& context, std::uint8_t item,
               std::uint8_t action, std::vector<LogRow>& rows)
{
    const auto one = [&](std::string name, std::string value = {}) {
        rows.push_back({item, action, std::move(name), std::move(value)});
    };
    const auto player = [&] { return FormatPlayer(static_cast<const O::ExPlayerObject&>(object).playerHn); };
    const auto playback = [&] {
        return FormatPlaybackId(static_cast<const O::ExPlaybackIdObject&>(object).playbackId);
    };
    switch (object.GetCommandId()) {
    case 26: one(player(), player()); return true;
    case 48: case 49: case 50: case 51: case 81: case 495: one(player()); return true;
    case 54: one(player(), Number(static_cast<const O::ExPlayer_Pause&>(object).sw)); return true;
    case 55: {
        const std::uint8_t mode = static_cast<const O::ExPlayer_Resume&>(object).resumeMode;
        const std::string text = ResumeModeToText(mode);
        one(player(), text.empty() ? Number(mode) : text);
        return true;
    }
    case 71: {
        const auto& set = static_cast<const O::ExPlayer_SetCueId&>(object);
        one(FormatPlayer(set.playerHn), Number(set.cueId));
        return true;
    }
    case 72: {
        const auto& set = static_cast<const O::ExPlayer_SetCueName&>(object);
        one(FormatPlayer(set.playerHn), std::string(set.cueName));
        return true;
    }
    case 73: {
        const auto& set = static_cast<const O::ExPlayer_SetCueIndex&>(object);
        one(FormatPlayer(set.playerHn), Number(set.cueIndex));
        return true;
    }
    case 74: {
        const auto& set = static_cast<const O::ExPlayer_SetData&>(object);
        one(FormatPlayer(set.playerHn), "Data: 0x" + FormatUnsigned(set.buffer, 16) + " Size: " + Number(set.size));
        return true;
    }
    case 75: {
        const auto& set = static_cast<const O::ExPlayer_SetFile&>(object);
        one(FormatPlayer(set.playerHn), std::string(set.path));
        return true;
    }
    case 76: {
        const auto& set = static_cast<const O::ExPlayer_SetContentId&>(object);
        one(FormatPlayer(set.playerHn), "Binder: 0x" + FormatUnsigned(set.fsBinderHn, 16) + " Content ID: " + Number(set.id));
        return true;
    }
    case 77: {
        const auto& set = static_cast<const O::ExPlayer_SetWaveId&>(object);
        one(FormatPlayer(set.playerHn), "KWB: 0x" + FormatUnsigned(set.kwbHn, 16) + " Wave ID: " + Number(set.waveId));
        return true;
    }
    case 164: {
        const auto& set = static_cast<const O::ExPlayer_TavenControlValue&>(object);
        one(std::string(set.tavenControlName), FormatFloat(set.tavenControlValue));
        return true;
    }
    case 202: {
        const auto& set = static_cast<const O::ExPlayerParameter_SetParameterFloat32&>(object);
        one(FormatPlayer(set.playerHn), "ID " + Number(set.paramId) + ": " + FormatFloat(set.paramFloat32));
        return true;
    }
    case 203: {
        const auto& set = static_cast<const O::ExPlayerParameter_SetParameterSint32&>(object);
        one(FormatPlayer(set.playerHn), "ID " + Number(set.paramId) + ": " + Number(set.paramSint32));
        return true;
    }
    case 204: {
        const auto& set = static_cast<const O::ExPlayerParameter_SetParameterUint32&>(object);
        one(FormatPlayer(set.playerHn), "ID " + Number(set.paramId) + ": " + Number(std::uint32_t(set.paramUint32)));
        return true;
    }
    case 212: {
        const auto& attach = static_cast<const O::ExPlayer_AttachTween&>(object);
        one(FormatPlayer(attach.playerHn), FormatTween(attach.tweenHn));
        return true;
    }
    case 496: one(FormatPlayer(static_cast<const O::ExPlayer_SetNextBlockIndex&>(object).playerHn)); return true;
    case 86: {
        const auto& id = static_cast<const O::ExPlaybackId&>(object);
        one(std::string(id.cueName), FormatPlaybackId(id.playbackId));
        return true;
    }
    case 52: case 53: case 56: case 57: case 205: one(playback()); return true;
    case 59: one(CueOf(context, object.GetLogId()), playback()); return true;
    case 117: one(CueOf(context, object.GetLogId()), FormatPlaybackId(static_cast<const O::ExCategory_CancelCuePlayback&>(object).playbackId)); return true;
    case 118: one(CueOf(context, object.GetLogId()), FormatPlaybackId(static_cast<const O::ExCue_StopByLimit&>(object).playbackId)); return true;
    case 119: one(CueOf(context, object.GetLogId()), FormatPlaybackId(static_cast<const O::ExCue_CancelCuePlayback&>(object).playbackId)); return true;
    case 131: {
        const auto& voice = static_cast<const O::SoundVoice_Allocate&>(object);
        one(FormatVoiceId(voice.soundVoiceIdUnique64), voice.sourceHn != 0 ? FormatSource(voice.sourceHn) : "");
        return true;
    }
    case 126: one(FormatVoiceId(static_cast<const O::SoundVoice_FreeVoice&>(object).soundVoiceIdUnique64)); return true;
    case 151: one(FormatVoiceId(static_cast<const O::SoundVoice_KillByLimit&>(object).soundVoiceIdUnique64)); return true;
    case 152: one(FormatVoiceId(static_cast<const O::SoundVoice_Virtualize&>(object).soundVoiceIdUnique64)); return true;
    case 153: one(FormatVoiceId(static_cast<const O::SoundVoice_UnVirtualize&>(object).soundVoiceIdUnique64)); return true;
    case 125: {
        const auto& volume = static_cast<const O::SoundVoice_Volume&>(object);
        one(FormatVoiceId(volume.soundVoiceIdUnique64), FormatFloat(volume.volume));
        return true;
    }
    case 114: one(Number(static_cast<const O::PlayerPoolPlayerInfo&>(object).playerPoolPlayerInfoId)); return true;
    case 112: {
        const auto& kcb = static_cast<const O::ExKcbHn&>(object);
        one(std::string(kcb.kcbName), Number(kcb.size));
        return true;
    }
    case 46: one(std::string(static_cast<const O::ExKcb_Release&>(object).kcbName)); return true;
    case 60: {
        const std::string_view text = static_cast<const O::ErrorCommand&>(object).errorString;
        const bool warning = !text.empty() && text.front() == 'W';
        rows.push_back({warning ? std::uint8_t(kLogItemWarning) : std::uint8_t(kLogItemError), action,
                        warning ? "Warning Log" : "Error Log", std::string(text)});
        return true;
    }
    case 149: one("User Log", std::string(static_cast<const O::UserLog&>(object).userLog)); return true;
    case 138: {
        const auto& load = static_cast<const O::CpuLoadAndUseVoicesObject&>(object);
        rows.push_back({kLogItemCpuLoad, action, {}, FormatFloat(load.cpuLoad)});
        rows.push_back({kLogItemVoiceCount, action, {}, Number(load.numUsedVoices)});
        rows.push_back({kLogItemAverageServerTime, action, {}, FormatFloat(load.averageServerTime)});
        rows.push_back({kLogItemAverageServerInterval, action, {}, FormatFloat(load.averageServerInterval)});
        rows.push_back({kLogItemPeakServerTime, action, {}, FormatFloat(load.maxServerTime)});
        rows.push_back({kLogItemPeakServerInterval, action, {}, FormatFloat(load.maxServerInterval)});
        return true;
    }
    case 141: one({}, "Start Logging"); return true;
    case 155:
    case 191: {
        const auto& loudness = static_cast<const O::LoudnessInfo&>(object);
        rows.push_back({kLogItemLoudnessIntegrated, action, {}, FormatFloat(loudness.integratedValue)});
        rows.push_back({kLogItemLoudnessMomentary, action, {}, FormatFloat(loudness.momentaryValue)});
        rows.push_back({kLogItemLoudnessShortTerm, action, {}, FormatFloat(loudness.shortTermValue)});
        return true;
    }
    case 156: {
        const auto& streaming = static_cast<const O::StreamingInfo&>(object);
        rows.push_back({kLogItemStreamingVoiceCount, action, {}, Number(streaming.numUsedVoices)});
        rows.push_back({kLogItemStreamingTotalMbps, action, {}, FormatFloat(streaming.totalBps)});
        return true;
    }
    case 163:
    case 192: one(std::string(static_cast<const O::KsrBusAnalyzeInfoAllCh&>(object).busName)); return true;
    case 207: one(Number(static_cast<const O::ChangesIgnored&>(object).modifiedParam)); return true;
    case 150: {
        const auto& config = static_cast<const O::ExCategoryConfig&>(object);
        one(std::string(config.categoryName), Number(config.id));
        return true;
    }
    case 123:
    case 124: {
        const auto& count = static_cast<const O::ExCategory_NumPlaybackCues&>(object);
        one(CategoryName(context, count.index), Number(count.numAllPlaybacksForKavun));
        return true;
    }
    case 80: {
        const auto& pool = static_cast<const O::ExVoicePoolHn&>(object);
        one(FormatVoicePool(pool.voicePoolHn));
        return true;
    }
    case 157: {
        const auto& pool = static_cast<const O::PlayerPool_NumVoices&>(object);
        one(FormatVoicePool(pool.voicePoolHn), Number(pool.numUsedVoices));
        return true;
    }
    case 168: one(std::string(static_cast<const O::ExGameVariableConfig&>(object).gameVariableName)); return true;
    case 169: one({}, FormatFloat(static_cast<const O::SetGameVariable&>(object).gameVariable)); return true;
    case 34:
    case 85: one(FormatListener(static_cast<const O::Ex3dListenerObject&>(object).listenerHn)); return true;
    case 144: {
        const auto& update = static_cast<const O::Ex3dListenerUpdate&>(object);
        const O::Vector3& p = update.posVectorPosition;
        const O::Vector3& f = update.posVectorForward;
        rows.push_back({item, action, FormatListener(update.listenerHn), FormatVector(p.x, p.y, p.z)});
        rows.push_back({item, kLogActionOrientationUpdate, FormatListener(update.listenerHn), FormatVector(f.x, f.y, f.z)});
        return true;
    }
    case 143: {
        const auto& update = static_cast<const O::Ex3dSourceUpdate&>(object);
        const O::Vector3& p = update.posVectorPosition;
        one(FormatSource(update.sourceHn), FormatVector(p.x, p.y, p.z));
        return true;
    }
    case 193: one("Config"); return true;
    case 194:
    case 195: one({}, Number(static_cast<const O::KsrRackBase&>(object).rackId)); return true;
    case 27: case 28: case 213: case 214: case 215: case 216:
        one(FormatTween(static_cast<const O::ExTweenBase&>(object).tweenHn));
        return true;
    default: return false;
    }
}

} // namespace

std::vector<LogRow> RecordRows(const Objects::CommandBaseObject& object, const LogRowContext& context)
{
    std::vector<LogRow> rows;
    const std::uint32_t index = CommandIndexOf(object);
    const std::uint8_t item = ItemTypeOf(index);
    if (item != kLogItemNone && TypedRows(object, context, item, ActionTypeOf(index), rows))
        return rows;
    if (object.GetRecord() != nullptr && index >= 1 && index <= 543)
        rows.push_back({kLogItemUnsupported, kLogActionNoDisplay, O::CommandName(static_cast<std::int32_t>(index)),
                        "Unsupported Log"});
    else
        rows.push_back({kLogItemUnknown, kLogActionNoDisplay, "Unknown Log", {}});
    return rows;
}

} // namespace Qivx::Zel2::Profiler
