#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/vst3/VST3Plugin.h"
#include "plugins/vst3/VST3PluginFactory.h"
#include "plugins/vst3/VST3Records.h"

namespace Qivx::SprockQt {

// A VST 3 plug-in as the effect plug-in manager keeps it: the opened module,
// the live plug-in made from one of its classes, the programs of all its
// units in one list, and whether its editor is open.
class VST3Instance {
public:
    // Opens the module, converts the 32-digit class id (COM order) and
    // creates the plug-in. Throws "Failed to convert ClassID" for a text
    // that is not 32 characters long, and what opening and creating throw;
    // nothing is kept then.
    static std::unique_ptr<VST3Instance> Create(const std::string& modulePath, const std::string& classIdText,
                                                const HostNameFunction& hostName);
    // The plug-in goes before the module it came from.
    ~VST3Instance();
    VST3Instance(const VST3Instance&) = delete;
    VST3Instance& operator=(const VST3Instance&) = delete;

    VST3Plugin& GetPlugin() const { return *plugin_; }
    const VST3PluginFactory& GetFactory() const { return *factory_; }
    const std::vector<ProgramRecord>& GetPrograms() const { return programs_; }

    // The first input bus (and a side-chain second one) gets the arrangement
    // of `inputs` channels unless the plug-in's input buses are kept; the
    // first output bus that of `outputs`. The caller suspends before and
    // resumes after.
    bool SetChannelLayout(bool keepInputArrangement, std::int32_t inputs, std::int32_t outputs);

    VST3PluginState GetState() const { return plugin_->GetState(); }
    void SetState(const VST3PluginState& state) { plugin_->SetState(state); }

    bool IsEditorOpen() const { return editorOpen_; }
    void SetEditorOpen(bool open) { editorOpen_ = open; }

    // A class version "a.b.c" as (a << 16) | (b << 8) | c; a missing part,
    // or one that does not begin with a digit, counts as 0.
    static std::int32_t ParseVersion(const std::string& version);
    // 2 when a sub-category is exactly "Fx", plus 4 when one is exactly
    // "Instrument".
    static std::int32_t GetCategory(const std::vector<std::string>& subCategories);

private:
    VST3Instance() = default;

    std::unique_ptr<VST3PluginFactory> factory_;
    std::unique_ptr<VST3Plugin> plugin_;
    std::vector<ProgramRecord> programs_;
    bool editorOpen_ = false;
};

// The arrangement for a channel count; 0 (no speakers) for counts without one.
Vst3::SpeakerArrangement SpeakerArrangementForChannels(std::int32_t channels);

// The name every VST 3 plug-in is told its host has.
std::string GetVst3HostName(Vst3::IPluginFactory* factory, const Vst3::PFactoryInfo& factoryInfo,
                            const VST3ClassInfo& classInfo);

} // namespace Qivx::SprockQt
