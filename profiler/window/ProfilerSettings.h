#pragma once
// The windowed profiler's two settings stores and the clock text of its
// microsecond times.
#include "profiler/timeline/ProfilerSequencerManager.h"

#include <QSettings>
#include <QString>

#include <cstdint>
#include <memory>

namespace Qivx::Zel2::Profiler {

// The program's own store: "language", "ipHistory", "protocolVersionItemPair".
std::unique_ptr<QSettings> OpenApplicationSettings();
// The panes' store: window layout and the tool bar's, dialogs' and panes' keys.
std::unique_ptr<QSettings> OpenProfilerSettings();

// A hand-edited or damaged store must not leak junk into the panes: a value
// that is not a bool (or "true"/"false"/"1"/"0"), or not an integer, reads
// as the fallback.
bool ReadStoredBool(const QSettings& store, const QString& key, bool fallback);
int ReadStoredInt(const QSettings& store, const QString& key, int fallback);

// The interface language when "language" is not stored: 1 (Japanese) on a
// Japanese system, else 0 (English).
int DefaultLanguage();
// The stored "language" of the application store, else DefaultLanguage().
int StoredLanguage();

// "H:MM:SS.mmm", rounded half up to whole milliseconds; hours take as many
// digits as they need.
QString FormatTime(std::uint64_t microseconds);
inline QString FormatTimeUs(std::uint64_t microseconds) { return FormatTime(microseconds); }
// "<first> - <second> (<first µs> - <second µs>)".
QString FormatTimeRange(TimeRange range);

} // namespace Qivx::Zel2::Profiler
