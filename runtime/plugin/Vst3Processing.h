#pragma once

#include "runtime/plugin/Vst3Base.h"

// The audio side of a VST 3 plug-in: its component with buses and state,
// the processor, and what a process call carries (buffers, parameter
// changes, events).
namespace Qivx::Vst3 {

using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
// One bit per speaker.
using SpeakerArrangement = uint64;

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum IoModes : int32 { kSimple = 0, kAdvanced = 1 };
enum ProcessModes : int32 { kRealtime = 0 };
enum SymbolicSampleSizes : int32 { kSample32 = 0 };

struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;

    enum BusFlags : uint32 { kDefaultActive = 1 };
};

// The arrangements the host asks for by channel count.
namespace SpeakerArr {
constexpr SpeakerArrangement kEmpty = 0;
constexpr SpeakerArrangement kMono = 0x80000;
constexpr SpeakerArrangement kStereo = 0x3;
constexpr SpeakerArrangement k30Cine = 0x7;
constexpr SpeakerArrangement k40Cine = 0x107;
constexpr SpeakerArrangement k50 = 0x37;
constexpr SpeakerArrangement k51 = 0x3F;
constexpr SpeakerArrangement k61Cine = 0x13F;
constexpr SpeakerArrangement k71Cine = 0xFF;
constexpr SpeakerArrangement k71_4 = 0x2D63F;
// Third-order ambisonics, channels ACN 0 to 15.
constexpr SpeakerArrangement kAmbi3rdOrderACN = 0x3FFC000F00000;
} // namespace SpeakerArr

struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// The channels of one bus for one process call.
struct AudioBusBuffers {
    int32 numChannels;
    // Bit n set: channel n is silent.
    uint64 silenceFlags;
    float** channelBuffers32;
};

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;
    int32 noteId;
};

struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct Event {
    enum EventTypes : uint16 { kNoteOnEvent = 0, kNoteOffEvent = 1 };

    int32 busIndex;
    int32 sampleOffset;
    uint16 type;
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
    };
};

class IEventList : public FUnknown {
public:
    virtual int32 getEventCount() = 0;
    virtual tresult getEvent(int32 index, Event& event) = 0;
    virtual tresult addEvent(Event& event) = 0;

    static constexpr TUID iid = {0x13, 0xE4, 0x9E, 0xA6, 0xFC, 0x52, 0x2C, 0x41,
                                 0x2E, 0xD9, 0xA3, 0x03, 0x7C, 0x8F, 0x26, 0x43};

protected:
    ~IEventList() = default;
};

// The changes of one parameter within a block, by sample offset.
class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32 getPointCount() = 0;
    virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

    static constexpr TUID iid = {0x6A, 0x1C, 0xFA, 0xE8, 0x77, 0xF9, 0x91, 0x5F,
                                 0x37, 0x61, 0x60, 0xD6, 0x6E, 0xD6, 0xF7, 0x13};

protected:
    ~IParamValueQueue() = default;
};

// One queue per changed parameter.
class IParameterChanges : public FUnknown {
public:
    virtual int32 getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32 index) = 0;
    // The queue of the parameter, made when it has none yet; `index` is its
    // place in the list.
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;

    static constexpr TUID iid = {0xF7, 0x19, 0x1A, 0xF9, 0x75, 0x7C, 0xA3, 0x96,
                                 0x46, 0x16, 0x28, 0x48, 0x15, 0xDC, 0x2B, 0x7E};

protected:
    ~IParameterChanges() = default;
};

struct ProcessContext {
    enum StatesAndFlags : uint32 { kPlaying = 2 };

    uint32 state;
};

struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

class IComponent : public IPluginBase {
public:
    virtual tresult getControllerClassId(TUID classId) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32 getBusCount(MediaType type, BusDirection direction) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo& bus) = 0;
    virtual tresult activateBus(MediaType type, BusDirection direction, int32 index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

    static constexpr TUID iid = {0x40, 0xDA, 0xA1, 0xA5, 0xE0, 0x49, 0xFF, 0x1C,
                                 0xF0, 0x75, 0xA8, 0x50, 0xAF, 0xDE, 0x89, 0x29};

protected:
    ~IComponent() = default;
};

class IAudioProcessor : public FUnknown {
public:
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                       int32 numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection direction, int32 index, SpeakerArrangement& arrangement) = 0;
    virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32 getTailSamples() = 0;

    static constexpr TUID iid = {0x03, 0x54, 0xE3, 0x30, 0x6C, 0x6D, 0xBA, 0xA4,
                                 0xFE, 0x8B, 0x65, 0x81, 0x62, 0x5A, 0xDE, 0x70};

protected:
    ~IAudioProcessor() = default;
};

} // namespace Qivx::Vst3
