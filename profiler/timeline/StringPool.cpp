#include "profiler/timeline/StringPool.h"


#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>

namespace Qivx::Zel2::Profiler {

namespace {

enum LabelKind : int {
    kNumberedName = 0,
    kByteNumberedName = 3,
    kIdName = 4,
    kPlayer = 5,
    kHandle = 6,
    kSource = 7,
    kListener = 8,
    kTween = 9,
    kWaveBank = 10,
    kFloatParameter = 11,
    kIntParameter = 13,
    kTime = 16,
};

// Computed ids: the kind in the top four bits, the number below. Pool ids
// count up from 1 and never get there.
enum ComputedKind : int {
    kDecimalText = 1,
    kIntText = 2,
    kFloatText = 3,
    kTimeText = 4,
    kPlaybackText = 5,
    kVoiceText = 6,
};
constexpr int kKindShift = 60;
constexpr TextId kNumberMask = (TextId(1) << kKindShift) - 1;

int ComputedKindOf(TextId id) { return int(id >> kKindShift); }

std::uint64_t PackParameter(std::uint32_t parameterId, std::uint32_t valueBits)
{
    return std::uint64_t(parameterId) | (std::uint64_t(valueBits) << 32);
}

// A label is at most 52 characters, as the panes lay it out.
template <typename... Args>
std::string Printed(const char* format, Args... args)
{
    char buffer[53];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    if (length <= 0)
        return {};
    return std::string(buffer, std::min<std::size_t>(std::size_t(length), sizeof buffer - 1));
}

} // namespace

std::size_t StringPool::LabelKeyHash::operator()(const LabelKey& key) const noexcept
{
    return std::hash<int>{}(key.kind) ^ (std::hash<std::uint64_t>{}(key.value) << 1);
}

StringPool::StringPool()
{
    std::lock_guard lock(mutex_);
    nextId_ = 1;
}

TextId StringPool::Intern(const char* text)
{
    return text == nullptr ? 0 : Intern(std::string_view(text));
}

TextId StringPool::Intern(const std::string& text) { return Intern(std::string_view(text)); }

TextId StringPool::Intern(std::string_view text)
{
    if (text.empty())
        return 0;
    std::lock_guard lock(mutex_);
    return InternLocked(text);
}

TextId StringPool::InternLocked(std::string_view text)
{
    if (const auto found = texts_.find(text); found != texts_.end())
        return idByText_.at(std::string_view(*found));
    const std::string_view stored = *texts_.emplace(text).first;
    const TextId id = nextId_++;
    textById_.emplace(id, stored);
    idByText_.emplace(stored, id);
    return id;
}

std::string_view StringPool::GetText(TextId id) const
{
    std::lock_guard lock(mutex_);
    if (ComputedKindOf(id) != 0) {
        auto found = computedTexts_.find(id);
        if (found == computedTexts_.end())
            found = computedTexts_.emplace(id, ComputedText(id)).first;
        return found->second;
    }
    const auto found = textById_.find(id);
    return found != textById_.end() ? found->second : std::string_view();
}

QString StringPool::GetQString(TextId id) const
{
    if (ComputedKindOf(id) != 0)
        return QString::fromStdString(ComputedText(id));
    const std::string_view text = GetText(id);
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

TextId StringPool::Computed(int kind, std::uint64_t value) { return (TextId(kind) << kKindShift) | value; }

std::string StringPool::ComputedText(TextId id)
{
    const std::uint64_t value = id & kNumberMask;
    switch (ComputedKindOf(id)) {
    case kDecimalText: return std::to_string(value);
    case kIntText: return std::to_string(std::int32_t(std::uint32_t(value)));
    case kFloatText: return Printed("%f", double(std::bit_cast<float>(std::uint32_t(value))));
    case kTimeText: return FormatClockTime(value);
    case kPlaybackText: return Printed("Playback ID: 0x%x", unsigned(value));
    case kVoiceText: return Printed("Voice: 0x%x", unsigned(value));
    default: return {};
    }
}

TextId StringPool::DecimalText(std::uint64_t value)
{
    return value <= kNumberMask ? Computed(kDecimalText, value) : Intern(std::to_string(value));
}

TextId StringPool::IntText(std::int32_t value) { return Computed(kIntText, std::bit_cast<std::uint32_t>(value)); }

TextId StringPool::FloatText(float value) { return Computed(kFloatText, std::bit_cast<std::uint32_t>(value)); }

template <typename Format>
TextId StringPool::Label(int kind, std::uint64_t value, Format&& format)
{
    std::lock_guard lock(mutex_);
    const LabelKey key{kind, value};
    if (const auto found = labels_.find(key); found != labels_.end())
        return found->second;
    const std::string text = format();
    if (text.empty())
        return 0;
    const TextId id = InternLocked(text);
    labels_.emplace(key, id);
    return id;
}

TextId StringPool::InternNumberedName(int number, std::string_view text)
{
    return Label(kNumberedName, std::uint64_t(std::int64_t(number)), [&] { return std::string(text); });
}

TextId StringPool::InternByteNumberedName(std::uint8_t number, std::string_view text)
{
    return Label(kByteNumberedName, number, [&] { return std::string(text); });
}

TextId StringPool::InternIdName(int number, std::string_view text)
{
    return Label(kIdName, std::uint64_t(std::int64_t(number)), [&] { return std::string(text); });
}

TextId StringPool::PlayerLabel(std::uint64_t handle)
{
    return Label(kPlayer, handle, [&] { return Printed("Player: 0x%" PRIx64, handle); });
}

TextId StringPool::HandleLabel(std::uint64_t handle)
{
    return Label(kHandle, handle, [&] { return Printed("0x%" PRIx64, handle); });
}

TextId StringPool::SourceLabel(std::uint64_t handle)
{
    return Label(kSource, handle, [&] { return Printed("3DSource: 0x%" PRIx64, handle); });
}

TextId StringPool::ListenerLabel(std::uint64_t handle)
{
    return Label(kListener, handle, [&] { return Printed("Listener: 0x%" PRIx64, handle); });
}

TextId StringPool::TweenLabel(std::uint64_t handle)
{
    return Label(kTween, handle, [&] { return Printed("Tween: 0x%" PRIx64, handle); });
}

TextId StringPool::WaveBankLabel(std::uint64_t handle, int idNumber)
{
    return Label(kWaveBank, handle, [&] { return Printed("ID: %d KWB Hn: %" PRIx64, idNumber, handle); });
}

TextId StringPool::FloatParameterLabel(std::uint32_t parameterId, float value)
{
    return Label(kFloatParameter, PackParameter(parameterId, std::bit_cast<std::uint32_t>(value)), [&] {
        char number[16];
        std::snprintf(number, sizeof number, "%.*f", 3, double(value));
        return Printed("Param ID %d Value %s", int(parameterId), number);
    });
}

TextId StringPool::IntParameterLabel(std::uint32_t parameterId, std::int32_t value)
{
    return Label(kIntParameter, PackParameter(parameterId, std::bit_cast<std::uint32_t>(value)), [&] {
        char number[21];
        std::snprintf(number, sizeof number, "%d", int(value));
        return Printed("Param ID %d Value %s", int(parameterId), number);
    });
}

// One of these per playback, voice or record: computed, not stored.
TextId StringPool::PlaybackLabel(std::uint32_t playbackId) { return Computed(kPlaybackText, playbackId); }

TextId StringPool::VoiceLabel(std::uint32_t voiceId) { return Computed(kVoiceText, voiceId); }

TextId StringPool::TimeLabel(std::uint64_t microseconds)
{
    if (microseconds <= kNumberMask)
        return Computed(kTimeText, microseconds);
    return Label(kTime, microseconds, [&] { return FormatClockTime(microseconds); });
}

} // namespace Qivx::Zel2::Profiler
