#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "plugins/vst3/VST3Plugin.h"
#include "runtime/plugin/Vst3Controller.h"
#include "runtime/plugin/Vst3ProcessLists.h"
#include "runtime/plugin/Vst3View.h"

// The inside of a VST3Plugin, shared by the files that implement it.
namespace Qivx::SprockQt {

// The audio buses of one direction and the buffers handed to process.
struct AudioBusGroup {
    Vst3::BusDirection direction = Vst3::kInput;
    std::vector<BusRecord> records;
    std::vector<Vst3::AudioBusBuffers> buffers;
};

// The event buses of one direction, with the places of the active ones.
struct EventBusGroup {
    Vst3::BusDirection direction = Vst3::kInput;
    std::vector<BusRecord> records;
    std::unordered_map<std::int32_t, std::int32_t> ordinalOfBus;
    std::unordered_map<std::int32_t, std::int32_t> busOfOrdinal;
};

// The samples of one direction: channel i starts at sample i x block size.
struct ChannelBufferStorage {
    std::vector<float> samples;
    std::vector<float*> channels;
    std::uint32_t channelCount = 0;
    std::uint32_t samplesPerChannel = 0;
};

class VST3Plugin::Impl {
public:
    Impl(Vst3::IPluginFactory* factory, const Vst3::PFactoryInfo& factoryInfo, const VST3ClassInfo& classInfo,
         HostContext* hostContext);
    ~Impl();

    PluginStatus Status() const { return static_cast<PluginStatus>(status.load()); }
    void SetStatus(PluginStatus value) { status.exchange(static_cast<std::int32_t>(value)); }

    void Resume();
    void Suspend();
    bool SetAudioBusesActive(const std::vector<BusRecord>& inputs, const std::vector<BusRecord>& outputs);
    void PushBackParameterChange(Vst3::ParamID id, double value, std::int32_t sampleOffset);
    void RestartComponent(std::int32_t flags);

    // Parameters, units and programs (VST3PluginParameters.cpp).
    void LoadParameters();
    void LoadUnits();
    ProgramListRecord ReadProgramList(Vst3::ProgramListID listId) const;
    const UnitRecord* FindUnit(std::int32_t unitId, std::size_t* position = nullptr) const;

    // The editor's view (VST3PluginEditor.cpp): the view made once and kept,
    // or the code of the failure.
    Vst3::tresult CreateView();
    void DetachView();

    Vst3::PFactoryInfo factoryInfo;
    VST3ClassInfo classInfo;
    HostContext* hostContext;

    Vst3::IPtr<Vst3::IComponent> component;
    Vst3::IPtr<Vst3::IEditController> controller;
    Vst3::IPtr<Vst3::IAudioProcessor> processor;
    Vst3::IPtr<Vst3::IEditController2> controller2;
    Vst3::IPtr<Vst3::IPlugView> view;
    Vst3::IPtr<Vst3::IUnitInfo> unitInfo;
    Vst3::IPtr<Vst3::IMidiMapping> midiMapping;

    std::vector<UnitRecord> units;
    std::vector<ParameterRecord> parameters;

    bool singleComponent = false;
    bool editorAvailable = false;
    bool editorOpen = false;

    std::int32_t samplingRate = 44100;
    std::int32_t blockSize = 2048;
    Vst3::ProcessSetup lastSetup{Vst3::kRealtime, Vst3::kSample32, 2048, 44100.0};

    AudioBusGroup audioInputs{Vst3::kInput, {}, {}};
    AudioBusGroup audioOutputs{Vst3::kOutput, {}, {}};
    EventBusGroup eventInputs{Vst3::kInput, {}, {}, {}};
    EventBusGroup eventOutputs{Vst3::kOutput, {}, {}, {}};
    ChannelBufferStorage inputStorage;
    ChannelBufferStorage outputStorage;

    std::atomic<std::int32_t> status{static_cast<std::int32_t>(PluginStatus::Created)};
    std::mutex processingLock;
    std::mutex parameterLock;

    Vst3::ParameterChanges inputParameterChanges;
    Vst3::EventList inputEvents{50};

private:
    void LoadInterfaces(Vst3::IPluginFactory* factory);
    void Initialize();
    std::vector<BusRecord> ReadBusRecords(Vst3::MediaType type, Vst3::BusDirection direction) const;
    void LoadAudioGroup(AudioBusGroup& group);
    void LoadEventGroup(EventBusGroup& group);
    void ActivateAudioBuses(AudioBusGroup& group);
    void ActivateEventBuses(EventBusGroup& group);
    Vst3::tresult SetBusArrangements(const std::vector<BusRecord>& inputs, const std::vector<BusRecord>& outputs);
    void PrepareBuffers(AudioBusGroup& group, ChannelBufferStorage& storage) const;
};

} // namespace Qivx::SprockQt
