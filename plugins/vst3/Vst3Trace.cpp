#include "plugins/vst3/Vst3Trace.h"

#include <atomic>
#include <mutex>

#include "plugins/PluginText.h"

namespace Qivx::SprockQt {

using namespace Vst3;

namespace {

struct TraceState {
    std::mutex mutex;
    Vst3TraceSink sink;
    std::atomic<bool> enabled{false};
};

TraceState& State()
{
    static TraceState state;
    return state;
}

void TraceBusesOf(IComponent* component, IUnitInfo* unitInfo, MediaType type, BusDirection direction,
                  const char* heading)
{
    Vst3Trace(heading);
    const int32 count = component->getBusCount(type, direction);
    if (count <= 0) {
        Vst3Trace("No such buses for this component.");
        return;
    }
    for (int32 index = 0; index < count; ++index) {
        WithSlack<BusInfo> bus;
        if (component->getBusInfo(type, direction, index, bus.value) != kResultOk)
            continue;
        Vst3TraceLine("[", index, "] ", Text128(bus.value.name), " channels: ", bus.value.channelCount,
                      " type: ", bus.value.busType == kMain ? "main" : "aux", " flags: ", bus.value.flags);
        if (!unitInfo) {
            Vst3Trace("    No unit info for this bus.");
            continue;
        }
        for (int32 channel = 0; channel < bus.value.channelCount; ++channel) {
            UnitID unit = 0;
            const tresult result = unitInfo->getUnitByBus(type, direction, index, channel, unit);
            if (result == kResultOk)
                Vst3TraceLine("    channel ", channel, ": unit ", unit);
            else if (result == kResultFalse)
                Vst3Trace("No related unit info this bus channel.");
            else
                Vst3Trace("Failed to get related unit info for this bus channel: " + ResultText(result));
        }
    }
}

} // namespace

void SetVst3TraceSink(Vst3TraceSink sink)
{
    TraceState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.enabled = static_cast<bool>(sink);
    state.sink = std::move(sink);
}

bool Vst3TraceEnabled() { return State().enabled.load(std::memory_order_relaxed); }

void Vst3Trace(const std::string& text)
{
    TraceState& state = State();
    if (!state.enabled.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.sink)
        state.sink(text);
}

std::string ResultText(tresult result)
{
    switch (result) {
    case kResultOk:
        return "succesful";
    case kResultFalse:
        return "result false";
    case kNotImplemented:
        return "not implemented";
    case kNoInterface:
        return "no interface";
    case kInternalError:
        return "internal error";
    case kNotInitialized:
        return "not initialized";
    case kOutOfMemory:
        return "out of memory";
    case kInvalidArgument:
        return "invalid argument";
    default:
        return "unknown error";
    }
}

tresult CheckResultAndTrace(tresult result, std::string_view label)
{
    if (result != kResultOk && Vst3TraceEnabled())
        Vst3Trace("Failed: " + ResultText(result) + " - " + std::string(label) + "\n");
    return result;
}

void TraceFactoryInfo(const PFactoryInfo& info, const std::vector<VST3ClassInfo>& classes)
{
    if (!Vst3TraceEnabled())
        return;
    Vst3Trace("--- Output Factory Info ---");
    Vst3TraceLine("Vendor: ", FixedText(info.vendor, sizeof info.vendor), ", URL: ",
                  FixedText(info.url, sizeof info.url), ", E-Mail: ", FixedText(info.email, sizeof info.email),
                  ", Flags: ", info.flags);
    Vst3Trace("--- Output Class Info ---");
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const VST3ClassInfo& c = classes[i];
        std::string subCategories;
        for (const std::string& sub : c.subCategories)
            subCategories += (subCategories.empty() ? "" : "|") + sub;
        Vst3TraceLine("[", i, "] ", c.name, " {", ClassIdToText(c.classId, true), "} category: ", c.category,
                      ", vendor: ", c.vendor, ", version: ", c.version, ", SDK: ", c.sdkVersion,
                      ", sub-categories: ", subCategories, ", cardinality: ", c.cardinality,
                      ", flags: ", c.classFlags);
    }
}

void TraceParameterInfo(IEditController* controller)
{
    if (!Vst3TraceEnabled())
        return;
    Vst3Trace("--- Output Parameter Info ---");
    const int32 count = controller->getParameterCount();
    for (int32 index = 0; index < count; ++index) {
        WithSlack<ParameterInfo> info;
        if (controller->getParameterInfo(index, info.value) != kResultOk)
            continue;
        Vst3TraceLine("[", index, "] id: ", info.value.id, ", title: ", Text128(info.value.title),
                      ", units: ", Text128(info.value.units), ", steps: ", info.value.stepCount,
                      ", default: ", info.value.defaultNormalizedValue, ", unit: ", info.value.unitId,
                      ", flags: ", info.value.flags);
    }
}

void TraceUnitInfo(IUnitInfo* unitInfo)
{
    if (!Vst3TraceEnabled())
        return;
    Vst3Trace("--- Output Unit Info ---");
    const int32 units = unitInfo->getUnitCount();
    for (int32 index = 0; index < units; ++index) {
        WithSlack<UnitInfo> unit;
        if (unitInfo->getUnitInfo(index, unit.value) != kResultOk)
            continue;
        Vst3TraceLine("[", index, "] id: ", unit.value.id, ", parent: ", unit.value.parentUnitId,
                      ", name: ", Text128(unit.value.name), ", program list: ", unit.value.programListId);
    }
    Vst3TraceLine("Selected Unit: ", unitInfo->getSelectedUnit());
    Vst3Trace("--- Output Program List Info ---");
    const int32 lists = unitInfo->getProgramListCount();
    for (int32 index = 0; index < lists; ++index) {
        WithSlack<ProgramListInfo> list;
        if (unitInfo->getProgramListInfo(index, list.value) != kResultOk) {
            Vst3Trace("Getting program info failed.");
            break;
        }
        Vst3TraceLine("[", index, "] id: ", list.value.id, ", name: ", Text128(list.value.name),
                      ", programs: ", list.value.programCount);
        for (int32 program = 0; program < list.value.programCount; ++program) {
            WithSlack<String128> name;
            unitInfo->getProgramName(list.value.id, program, name.value);
            Vst3TraceLine("    [", program, "] ", Text128(name.value));
        }
    }
}

void TraceBusInfo(IComponent* component, IUnitInfo* unitInfo)
{
    if (!Vst3TraceEnabled())
        return;
    Vst3Trace("--- Output Bus Info ---");
    TraceBusesOf(component, unitInfo, kAudio, kInput, "[Audio Input]");
    TraceBusesOf(component, unitInfo, kAudio, kOutput, "[Audio Output]");
    TraceBusesOf(component, unitInfo, kEvent, kInput, "[Event Input]");
    TraceBusesOf(component, unitInfo, kEvent, kOutput, "[Event Output]");
}

} // namespace Qivx::SprockQt
