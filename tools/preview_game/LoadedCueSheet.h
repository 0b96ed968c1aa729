#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct QivKestoExKcbObj;

// What a game checks of a cue sheet it has loaded, whether it read it itself
// or a tool sent it.
namespace LoadedCueSheet {

// Attaches the stream bank `name` from `path` and waits until its table is
// read, so that a cue started next can stream from it; false when the file
// cannot be read or is refused, the bank then left detached.
bool AttachStreamBank(QivKestoExKcbObj* kcb, const std::filesystem::path& path, const char* name);

// The line that says a cue sheet is not the one asked for: `asked` is the
// name the game asked for (or the file's), empty when the cue sheet bears it.
std::string DescribeOtherName(QivKestoExKcbObj* kcb, const std::string& asked);

// Errors the runtime reported, counted by the runtime's report callback;
// those a game provokes on purpose while `Provoking` stands are not.
void CountReport(const char* message);
std::int32_t ErrorCount();
class Provoking {
public:
    Provoking();
    ~Provoking();
    Provoking(const Provoking&) = delete;
    Provoking& operator=(const Provoking&) = delete;
};

} // namespace LoadedCueSheet
