#pragma once
// A small log of one cue played by a player: its voice on a moving 3D
// source, a bus report, an error, a user log, the cue stopped by its limit,
// the voice and playback freed, a parameter set and a listener update, at
// fixed times, as the monitor sends them.
#include <QString>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

namespace QivProfilerTest {

// Log ids of the records, in log order.
enum DetailLogId : std::uint64_t {
    kStartLog = 1,
    kPlayerLog,
    kPlaybackLog,
    kSourceLog,
    kVoiceLog,
    kBusLog,
    kErrorLog,
    kUserLog,
    kLimitLog,
    kFreeVoiceLog,
    kFreePlaybackLog,
    kParameterLog,
    kListenerLog,
};

inline constexpr std::uint64_t kDetailOrigin = 1'000'000;

std::vector<std::vector<std::uint8_t>> DetailLogRecords();

// The tree as text: one line per row, two blanks of indent per level,
// "label = value"; a row with children is marked "[+]" when expanded and
// "[-]" when collapsed.
QString TreeText(const QTreeWidget& tree);

} // namespace QivProfilerTest
