#include "tests/plugins/fakes/FakeVst3Probe.h"

namespace QivFakeVst3 {

namespace {

struct Probe {
    Config config;
    std::vector<std::string> events;
    int entryCalls = 0;
    int unloads = 0;
    int liveObjects = 0;
    FUnknown* lastContext = nullptr;
    IPlugView* lastView = nullptr;
    IPlugFrame* lastFrame = nullptr;
};

Probe& State()
{
    static Probe probe;
    return probe;
}

} // namespace

void Reset()
{
    Probe& probe = State();
    probe.config = Config();
    probe.events.clear();
}

Config& GetConfig() { return State().config; }

void Record(const std::string& event) { State().events.push_back(event); }

std::vector<std::string>& Events() { return State().events; }

std::vector<std::string> EventsStartingWith(const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& event : State().events) {
        if (event.compare(0, prefix.size(), prefix) == 0)
            found.push_back(event);
    }
    return found;
}

int& EntryCalls() { return State().entryCalls; }

int& Unloads() { return State().unloads; }

int& LiveObjects() { return State().liveObjects; }

FUnknown*& LastContext() { return State().lastContext; }

IPlugView*& LastView() { return State().lastView; }

IPlugFrame*& LastFrame() { return State().lastFrame; }

} // namespace QivFakeVst3
