// A VST 3 module built against the project's declarations only, for the
// hosting tests: what it does is set through the probe, and every call it
// gets is recorded there.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "tests/plugins/fakes/FakeVst3Probe.h"

namespace {

using namespace QivFakeVst3;

template <class... Parts>
void RecordCall(const Parts&... parts)
{
    std::ostringstream text;
    (text << ... << parts);
    Record(text.str());
}

// Writes the text and, as careless plug-ins do, `overrun` further units
// past the nominal size of the buffer.
void WriteText(char16_t* buffer, std::size_t units, const std::string& text)
{
    std::size_t i = 0;
    for (; i < text.size() && i + 1 < units; ++i)
        buffer[i] = static_cast<unsigned char>(text[i]);
    buffer[i] = 0;
    for (int extra = 0; extra < GetConfig().overrunUnits; ++extra)
        buffer[units + static_cast<std::size_t>(extra)] = u'#';
}

void WriteText(char* buffer, std::size_t size, const std::string& text)
{
    std::snprintf(buffer, size, "%s", text.c_str());
}

class Counted {
public:
    Counted() { ++LiveObjects(); }
    virtual ~Counted() { --LiveObjects(); }
    uint32 AddReference() { return ++references_; }
    uint32 ReleaseReference()
    {
        const uint32 left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    uint32 references_ = 1;
};

class FakeView final : public Counted, public IPlugView, public IPlugViewContentScaleSupport {
public:
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (IidEquals(iid, FUnknown::iid) || IidEquals(iid, IPlugView::iid))
            *object = static_cast<IPlugView*>(this);
        else if (IidEquals(iid, IPlugViewContentScaleSupport::iid) && GetConfig().viewContentScale)
            *object = static_cast<IPlugViewContentScaleSupport*>(this);
        else
            return (*object = nullptr), kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return AddReference(); }
    uint32 release() override { return ReleaseReference(); }
    ~FakeView() override
    {
        if (LastView() == this)
            LastView() = nullptr, LastFrame() = nullptr;
        Record("view.destroyed");
    }

    tresult isPlatformTypeSupported(FIDString type) override
    {
        return GetConfig().viewSupportsPlatform && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0
                   ? kResultOk
                   : kResultFalse;
    }
    tresult attached(void* parent, FIDString type) override
    {
        RecordCall("view.attached ", reinterpret_cast<std::uintptr_t>(parent), " ", type);
        return kResultOk;
    }
    tresult removed() override
    {
        Record("view.removed");
        return kResultOk;
    }
    tresult onSize(ViewRect* size) override
    {
        RecordCall("view.onSize ", size->getWidth(), "x", size->getHeight());
        return kResultOk;
    }
    tresult getSize(ViewRect* size) override
    {
        *size = {0, 0, static_cast<int32>(GetConfig().viewWidth * scale_),
                 static_cast<int32>(GetConfig().viewHeight * scale_)};
        return kResultOk;
    }
    tresult setFrame(IPlugFrame* frame) override
    {
        // The tests ask for other sizes through the frame, as the view would.
        LastView() = this;
        LastFrame() = frame;
        Record(frame ? "view.setFrame" : "view.setFrame null");
        return kResultOk;
    }
    tresult setContentScaleFactor(float factor) override
    {
        RecordCall("view.setContentScaleFactor ", factor);
        scale_ = factor;
        return kResultOk;
    }

private:
    float scale_ = 1.0f;
};

// One object for every role: a component, a separate controller, or both.
class FakePlugin final : public Counted,
                         public IComponent,
                         public IAudioProcessor,
                         public IEditController,
                         public IConnectionPoint,
                         public IUnitInfo,
                         public IPlugView {
public:
    enum Role { kComponentRole = 1, kControllerRole = 2 };

    explicit FakePlugin(int roles) : roles_(roles), config_(GetConfig())
    {
        name_ = roles == (kComponentRole | kControllerRole) ? "plugin" : roles == kComponentRole ? "component"
                                                                                                 : "controller";
    }
    ~FakePlugin() override { RecordCall(name_, ".destroyed"); }

    tresult queryInterface(const TUID iid, void** object) override
    {
        const bool component = roles_ & kComponentRole;
        const bool controller = roles_ & kControllerRole;
        *object = nullptr;
        if (IidEquals(iid, FUnknown::iid))
            *object = static_cast<IComponent*>(this);
        else if (component && IidEquals(iid, IComponent::iid))
            *object = static_cast<IComponent*>(this);
        else if (component && IidEquals(iid, IAudioProcessor::iid))
            *object = static_cast<IAudioProcessor*>(this);
        else if (controller && IidEquals(iid, IEditController::iid))
            *object = static_cast<IEditController*>(this);
        else if (controller && config_.unitInfo && IidEquals(iid, IUnitInfo::iid))
            *object = static_cast<IUnitInfo*>(this);
        else if (controller && config_.view == ViewKind::Controller && IidEquals(iid, IPlugView::iid))
            *object = static_cast<IPlugView*>(this);
        else if (IidEquals(iid, IConnectionPoint::iid))
            *object = static_cast<IConnectionPoint*>(this);
        if (!*object)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return AddReference(); }
    uint32 release() override { return ReleaseReference(); }

    // IPluginBase
    tresult initialize(FUnknown* context) override
    {
        RecordCall(name_, ".initialize");
        context_ = context;
        context_->addRef();
        if (roles_ & kComponentRole)
            LastContext() = context;
        return kResultOk;
    }
    tresult terminate() override
    {
        RecordCall(name_, ".terminate");
        if (context_) {
            if (LastContext() == context_ && (roles_ & kComponentRole))
                LastContext() = nullptr;
            context_->release();
            context_ = nullptr;
        }
        return kResultOk;
    }

    // IComponent
    tresult getControllerClassId(TUID classId) override
    {
        std::memcpy(classId, kControllerClassId, sizeof(TUID));
        return kResultOk;
    }
    tresult setIoMode(IoMode mode) override
    {
        RecordCall(name_, ".setIoMode ", mode);
        return config_.setIoMode;
    }
    int32 getBusCount(MediaType type, BusDirection direction) override
    {
        if (type == kEvent)
            return direction == kInput ? config_.eventInputs : 0;
        return static_cast<int32>(Buses(direction).size());
    }
    tresult getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo& bus) override
    {
        if (index < 0 || index >= getBusCount(type, direction))
            return kInvalidArgument;
        bus.mediaType = type;
        bus.direction = direction;
        if (type == kEvent) {
            WriteText(bus.name, 128, "Events");
            bus.channelCount = 16;
            bus.busType = kMain;
            bus.flags = BusInfo::kDefaultActive;
            return kResultOk;
        }
        const Bus& fake = Buses(direction)[static_cast<std::size_t>(index)];
        // Texts first: what a careless plug-in writes past them is then
        // written over by the fields behind.
        WriteText(bus.name, 128, fake.type == kMain ? "Main" : "Side Chain");
        bus.channelCount = fake.channels;
        bus.busType = fake.type;
        bus.flags = fake.defaultActive ? uint32{BusInfo::kDefaultActive} : 0u;
        return kResultOk;
    }
    tresult activateBus(MediaType type, BusDirection direction, int32 index, TBool state) override
    {
        RecordCall(name_, ".activateBus ", type == kAudio ? "audio " : "event ", direction == kInput ? "in " : "out ",
                   index, " ", int(state));
        return kResultOk;
    }
    tresult setActive(TBool state) override
    {
        RecordCall(name_, ".setActive ", int(state));
        return config_.setActive;
    }
    tresult setState(IBStream* state) override
    {
        RecordCall(name_, ".setState ", ReadAll(state));
        return (roles_ & kComponentRole) && !(roles_ & kControllerRole) ? config_.componentSetState : kResultOk;
    }
    tresult getState(IBStream* state) override
    {
        const bool asComponent = (roles_ & kComponentRole) != 0;
        std::vector<std::uint8_t> bytes = asComponent ? config_.componentState : config_.controllerState;
        RecordCall(name_, ".getState");
        int32 written = 0;
        state->write(bytes.data(), static_cast<int32>(bytes.size()), &written);
        return kResultOk;
    }

    // IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) override
    {
        std::ostringstream text;
        text << name_ << ".setBusArrangements in";
        for (int32 i = 0; i < numIns; ++i)
            text << " 0x" << std::hex << inputs[i] << std::dec;
        text << " out";
        for (int32 i = 0; i < numOuts; ++i)
            text << " 0x" << std::hex << outputs[i] << std::dec;
        Record(text.str());
        return kResultOk;
    }
    tresult getBusArrangement(BusDirection direction, int32 index, SpeakerArrangement& arrangement) override
    {
        const std::vector<Bus>& buses = Buses(direction);
        if (index < 0 || index >= static_cast<int32>(buses.size()))
            return kInvalidArgument;
        arrangement = buses[static_cast<std::size_t>(index)].channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
        return kResultOk;
    }
    tresult canProcessSampleSize(int32 size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    uint32 getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup& setup) override
    {
        RecordCall(name_, ".setupProcessing ", setup.processMode, " ", setup.symbolicSampleSize, " ",
                   setup.maxSamplesPerBlock, " ", setup.sampleRate);
        return config_.setupProcessing;
    }
    tresult setProcessing(TBool state) override
    {
        RecordCall(name_, ".setProcessing ", int(state));
        return config_.setProcessing;
    }
    tresult process(ProcessData& data) override
    {
        if (data.numInputs < 1 || data.numOutputs < 1)
            return kResultOk;
        const AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        for (int32 channel = 0; channel < out.numChannels; ++channel) {
            for (int32 i = 0; i < data.numSamples; ++i)
                out.channelBuffers32[channel][i] =
                    channel < in.numChannels ? in.channelBuffers32[channel][i] * config_.gain : 0.0f;
        }
        return kResultOk;
    }
    uint32 getTailSamples() override { return 0; }

    // IEditController
    tresult setComponentState(IBStream* state) override
    {
        RecordCall(name_, ".setComponentState ", ReadAll(state));
        return kResultOk;
    }
    int32 getParameterCount() override { return static_cast<int32>(config_.parameters.size()); }
    tresult getParameterInfo(int32 index, ParameterInfo& info) override
    {
        if (index < 0 || index >= getParameterCount())
            return kInvalidArgument;
        const Parameter& p = config_.parameters[static_cast<std::size_t>(index)];
        WriteText(info.title, 128, p.title);
        WriteText(info.shortTitle, 128, p.title.substr(0, 4));
        WriteText(info.units, 128, p.units);
        info.id = p.id;
        info.stepCount = 0;
        info.defaultNormalizedValue = p.value;
        info.unitId = p.unitId;
        info.flags = p.flags;
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue value, String128 string) override
    {
        const Parameter* p = Find(id);
        if (!p || p->units.empty())
            return kResultFalse;
        std::ostringstream text;
        text << value * 1000.0;
        WriteText(string, 128, text.str());
        return kResultOk;
    }
    ParamValue plainParamToNormalized(ParamID, ParamValue plain) override { return plain / 1000.0; }
    ParamValue getParamNormalized(ParamID id) override
    {
        const Parameter* p = Find(id);
        return p ? p->value : 0.0;
    }
    tresult setParamNormalized(ParamID id, ParamValue value) override
    {
        RecordCall(name_, ".setParamNormalized ", id, " ", value);
        for (Parameter& p : config_.parameters) {
            if (p.id == id)
                p.value = value;
        }
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler* handler) override
    {
        RecordCall(name_, ".setComponentHandler ", handler ? "set" : "null");
        return kResultOk;
    }
    IPlugView* createView(FIDString name) override
    {
        RecordCall(name_, ".createView ", name);
        return config_.view == ViewKind::Created ? new FakeView : nullptr;
    }

    // IConnectionPoint
    tresult connect(IConnectionPoint* other) override
    {
        RecordCall(name_, ".connect ", other == static_cast<IConnectionPoint*>(this) ? "self" : "other");
        return kResultOk;
    }
    tresult disconnect(IConnectionPoint* other) override
    {
        RecordCall(name_, ".disconnect ", other == static_cast<IConnectionPoint*>(this) ? "self" : "other");
        return kResultOk;
    }
    tresult notify(IMessage*) override { return kResultOk; }

    // IUnitInfo
    int32 getUnitCount() override { return static_cast<int32>(config_.units.size()); }
    tresult getUnitInfo(int32 index, UnitInfo& info) override
    {
        if (index < 0 || index >= getUnitCount())
            return kInvalidArgument;
        const Unit& unit = config_.units[static_cast<std::size_t>(index)];
        WriteText(info.name, 128, unit.name);
        info.id = unit.id;
        info.parentUnitId = unit.parent;
        info.programListId = unit.programListId;
        return kResultOk;
    }
    int32 getProgramListCount() override { return static_cast<int32>(config_.programLists.size()); }
    tresult getProgramListInfo(int32 index, ProgramListInfo& info) override
    {
        if (index < 0 || index >= getProgramListCount())
            return kInvalidArgument;
        const ProgramList& list = config_.programLists[static_cast<std::size_t>(index)];
        WriteText(info.name, 128, list.name);
        info.id = list.id;
        info.programCount = static_cast<int32>(list.programs.size());
        return kResultOk;
    }
    tresult getProgramName(ProgramListID listId, int32 index, String128 name) override
    {
        for (const ProgramList& list : config_.programLists) {
            if (list.id == listId && index >= 0 && index < static_cast<int32>(list.programs.size())) {
                WriteText(name, 128, list.programs[static_cast<std::size_t>(index)]);
                return kResultOk;
            }
        }
        return kResultFalse;
    }
    tresult getProgramInfo(ProgramListID, int32, CString attribute, String128 value) override
    {
        if (std::strcmp(attribute, PresetAttributes::kPlugInName) != 0)
            return kResultFalse;
        WriteText(value, 128, "Fake");
        return kResultOk;
    }
    UnitID getSelectedUnit() override { return kRootUnitId; }
    tresult getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) override { return kResultFalse; }

    // IPlugView, when the controller is its own view.
    tresult isPlatformTypeSupported(FIDString type) override
    {
        return GetConfig().viewSupportsPlatform && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0
                   ? kResultOk
                   : kResultFalse;
    }
    tresult attached(void*, FIDString) override
    {
        RecordCall(name_, ".view.attached");
        return kResultOk;
    }
    tresult removed() override
    {
        RecordCall(name_, ".view.removed");
        return kResultOk;
    }
    tresult onSize(ViewRect*) override { return kResultOk; }
    tresult getSize(ViewRect* size) override
    {
        *size = {0, 0, GetConfig().viewWidth, GetConfig().viewHeight};
        return kResultOk;
    }
    tresult setFrame(IPlugFrame*) override { return kResultOk; }

private:
    const std::vector<Bus>& Buses(BusDirection direction) const
    {
        return direction == kInput ? config_.audioInputs : config_.audioOutputs;
    }
    Parameter* Find(ParamID id)
    {
        for (Parameter& p : config_.parameters) {
            if (p.id == id)
                return &p;
        }
        return nullptr;
    }
    static std::string ReadAll(IBStream* stream)
    {
        std::string bytes;
        char byte = 0;
        int32 read = 0;
        while (stream->read(&byte, 1, &read) == kResultOk && read == 1)
            bytes += std::to_string(static_cast<unsigned char>(byte)) + ",";
        return bytes;
    }

    int roles_;
    // The module's copy: the plug-in may change its parameters.
    Config config_;
    std::string name_;
    FUnknown* context_ = nullptr;
};

class FakeFactory final : public Counted, public IPluginFactory3 {
public:
    tresult queryInterface(const TUID iid, void** object) override
    {
        if (IidEquals(iid, FUnknown::iid) || IidEquals(iid, IPluginFactory::iid) ||
            IidEquals(iid, IPluginFactory2::iid) || IidEquals(iid, IPluginFactory3::iid)) {
            *object = static_cast<IPluginFactory3*>(this);
            addRef();
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return AddReference(); }
    uint32 release() override { return ReleaseReference(); }

    tresult getFactoryInfo(PFactoryInfo* info) override
    {
        WriteText(info->vendor, sizeof info->vendor, "Fake Vendor");
        WriteText(info->url, sizeof info->url, "");
        WriteText(info->email, sizeof info->email, "");
        info->flags = 0;
        return kResultOk;
    }
    int32 countClasses() override { return 2; }
    tresult getClassInfo(int32 index, PClassInfo* info) override
    {
        PClassInfo2 full{};
        if (getClassInfo2(index, &full) != kResultOk)
            return kInvalidArgument;
        std::memcpy(info->cid, full.cid, sizeof(TUID));
        info->cardinality = full.cardinality;
        std::memcpy(info->category, full.category, sizeof info->category);
        std::memcpy(info->name, full.name, sizeof info->name);
        return kResultOk;
    }
    tresult getClassInfo2(int32 index, PClassInfo2* info) override
    {
        if (index < 0 || index > 1)
            return kInvalidArgument;
        std::memcpy(info->cid, index == 0 ? kComponentClassId : kControllerClassId, sizeof(TUID));
        info->cardinality = 0x7FFFFFFF;
        WriteText(info->category, sizeof info->category, index == 0 ? "Audio Module Class" : "Component Controller");
        WriteText(info->name, sizeof info->name, "Fake Gain");
        info->classFlags = 0;
        WriteText(info->subCategories, sizeof info->subCategories, "Fx|Dynamics");
        // No vendor of its own: the factory's is taken.
        WriteText(info->vendor, sizeof info->vendor, "");
        WriteText(info->version, sizeof info->version, "1.2.3");
        WriteText(info->sdkVersion, sizeof info->sdkVersion, "fake");
        return kResultOk;
    }
    tresult getClassInfoUnicode(int32, PClassInfoW*) override { return kNotImplemented; }
    tresult createInstance(const TUID cid, const TUID iid, void** object) override
    {
        *object = nullptr;
        const bool single = GetConfig().singleComponent;
        FakePlugin* plugin = nullptr;
        if (IidEquals(cid, kComponentClassId))
            plugin = new FakePlugin(single ? FakePlugin::kComponentRole | FakePlugin::kControllerRole
                                           : FakePlugin::kComponentRole);
        else if (IidEquals(cid, kControllerClassId) && !single)
            plugin = new FakePlugin(FakePlugin::kControllerRole);
        if (!plugin)
            return kInvalidArgument;
        const tresult result = plugin->queryInterface(iid, object);
        plugin->release();
        return result;
    }
};

// Counts the module's unloads: destroyed when the library goes.
struct UnloadCounter {
    ~UnloadCounter() { ++Unloads(); }
} unloadCounter;

} // namespace

extern "C" IPluginFactory* QivVst3ModuleMain()
{
    ++EntryCalls();
    return new FakeFactory;
}
