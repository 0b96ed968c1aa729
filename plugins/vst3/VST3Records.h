#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/vst3/VST3ClassId.h"
#include "runtime/plugin/Vst3Controller.h"

// What the host keeps of a VST 3 plug-in, in its own types.
namespace Qivx::SprockQt {

// One class of a module, as its factory describes it.
struct VST3ClassInfo {
    VST3ClassId classId{};
    std::int32_t cardinality = 0;
    std::string category;
    std::string name;
    // The factory's vendor when the class names none.
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    std::vector<std::string> subCategories;
    std::uint32_t classFlags = 0;
};

enum class PluginStatus : std::int32_t {
    Created = 0,
    InterfacesLoaded = 1,
    Initialized = 2,
    ProcessingSetUp = 3,
    Active = 4,
    Processing = 5,
};

struct BusRecord {
    Vst3::MediaType mediaType = Vst3::kAudio;
    Vst3::BusType busType = Vst3::kMain;
    Vst3::BusDirection direction = Vst3::kInput;
    // Always 0 for event buses.
    Vst3::SpeakerArrangement speakerArrangement = 0;
    std::int32_t channelCount = 0;
    std::string name;
    bool defaultActive = false;
    bool active = false;
};

struct ParameterRecord {
    Vst3::ParamID id = 0;
    std::string title;
    std::string shortTitle;
    std::string units;
    // 0 for a continuous parameter.
    std::int32_t stepCount = 0;
    double defaultValue = 0.0;
    std::int32_t unitId = 0;
    bool canAutomate = false;
    bool readOnly = false;
    bool wrapAround = false;
    bool list = false;
    bool programChange = false;
    bool bypass = false;
};

// A program's name and its eight attributes, in the order "PlugInName",
// "PlugInCategory", "MusicalInstrument", "MusicalStyle", "MusicalCharacter",
// "StateType", "FilePathString", "FileName"; one that the plug-in does not
// give is empty.
struct ProgramRecord {
    std::string name;
    std::string attributes[8];
};

struct ProgramListRecord {
    std::string name;
    // -1 when the plug-in has no list of the asked id.
    std::int32_t id = -1;
    std::vector<ProgramRecord> programs;
};

struct UnitRecord {
    std::int32_t id = 0;
    std::int32_t parentId = -1;
    std::string name;
    // Empty and -1 when the unit has no program list.
    std::string programListName;
    std::int32_t programListId = -1;
    std::vector<ProgramRecord> programs;
    // The parameter that selects the unit's program; -1 when none.
    std::int32_t programChangeParameterId = -1;
};

// Either may be empty.
struct VST3PluginState {
    std::vector<std::uint8_t> componentState;
    std::vector<std::uint8_t> controllerState;
};

} // namespace Qivx::SprockQt
