#include "profiler/timeline/DetailLogFormatters.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/generated/PlaybackCommands.h"
#include "profiler/objects/generated/PlayerCommands.h"
#include "profiler/objects/generated/VoiceCommands.h"

#include <cstdio>

namespace Qivx::Zel2::Profiler {
namespace {

namespace O = Objects;

template <class T>
const T* As(const O::CommandBaseObjectPtr& record)
{
    return dynamic_cast<const T*>(record.get());
}

TextPair Pair(const QString& value, std::uint32_t id)
{
    TextPair pair;
    pair.value = value;
    pair.id = QString::number(id);
    return pair;
}

template <class T>
std::pair<std::uint64_t, std::uint64_t> VoiceIds(const T* voice)
{
    return {voice->playbackIdUnique64, voice->soundVoiceIdUnique64};
}

} // namespace

TextPair::TextPair(const char* valueText, const char* idText)
    : value(valueText ? QString::fromUtf8(valueText) : QString())
    , id(idText ? QString::fromUtf8(idText) : QString())
{
}

TextPair FormatParameterFloat32(const O::CommandBaseObjectPtr& record)
{
    const auto* set = As<O::ExPlayerParameter_SetParameterFloat32>(record);
    return set ? Pair(QString::number(double(set->paramFloat32), 'g', 6), set->paramId) : TextPair();
}

TextPair FormatParameterSint32(const O::CommandBaseObjectPtr& record)
{
    const auto* set = As<O::ExPlayerParameter_SetParameterSint32>(record);
    return set ? Pair(QString::number(set->paramSint32), set->paramId) : TextPair();
}

TextPair FormatParameterUint32(const O::CommandBaseObjectPtr& record)
{
    const auto* set = As<O::ExPlayerParameter_SetParameterUint32>(record);
    return set ? Pair(QString::number(static_cast<std::int32_t>(set->paramUint32)), set->paramId) : TextPair();
}

bool GetPlaybackPauseSwitch(const O::CommandBaseObjectPtr& record)
{
    const auto* pause = As<O::ExPlayback_Pause>(record);
    return pause && pause->sw != 0;
}

bool GetPlayerPauseSwitch(const O::CommandBaseObjectPtr& record)
{
    const auto* pause = As<O::ExPlayer_Pause>(record);
    return pause && pause->sw != 0;
}

QString FormatPlaybackResumeMode(const O::CommandBaseObjectPtr& record)
{
    const auto* resume = As<O::ExPlayback_Resume>(record);
    return resume ? QString::fromStdString(ResumeModeToText(resume->resumeMode)) : QString();
}

QString FormatPlayerResumeMode(const O::CommandBaseObjectPtr& record)
{
    const auto* resume = As<O::ExPlayer_Resume>(record);
    return resume ? QString::fromStdString(ResumeModeToText(resume->resumeMode)) : QString();
}

std::pair<std::uint64_t, std::uint64_t> GetVoiceEventIds(const O::CommandBaseObjectPtr& record)
{
    if (const auto* voice = As<O::SoundVoice_FreeVoice>(record))
        return VoiceIds(voice);
    if (const auto* voice = As<O::SoundVoice_Allocate>(record))
        return VoiceIds(voice);
    if (const auto* voice = As<O::SoundVoice_KillByLimit>(record))
        return VoiceIds(voice);
    if (const auto* voice = As<O::SoundVoice_Virtualize>(record))
        return VoiceIds(voice);
    if (const auto* voice = As<O::SoundVoice_UnVirtualize>(record))
        return VoiceIds(voice);
    return {0, 0};
}

std::string FormatUnsigned16(std::uint16_t value, int base)
{
    char buffer[21] = {};
    const char* format = base == 8 ? "%o" : base == 16 ? "%x" : "%d";
    std::snprintf(buffer, sizeof buffer, format, unsigned(value));
    return buffer;
}

std::shared_ptr<const O::ExPlaybackId> CastToPlaybackId(O::CommandBaseObjectPtr& record)
{
    auto playback = std::dynamic_pointer_cast<const O::ExPlaybackId>(record);
    if (playback)
        record.reset();
    return playback;
}

} // namespace Qivx::Zel2::Profiler
