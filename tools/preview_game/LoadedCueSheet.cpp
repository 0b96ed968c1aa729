#include "tools/preview_game/LoadedCueSheet.h"

#include "runtime/data/QivKestoExKcb.h"

#include <atomic>

namespace LoadedCueSheet {

namespace {

std::atomic<std::int32_t> gErrors{0};
// The runtime reports a provoked error on the thread that made the call.
thread_local bool tProvoking = false;

} // namespace

bool AttachStreamBank(QivKestoExKcbObj* kcb, const std::filesystem::path& path, const char* name)
{
    if (qivKestoExKcb_AttachKwbFile(kcb, nullptr, path.c_str(), name, nullptr, 0) == 0)
        return false;
    if (qivKestoExKcb_AwaitStreamBanks(kcb, name) != 0)
        return true;
    // A bank whose table failed stays unreadable: nothing may stream from it.
    qivKestoExKcb_DetachKwbFile(kcb, name);
    return false;
}

std::string DescribeOtherName(QivKestoExKcbObj* kcb, const std::string& asked)
{
    const char* own = qivKestoExKcb_GetName(kcb);
    const std::string name = own != nullptr ? own : "";
    if (name == asked)
        return {};
    return "the cue sheet " + asked + " holds the cue sheet " + (name.empty() ? std::string("of no name") : name);
}

void CountReport(const char* message)
{
    if (message != nullptr && message[0] == 'E' && !tProvoking)
        ++gErrors;
}

std::int32_t ErrorCount() { return gErrors.load(); }

Provoking::Provoking() { tProvoking = true; }
Provoking::~Provoking() { tProvoking = false; }

} // namespace LoadedCueSheet
