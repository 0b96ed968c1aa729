#include "plugins/vst3/VST3Plugin.h"

#include <algorithm>
#include <thread>

#include "plugins/vst3/VST3PluginHostContext.h"
#include "plugins/vst3/VST3PluginImpl.h"
#include "plugins/vst3/Vst3HostObjects.h"
#include "plugins/PluginText.h"
#include "plugins/vst3/Vst3Trace.h"

namespace Qivx::SprockQt {

using namespace Vst3;

namespace {

bool AcceptedOrNotImplemented(tresult result) { return result == kResultOk || result == kNotImplemented; }

// A refused query or creation that still reported success names no object.
tresult FailureCode(tresult result) { return result != kResultOk ? result : kNoInterface; }

void Connect(IComponent* component, IEditController* controller, bool connect)
{
    IPtr<IConnectionPoint> componentPoint = QueryInterface<IConnectionPoint>(component);
    IPtr<IConnectionPoint> controllerPoint = QueryInterface<IConnectionPoint>(controller);
    if (!componentPoint || !controllerPoint)
        return;
    if (connect) {
        componentPoint->connect(controllerPoint.get());
        controllerPoint->connect(componentPoint.get());
    } else {
        componentPoint->disconnect(controllerPoint.get());
        controllerPoint->disconnect(componentPoint.get());
    }
}

IPtr<MemoryStream> NewStream(std::vector<std::uint8_t> bytes = {})
{
    return IPtr<MemoryStream>::Adopt(new MemoryStream(std::move(bytes)));
}

} // namespace

VST3Plugin::Error::Error(tresult result, const std::string& text)
    : std::runtime_error("Failed " + std::to_string(result) + (text.empty() ? "" : ": " + text)), result_(result)
{
}

VST3Plugin::Impl::Impl(IPluginFactory* factory, const PFactoryInfo& factoryInfo, const VST3ClassInfo& classInfo,
                       HostContext* hostContext)
    : factoryInfo(factoryInfo), classInfo(classInfo), hostContext(hostContext)
{
    // A throw from here on releases what was obtained; the plug-in is not
    // terminated on this path.
    LoadInterfaces(factory);
    Initialize();
}

void VST3Plugin::Impl::LoadInterfaces(IPluginFactory* factory)
{
    void* object = nullptr;
    tresult result = factory->createInstance(classInfo.classId.data(), IComponent::iid, &object);
    if (result != kResultOk || !object)
        throw Error(FailureCode(result), "");
    IPtr<IComponent> newComponent = IPtr<IComponent>::Adopt(static_cast<IComponent*>(object));

    result = newComponent->setIoMode(kAdvanced);
    if (!AcceptedOrNotImplemented(result))
        throw Error(result, "");
    result = newComponent->initialize(hostContext->unknownCast());
    if (result != kResultOk)
        throw Error(result, "");

    IPtr<IEditController> newController = QueryInterface<IEditController>(newComponent.get());
    if (newController) {
        singleComponent = true;
    } else {
        WithSlack<TUID> controllerId;
        newComponent->getControllerClassId(controllerId.value);
        object = nullptr;
        result = factory->createInstance(controllerId.value, IEditController::iid, &object);
        if (result != kResultOk || !object)
            throw Error(FailureCode(result), "");
        newController = IPtr<IEditController>::Adopt(static_cast<IEditController*>(object));
        result = newController->initialize(hostContext->unknownCast());
        if (result != kResultOk)
            throw Error(result, "");
    }

    IPtr<IComponentHandler> handler = QueryInterface<IComponentHandler>(hostContext->unknownCast());
    result = newController->setComponentHandler(handler.get());
    if (result != kResultOk)
        throw Error(result, "");

    IPtr<IAudioProcessor> newProcessor = QueryInterface<IAudioProcessor>(newComponent.get(), &result);
    if (!newProcessor)
        throw Error(FailureCode(result), "");

    controller2 = QueryInterface<IEditController2>(newController.get());
    midiMapping = QueryInterface<IMidiMapping>(newController.get());
    unitInfo = QueryInterface<IUnitInfo>(newController.get());
    component = std::move(newComponent);
    controller = std::move(newController);
    processor = std::move(newProcessor);
    SetStatus(PluginStatus::InterfacesLoaded);
}

void VST3Plugin::Impl::Initialize()
{
    const tresult sampleSize = processor->canProcessSampleSize(kSample32);
    if (sampleSize != kResultOk)
        throw Error(sampleSize, "");
    Connect(component.get(), controller.get(), true);

    TraceParameterInfo(controller.get());
    if (unitInfo) {
        TraceUnitInfo(unitInfo.get());
        if (unitInfo->getUnitCount() == 0) {
            Vst3Trace("Warning: This plugin has no unit info.");
            unitInfo.reset();
        }
    } else {
        Vst3Trace("This plugin has no IUnitInfo interfaces.");
    }
    TraceBusInfo(component.get(), unitInfo.get());

    LoadAudioGroup(audioInputs);
    LoadAudioGroup(audioOutputs);
    ActivateAudioBuses(audioInputs);
    ActivateAudioBuses(audioOutputs);
    const tresult arrangements = SetBusArrangements(audioInputs.records, audioOutputs.records);
    if (arrangements != kResultOk)
        Vst3Trace("Failed to set bus arrangement: " + ResultText(arrangements));
    LoadEventGroup(eventInputs);
    LoadEventGroup(eventOutputs);
    ActivateEventBuses(eventInputs);
    ActivateEventBuses(eventOutputs);

    LoadParameters();
    LoadUnits();

    // The controller starts from the component's state.
    IPtr<MemoryStream> state = NewStream();
    if (component->getState(state.get()) == kResultOk) {
        state->Rewind();
        controller->setComponentState(state.get());
    }
    SetStatus(PluginStatus::Initialized);
}

VST3Plugin::Impl::~Impl()
{
    if (Status() == PluginStatus::Active || Status() == PluginStatus::Processing)
        Suspend();
    // The view goes before the controller is terminated: a view works on
    // its controller until it is removed.
    if (editorOpen)
        DetachView();
    view.reset();
    hostContext->SetResizeListener(nullptr);
    Connect(component.get(), controller.get(), false);
    controller->setComponentHandler(nullptr);
    if (!singleComponent)
        controller->terminate();
    component->terminate();

    midiMapping.reset();
    unitInfo.reset();
    controller2.reset();
    processor.reset();
    controller.reset();
    component.reset();
}

std::vector<BusRecord> VST3Plugin::Impl::ReadBusRecords(MediaType type, BusDirection direction) const
{
    std::vector<BusRecord> records;
    const int32 count = component->getBusCount(type, direction);
    for (int32 index = 0; index < count; ++index) {
        WithSlack<BusInfo> info;
        if (component->getBusInfo(type, direction, index, info.value) != kResultOk)
            throw std::runtime_error("Failed to get BusInfo");
        BusRecord record;
        record.mediaType = info.value.mediaType;
        record.busType = info.value.busType;
        record.direction = info.value.direction;
        record.channelCount = std::max<int32>(info.value.channelCount, 0);
        record.name = Utf16Text(info.value.name, 128);
        record.defaultActive = (info.value.flags & BusInfo::kDefaultActive) != 0;
        record.active = record.defaultActive;
        records.push_back(std::move(record));
    }
    return records;
}

void VST3Plugin::Impl::LoadAudioGroup(AudioBusGroup& group)
{
    std::vector<BusRecord> records = ReadBusRecords(kAudio, group.direction);
    for (std::size_t index = 0; index < records.size(); ++index) {
        SpeakerArrangement arrangement = 0;
        if (processor->getBusArrangement(group.direction, static_cast<int32>(index), arrangement) != kResultOk)
            throw std::runtime_error("Failed to get SpeakerArrangement");
        records[index].speakerArrangement = arrangement;
    }
    group.records = std::move(records);
    group.buffers.clear();
    for (const BusRecord& record : group.records)
        group.buffers.push_back({record.channelCount, 0, nullptr});
}

void VST3Plugin::Impl::LoadEventGroup(EventBusGroup& group) { group.records = ReadBusRecords(kEvent, group.direction); }

void VST3Plugin::Impl::ActivateAudioBuses(AudioBusGroup& group)
{
    for (std::size_t index = 0; index < group.records.size(); ++index) {
        if (component->activateBus(kAudio, group.direction, static_cast<int32>(index), true) != kResultOk)
            throw std::runtime_error("Failed to activate a bus");
        group.records[index].active = true;
    }
}

void VST3Plugin::Impl::ActivateEventBuses(EventBusGroup& group)
{
    for (std::size_t index = 0; index < group.records.size(); ++index) {
        if (component->activateBus(kEvent, group.direction, static_cast<int32>(index), true) != kResultOk)
            throw std::runtime_error("Failed to activate a bus");
        group.records[index].active = true;
        group.ordinalOfBus.clear();
        group.busOfOrdinal.clear();
        for (std::size_t bus = 0; bus < group.records.size(); ++bus) {
            if (!group.records[bus].active)
                continue;
            const auto ordinal = static_cast<std::int32_t>(group.busOfOrdinal.size());
            group.ordinalOfBus.emplace(static_cast<std::int32_t>(bus), ordinal);
            group.busOfOrdinal.emplace(ordinal, static_cast<std::int32_t>(bus));
        }
    }
}

tresult VST3Plugin::Impl::SetBusArrangements(const std::vector<BusRecord>& inputs,
                                             const std::vector<BusRecord>& outputs)
{
    std::vector<SpeakerArrangement> in;
    std::vector<SpeakerArrangement> out;
    for (const BusRecord& record : inputs)
        in.push_back(record.speakerArrangement);
    for (const BusRecord& record : outputs)
        out.push_back(record.speakerArrangement);
    return processor->setBusArrangements(in.data(), static_cast<int32>(in.size()), out.data(),
                                         static_cast<int32>(out.size()));
}

void VST3Plugin::Impl::PrepareBuffers(AudioBusGroup& group, ChannelBufferStorage& storage) const
{
    const std::size_t frames = static_cast<std::size_t>(std::max<std::int32_t>(blockSize, 0));
    std::size_t total = 0;
    for (const BusRecord& record : group.records)
        total += static_cast<std::size_t>(record.channelCount);
    storage.samples.assign(total * frames, 0.0f);
    storage.channels.resize(total);
    for (std::size_t channel = 0; channel < total; ++channel)
        storage.channels[channel] = storage.samples.data() + channel * frames;
    storage.channelCount = static_cast<std::uint32_t>(total);
    storage.samplesPerChannel = static_cast<std::uint32_t>(frames);

    std::size_t next = 0;
    for (std::size_t bus = 0; bus < group.records.size(); ++bus) {
        AudioBusBuffers& buffers = group.buffers[bus];
        buffers.numChannels = group.records[bus].channelCount;
        buffers.silenceFlags = group.records[bus].active ? 0 : ~std::uint64_t{0};
        buffers.channelBuffers32 = total ? storage.channels.data() + next : nullptr;
        next += static_cast<std::size_t>(group.records[bus].channelCount);
    }
}

void VST3Plugin::Impl::Resume()
{
    ProcessSetup wanted{kRealtime, kSample32, blockSize, static_cast<double>(samplingRate)};
    if (wanted.processMode != lastSetup.processMode || wanted.symbolicSampleSize != lastSetup.symbolicSampleSize ||
        wanted.maxSamplesPerBlock != lastSetup.maxSamplesPerBlock || wanted.sampleRate != lastSetup.sampleRate) {
        const tresult result = processor->setupProcessing(wanted);
        if (!AcceptedOrNotImplemented(result))
            throw Error(result, "setupProcessing failed");
        lastSetup = wanted;
    }
    SetStatus(PluginStatus::ProcessingSetUp);
    PrepareBuffers(audioInputs, inputStorage);
    PrepareBuffers(audioOutputs, outputStorage);

    const tresult activated = component->setActive(true);
    if (!AcceptedOrNotImplemented(activated))
        throw Error(activated, "setActive failed");
    SetStatus(PluginStatus::Active);
    if (Vst3TraceEnabled())
        Vst3TraceLine("Latency samples: ", processor->getLatencySamples());

    // The processing side may hold the lock; starting does not wait for it.
    const bool locked = processingLock.try_lock();
    const tresult processing = processor->setProcessing(true);
    if (!AcceptedOrNotImplemented(processing)) {
        if (locked)
            processingLock.unlock();
        throw Error(processing, "");
    }
    SetStatus(PluginStatus::Processing);
    if (locked)
        processingLock.unlock();
}

void VST3Plugin::Impl::Suspend()
{
    if (Status() != PluginStatus::Active && Status() != PluginStatus::Processing)
        return;
    while (!processingLock.try_lock())
        std::this_thread::yield();
    if (Status() == PluginStatus::Processing) {
        processor->setProcessing(false);
        SetStatus(PluginStatus::Active);
    }
    processingLock.unlock();
    component->setActive(false);
    SetStatus(PluginStatus::Initialized);
}

bool VST3Plugin::Impl::SetAudioBusesActive(const std::vector<BusRecord>& inputs, const std::vector<BusRecord>& outputs)
{
    for (auto [group, wanted] : {std::pair{&audioInputs, &inputs}, std::pair{&audioOutputs, &outputs}}) {
        for (std::size_t index = 0; index < group->records.size(); ++index) {
            const bool active = wanted->at(index).active;
            if (component->activateBus(kAudio, group->direction, static_cast<int32>(index), active) != kResultOk)
                throw std::runtime_error("Failed to activate a bus");
            group->records[index].active = active;
        }
    }
    if (SetBusArrangements(inputs, outputs) != kResultOk) {
        Vst3Trace("setBusArrangements failed");
        return false;
    }
    LoadAudioGroup(audioInputs);
    LoadAudioGroup(audioOutputs);
    PrepareBuffers(audioInputs, inputStorage);
    PrepareBuffers(audioOutputs, outputStorage);
    SetStatus(PluginStatus::Initialized);
    return true;
}

void VST3Plugin::Impl::PushBackParameterChange(ParamID id, double value, std::int32_t sampleOffset)
{
    std::lock_guard<std::mutex> lock(parameterLock);
    int32 index = 0;
    if (IParamValueQueue* queue = inputParameterChanges.addParameterData(id, index))
        queue->addPoint(sampleOffset, value, index);
}

void VST3Plugin::Impl::RestartComponent(std::int32_t flags)
{
    if (flags & kParamValuesChanged) {
        Vst3Trace("Parameter values changed");
        const std::size_t count =
            std::min(parameters.size(), static_cast<std::size_t>(std::max<int32>(controller->getParameterCount(), 0)));
        for (std::size_t index = 0; index < count; ++index)
            PushBackParameterChange(parameters[index].id, controller->getParamNormalized(parameters[index].id), 0);
    } else if (flags & kIoChanged) {
        Vst3Trace("IO changed");
    } else if (flags & kReloadComponent) {
        Vst3Trace("Should reload component");
        const PluginStatus before = Status();
        Suspend();
        component->setActive(false);
        component->setActive(true);
        if (before == PluginStatus::Active || before == PluginStatus::Processing)
            Resume();
    }
}

VST3Plugin::VST3Plugin(std::unique_ptr<Impl> impl, HostContext* hostContext)
    : impl_(std::move(impl)), hostContext_(hostContext)
{
}

VST3Plugin::~VST3Plugin()
{
    // Calls the plug-in makes while it shuts down are only traced.
    hostContext_->SetPlugin(nullptr);
    impl_.reset();
    hostContext_->release();
}

void VST3Plugin::SetSamplingRate(std::int32_t rate) { impl_->samplingRate = rate; }

void VST3Plugin::SetBlockSize(std::int32_t samples) { impl_->blockSize = samples; }

void VST3Plugin::Resume() { impl_->Resume(); }

void VST3Plugin::Suspend() { impl_->Suspend(); }

bool VST3Plugin::SetAudioBusesActive(const std::vector<BusRecord>& inputs, const std::vector<BusRecord>& outputs)
{
    return impl_->SetAudioBusesActive(inputs, outputs);
}

VST3PluginState VST3Plugin::GetState() const
{
    VST3PluginState state;
    IPtr<MemoryStream> componentStream = NewStream();
    if (CheckResultAndTrace(impl_->component->getState(componentStream.get()), "set data to IComponent") ==
        kResultOk)
        state.componentState = componentStream->GetData();
    IPtr<MemoryStream> controllerStream = NewStream();
    if (CheckResultAndTrace(impl_->controller->getState(controllerStream.get()), "set data to IEditController") ==
        kResultOk)
        state.controllerState = controllerStream->GetData();
    return state;
}

void VST3Plugin::SetState(const VST3PluginState& state)
{
    IPtr<MemoryStream> componentStream = NewStream(state.componentState);
    if (CheckResultAndTrace(impl_->component->setState(componentStream.get()), "setState") != kResultOk)
        return;
    componentStream->Rewind();
    CheckResultAndTrace(impl_->controller->setComponentState(componentStream.get()), "setComponentState");
    if (state.controllerState.empty())
        return;
    IPtr<MemoryStream> controllerStream = NewStream(state.controllerState);
    CheckResultAndTrace(impl_->controller->setState(controllerStream.get()), "setState to IEditController");
}

void VST3Plugin::PushBackParameterChange(ParamID id, double value, std::int32_t sampleOffset)
{
    impl_->PushBackParameterChange(id, value, sampleOffset);
}

void VST3Plugin::RestartComponent(std::int32_t flags) { impl_->RestartComponent(flags); }

IComponent* VST3Plugin::GetComponent() const { return impl_->component.get(); }

IAudioProcessor* VST3Plugin::GetAudioProcessor() const { return impl_->processor.get(); }

IEditController* VST3Plugin::GetEditController() const { return impl_->controller.get(); }

IMidiMapping* VST3Plugin::GetMidiMapping() const { return impl_->midiMapping.get(); }

const VST3ClassInfo& VST3Plugin::GetClassInfo() const { return impl_->classInfo; }

std::string VST3Plugin::GetEffectName() const { return impl_->classInfo.name; }

ParameterChanges* VST3Plugin::GetInputParameterChanges() const { return &impl_->inputParameterChanges; }

EventList* VST3Plugin::GetInputEvents() const { return &impl_->inputEvents; }

AudioBusBuffers* VST3Plugin::GetAudioInputBusBuffers() const { return impl_->audioInputs.buffers.data(); }

AudioBusBuffers* VST3Plugin::GetAudioOutputBusBuffers() const { return impl_->audioOutputs.buffers.data(); }

std::int32_t VST3Plugin::GetNumBuses(MediaType type, BusDirection direction) const
{
    if (type == kAudio)
        return static_cast<std::int32_t>((direction == kInput ? impl_->audioInputs : impl_->audioOutputs).records.size());
    return static_cast<std::int32_t>((direction == kInput ? impl_->eventInputs : impl_->eventOutputs).records.size());
}

std::pair<std::vector<BusRecord>, std::vector<BusRecord>> VST3Plugin::GetAudioBusInfos() const
{
    return {impl_->audioInputs.records, impl_->audioOutputs.records};
}

PluginStatus VST3Plugin::GetStatus() const { return impl_->Status(); }

std::unique_ptr<VST3Plugin> CreateVST3Plugin(IPluginFactory* factory, const PFactoryInfo& factoryInfo,
                                             const VST3ClassInfo& classInfo, const HostNameFunction& hostName)
{
    // The context comes first, so calls made while the plug-in initialises
    // find no instance and are only traced.
    auto* hostContext =
        new VST3Plugin::HostContext(hostName ? hostName(factory, factoryInfo, classInfo) : std::string());
    std::unique_ptr<VST3Plugin::Impl> impl;
    try {
        impl = std::make_unique<VST3Plugin::Impl>(factory, factoryInfo, classInfo, hostContext);
    } catch (...) {
        hostContext->release();
        throw;
    }
    auto plugin = std::make_unique<VST3Plugin>(std::move(impl), hostContext);
    hostContext->SetPlugin(plugin.get());
    return plugin;
}

} // namespace Qivx::SprockQt
