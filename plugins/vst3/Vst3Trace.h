#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/vst3/VST3Records.h"
#include "runtime/plugin/Vst3Factory.h"

// The diagnostic trace of the VST 3 hosting: a line at each step of a
// plug-in's life and at each call a plug-in makes. It is discarded unless a
// sink is set (tests set one), and lines are only composed then, so the
// trace costs nothing and never fails an operation.
namespace Qivx::SprockQt {

using Vst3TraceSink = std::function<void(const std::string& text)>;

// Null (the start) discards. Set before plug-ins run: the sink is called
// on whatever thread a plug-in calls from.
void SetVst3TraceSink(Vst3TraceSink sink);
bool Vst3TraceEnabled();
void Vst3Trace(const std::string& text);

// One line composed from its parts, numbers in decimal.
template <class... Parts>
void Vst3TraceLine(const Parts&... parts)
{
    if (!Vst3TraceEnabled())
        return;
    std::ostringstream line;
    (line << ... << parts);
    Vst3Trace(line.str());
}

// "succesful", "result false", ... and "unknown error" for any other code.
std::string ResultText(Vst3::tresult result);
// Traces "Failed: <result text> - <label>" when the code is not kResultOk;
// returns the code.
Vst3::tresult CheckResultAndTrace(Vst3::tresult result, std::string_view label);

// The dumps, under their headings; each only reads from the plug-in, and
// only while tracing.
void TraceFactoryInfo(const Vst3::PFactoryInfo& info, const std::vector<VST3ClassInfo>& classes);
void TraceParameterInfo(Vst3::IEditController* controller);
void TraceUnitInfo(Vst3::IUnitInfo* unitInfo);
void TraceBusInfo(Vst3::IComponent* component, Vst3::IUnitInfo* unitInfo);

} // namespace Qivx::SprockQt
