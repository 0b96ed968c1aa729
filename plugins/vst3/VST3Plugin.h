#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plugins/PluginEditorHost.h"
#include "plugins/vst3/VST3Records.h"
#include "runtime/plugin/Vst3Factory.h"
#include "runtime/plugin/Vst3View.h"

namespace Qivx::Vst3 {
class ParameterChanges;
class EventList;
} // namespace Qivx::Vst3

namespace Qivx::SprockQt {

// Receives the rectangle an open editor's view asks for.
class EditorResizeListener {
public:
    virtual void OnEditorResize(const Vst3::ViewRect& rect) = 0;

protected:
    ~EditorResizeListener() = default;
};

// The name a new plug-in's host context reports, from the module's factory
// and the class.
using HostNameFunction =
    std::function<std::string(Vst3::IPluginFactory* factory, const Vst3::PFactoryInfo& factoryInfo,
                              const VST3ClassInfo& classInfo)>;

// One live VST 3 plug-in: its component with its edit controller, brought
// from creation to processing in a fixed order and shut down in the reverse
// one. Construction and Resume report refused calls by throwing; the rest
// traces them and goes on. The processing code calls the plug-in through
// the references and buffers handed out here.
class VST3Plugin {
public:
    class HostContext;
    class Impl;

    // A VST 3 call that failed: "Failed <code>" and ": <text>" when there is
    // a text.
    class Error : public std::runtime_error {
    public:
        Error(Vst3::tresult result, const std::string& text);
        Vst3::tresult GetResult() const { return result_; }

    private:
        Vst3::tresult result_;
    };

    VST3Plugin(std::unique_ptr<Impl> impl, HostContext* hostContext);
    virtual ~VST3Plugin();
    VST3Plugin(const VST3Plugin&) = delete;
    VST3Plugin& operator=(const VST3Plugin&) = delete;

    // Kept for the next Resume (44100 Hz and 2048 samples at first).
    void SetSamplingRate(std::int32_t rate);
    void SetBlockSize(std::int32_t samples);
    // Processing setup, buffers, activation, processing.
    void Resume();
    void Suspend();
    // Activates each audio bus as the caller's records say and asks for their
    // arrangements; false when the plug-in refuses the arrangements. Lists
    // shorter than the plug-in's buses throw std::out_of_range.
    bool SetAudioBusesActive(const std::vector<BusRecord>& inputs, const std::vector<BusRecord>& outputs);

    VST3PluginState GetState() const;
    void SetState(const VST3PluginState& state);

    // From the host context, on the plug-in's threads.
    void PushBackParameterChange(Vst3::ParamID id, double value, std::int32_t sampleOffset);
    void RestartComponent(std::int32_t flags);

    Vst3::IComponent* GetComponent() const;
    Vst3::IAudioProcessor* GetAudioProcessor() const;
    Vst3::IEditController* GetEditController() const;
    // Null when the plug-in has none.
    Vst3::IMidiMapping* GetMidiMapping() const;
    const VST3ClassInfo& GetClassInfo() const;
    std::string GetEffectName() const;
    Vst3::ParameterChanges* GetInputParameterChanges() const;
    Vst3::EventList* GetInputEvents() const;
    // One per bus, in bus order, pointing into the instance's channel storage.
    Vst3::AudioBusBuffers* GetAudioInputBusBuffers() const;
    Vst3::AudioBusBuffers* GetAudioOutputBusBuffers() const;
    std::int32_t GetNumBuses(Vst3::MediaType type, Vst3::BusDirection direction) const;
    // Copies of the input and output audio bus records.
    std::pair<std::vector<BusRecord>, std::vector<BusRecord>> GetAudioBusInfos() const;
    PluginStatus GetStatus() const;
    HostContext* GetHostContext() const { return hostContext_; }

    // Parameters, units and programs, read once at initialisation; values
    // always come from the controller.
    std::int32_t GetNumParameters() const;
    // The index must be below the count (std::out_of_range otherwise).
    const ParameterRecord& GetParameterInfoByIndex(std::int32_t index) const;
    double GetParameterValueByIndex(std::int32_t index) const;
    double PlainToNormalizedByIndex(std::int32_t index, double plainValue) const;
    // Empty when the plug-in refuses the conversion.
    std::string GetParameterValueString(Vst3::ParamID id, double normalizedValue) const;
    std::int32_t GetNumUnits() const;
    const UnitRecord& GetUnitInfoByIndex(std::int32_t index) const;
    // -1 when the unit is unknown or selects no programs.
    std::int32_t GetProgramIndex(std::int32_t unitId) const;
    void SetProgramIndex(std::uint32_t programIndex, std::int32_t unitId);

    // The plug-in's editor in a parent window given by its X11 window id.
    bool ProbeEditor(NativeWindowHandle parent);
    // All zero when there is no usable view.
    Vst3::ViewRect GetPreferredEditorSize(NativeWindowHandle parent);
    bool OpenEditor(NativeWindowHandle parent, EditorResizeListener* listener);
    void CloseEditor();

private:
    std::unique_ptr<Impl> impl_;
    HostContext* hostContext_;
};

// A new plug-in of the class; throws what construction throws.
std::unique_ptr<VST3Plugin> CreateVST3Plugin(Vst3::IPluginFactory* factory, const Vst3::PFactoryInfo& factoryInfo,
                                             const VST3ClassInfo& classInfo, const HostNameFunction& hostName);

} // namespace Qivx::SprockQt
