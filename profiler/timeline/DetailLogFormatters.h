#pragma once
// Values of particular records as the detail log shows them. Each takes a
// record, checks its class and gives a neutral result for any other.
#include "profiler/objects/CommandBaseObject.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace Qivx::Zel2::Profiler {

namespace Objects {
class ExPlaybackId;
}

// A value text and an id text.
struct TextPair {
    TextPair() = default;
    // A null pointer gives a null text.
    TextPair(const char* value, const char* id);

    // Assigns (value, id) into the two outputs.
    void AssignTo(QString& valueOut, QString& idOut) const
    {
        valueOut = value;
        idOut = id;
    }

    QString value;
    QString id;
};

TextPair FormatParameterFloat32(const Objects::CommandBaseObjectPtr& record);
TextPair FormatParameterSint32(const Objects::CommandBaseObjectPtr& record);
// The value's 32 bits printed as a signed number.
TextPair FormatParameterUint32(const Objects::CommandBaseObjectPtr& record);
bool GetPlaybackPauseSwitch(const Objects::CommandBaseObjectPtr& record);
bool GetPlayerPauseSwitch(const Objects::CommandBaseObjectPtr& record);
QString FormatPlaybackResumeMode(const Objects::CommandBaseObjectPtr& record);
QString FormatPlayerResumeMode(const Objects::CommandBaseObjectPtr& record);
// (playback id, voice id) of a voice being freed, allocated, killed by a
// limit, virtualised or brought back; (0, 0) for any other record.
std::pair<std::uint64_t, std::uint64_t> GetVoiceEventIds(const Objects::CommandBaseObjectPtr& record);
// Base 8 or 16 (lower case, no prefix); any other base gives decimal.
std::string FormatUnsigned16(std::uint16_t value, int base);
// The record as a playback id, taking over the input's reference; empty,
// with the input left as it was, for any other record.
std::shared_ptr<const Objects::ExPlaybackId> CastToPlaybackId(Objects::CommandBaseObjectPtr& record);

} // namespace Qivx::Zel2::Profiler
