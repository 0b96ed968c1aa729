#pragma once
// The texts of the profiler's view items: an item keeps a 64-bit id instead
// of a string, and generated labels (players, handles, times, parameters) are
// formatted once per key. Ids and texts stay valid for the pool's life, so a
// view from GetText may be read without the lock.
#include <QString>

#include "profiler/core/LogFormatters.h"

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Qivx::Zel2::Profiler {

using TextId = std::uint64_t;


class StringPool {
public:
    StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // 0 for a null or empty text, else the text's id (ids run from 1).
    TextId Intern(const char* text);
    TextId Intern(const std::string& text);
    TextId Intern(std::string_view text);

    // (null, 0) for an id never given out, 0 included.
    std::string_view GetText(TextId id) const;
    QString GetQString(TextId id) const;

    // Texts of a number, one per record in a long log: their ids hold the
    // number and the text is made when it is read, so they take no room in
    // the pool (GetText keeps the texts it was asked for a view of).
    TextId DecimalText(std::uint64_t value);
    TextId IntText(std::int32_t value);
    // As "%f" prints it.
    TextId FloatText(float value);

    // The caller's text under a number: the first text given for a number
    // is kept for it.
    TextId InternNumberedName(int number, std::string_view text);
    TextId InternByteNumberedName(std::uint8_t number, std::string_view text);
    TextId InternIdName(int number, std::string_view text);

    TextId PlayerLabel(std::uint64_t handle);
    TextId HandleLabel(std::uint64_t handle);
    TextId SourceLabel(std::uint64_t handle);
    TextId ListenerLabel(std::uint64_t handle);
    TextId TweenLabel(std::uint64_t handle);
    // Keyed by the handle alone.
    TextId WaveBankLabel(std::uint64_t handle, int idNumber);
    TextId FloatParameterLabel(std::uint32_t parameterId, float value);
    TextId IntParameterLabel(std::uint32_t parameterId, std::int32_t value);
    TextId PlaybackLabel(std::uint32_t playbackId);
    TextId VoiceLabel(std::uint32_t voiceId);
    // Microseconds as "hh:mm:ss.mmm", rounded to the millisecond.
    TextId TimeLabel(std::uint64_t microseconds);

private:
    struct LabelKey {
        int kind;
        std::uint64_t value;
        bool operator==(const LabelKey&) const = default;
    };
    struct LabelKeyHash {
        std::size_t operator()(const LabelKey& key) const noexcept;
    };

    TextId InternLocked(std::string_view text);
    static TextId Computed(int kind, std::uint64_t value);
    static std::string ComputedText(TextId id);
    template <typename Format>
    TextId Label(int kind, std::uint64_t value, Format&& format);

    mutable std::mutex mutex_;
    TextId nextId_ = 1;
    // Nodes never move, so the views below stay valid.
    std::set<std::string, std::less<>> texts_;
    std::unordered_map<TextId, std::string_view> textById_;
    std::unordered_map<std::string_view, TextId> idByText_;
    std::unordered_map<LabelKey, TextId, LabelKeyHash> labels_;
    // Texts of computed ids that GetText gave a view of; nodes never move.
    mutable std::unordered_map<TextId, std::string> computedTexts_;
};

} // namespace Qivx::Zel2::Profiler
