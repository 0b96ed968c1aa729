#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/plugin/Vst3Interfaces.h"

// What the fake VST 3 module is asked to be, and what it saw. A shared
// library of its own, linked by the tests and by the module, so that it
// stays loaded while the module is loaded and unloaded.
namespace QivFakeVst3 {

using namespace Qivx::Vst3;

// The fake's classes. The component's id is the text
// "0123456789ABCDEF0123456789ABCDEF" in COM order.
constexpr TUID kComponentClassId = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
constexpr char kComponentClassIdText[] = "0123456789ABCDEF0123456789ABCDEF";
constexpr TUID kControllerClassId = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                     0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

struct Bus {
    std::int32_t channels = 2;
    BusType type = kMain;
    bool defaultActive = true;
};

struct Parameter {
    ParamID id = 0;
    std::string title;
    std::string units;
    UnitID unitId = kRootUnitId;
    std::int32_t flags = ParameterInfo::kCanAutomate;
    double value = 0.0;
};

struct Unit {
    UnitID id = 0;
    UnitID parent = kRootUnitId;
    std::string name;
    ProgramListID programListId = kNoProgramListId;
};

struct ProgramList {
    ProgramListID id = 0;
    std::string name;
    std::vector<std::string> programs;
};

enum class ViewKind {
    // createView gives none and the controller is no view.
    None,
    // createView gives a new view.
    Created,
    // createView gives none; the controller answers IPlugView itself.
    Controller,
};

struct Config {
    // Answers of the calls the host may accept as not implemented.
    tresult setIoMode = kResultOk;
    tresult setupProcessing = kResultOk;
    tresult setActive = kResultOk;
    tresult setProcessing = kResultOk;
    tresult componentSetState = kResultOk;

    // The component is its own controller.
    bool singleComponent = false;
    std::vector<Bus> audioInputs{Bus{}};
    std::vector<Bus> audioOutputs{Bus{}};
    std::int32_t eventInputs = 0;
    // What process multiplies its input by.
    float gain = 0.5f;

    std::vector<Parameter> parameters;
    // Whether the controller has IUnitInfo, and what it reports.
    bool unitInfo = false;
    std::vector<Unit> units;
    std::vector<ProgramList> programLists;

    ViewKind view = ViewKind::None;
    bool viewSupportsPlatform = true;
    bool viewContentScale = true;
    // At scale 1; a view given a content scale multiplies it.
    std::int32_t viewWidth = 400;
    std::int32_t viewHeight = 300;

    std::vector<std::uint8_t> componentState{1, 2, 3};
    std::vector<std::uint8_t> controllerState{4, 5};

    // Written by the fake into every text it is asked for, so that a host
    // that gave no room behind a buffer is caught: this many units beyond
    // the text's nominal end.
    int overrunUnits = 0;
};

// Back to the defaults, with no events.
void Reset();
Config& GetConfig();

// "<role>.<call> <arguments>", in call order; the role is "component",
// "controller" or, for a single-component plug-in, "plugin".
void Record(const std::string& event);
std::vector<std::string>& Events();
// Events that begin with the text.
std::vector<std::string> EventsStartingWith(const std::string& prefix);

// Calls of the module's entry function and unloads of the module.
int& EntryCalls();
int& Unloads();
// Objects of the module alive now.
int& LiveObjects();
// The context the last component was initialised with, while it lives.
FUnknown*& LastContext();
// The last view given a frame, and that frame, while the view lives.
IPlugView*& LastView();
IPlugFrame*& LastFrame();

} // namespace QivFakeVst3
