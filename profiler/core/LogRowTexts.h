#pragma once

#include "profiler/core/LogTypes.h"
#include "profiler/objects/CommandBaseObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {

class PlaybackManager;

// One row of a record as the log shows it: most records give one, status
// records one per value (performance 6, loudness 3, streaming 2, a listener
// update 2).
struct LogRow {
    std::uint8_t itemType = 0;
    std::uint8_t action = 0;
    std::string name;
    std::string value;
};

// What the rows of a log's records look up: the cue names of playbacks and
// the category names (both may be missing).
struct LogRowContext {
    const PlaybackManager* playbacks = nullptr;
    const CategoryTable* categories = nullptr;
};

// The rows of one record, in their order. A command without a display form
// gives one row of "Unsupported Log" with the command's name; a record whose
// code names no command gives "Unknown Log".
std::vector<LogRow> RecordRows(const Objects::CommandBaseObject& object, const LogRowContext& context);

} // namespace Qivx::Zel2::Profiler
