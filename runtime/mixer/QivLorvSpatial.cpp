#include "runtime/mixer/QivLorvSpatial.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/data/QivKestoKcf.h"
#include "runtime/dsp/QivKfxAmbisonicsDecoder.h"
#include "runtime/output/QivKfxObjectBinauralizer.h"
#include "runtime/dsp/QivKfxObjectPanner.h"
#include "runtime/dsp/QivKfxObjectSelector.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/mixer/QivKsrBusMixer.h"
#include "runtime/output/QivLorvAmbisonicsBinauralizer.h"
#include "runtime/mixer/QivKsrVoice.h"
#include "runtime/output/QivLorvChannelBinauralizer.h"
#include "runtime/voice/QivKestoCore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

constexpr std::int32_t kTypes = 6;
constexpr std::int32_t kMaxChannels = 16;
constexpr std::int32_t kPacketFrames = 256;
constexpr std::int32_t kPacketBytesPerChannel = kPacketFrames * 4;
constexpr std::int32_t kFreeLane = 0;
constexpr std::int32_t kDataLane = 1;
constexpr std::int32_t kSpatialRate = 48000;
constexpr std::int32_t kRelayTag = 6;
// Object-position parameters of a sub-voice (group 29).
constexpr std::int32_t kObjectGroup = 29;
constexpr std::int32_t kObjectAzimuth = 20;
constexpr std::int32_t kObjectElevation = 21;
constexpr std::int32_t kObjectDistance = 25;
// Layout reported when no sub-voice sounds.
constexpr std::int32_t kNoLayout = 9;

// --- the registry ---

struct RegistrySlot {
    const QivLorvSpatializerInterface* spatializer = nullptr;
    std::int32_t enabled = 0;
    // Registered by the application rather than filled in by default.
    bool registered = false;
    std::int32_t libraryOffset = 0;
    std::int32_t librarySize = 0;
};

struct Module {
    // Registrations, library start and stop run on the application's
    // thread; voices read the slots only while the library runs.
    std::mutex lock;
    RegistrySlot slots[kTypes];
    std::atomic<std::int32_t> libraryCount{0};
    std::atomic<std::int32_t> binauralMode{0};
    std::atomic<std::int32_t> voiceCount{0};
    void* allocated = nullptr;
};

Module& M()
{
    static Module module;
    return module;
}

// Spare library work for the registered parts when the caller gives none:
// every built-in part needs no bytes, yet takes a non-null area.
alignas(16) std::uint8_t g_emptyLibraryWork[16];

const QivLorvSpatializerInterface* DefaultSpatializer(std::int32_t type)
{
    switch (type) {
    case QIVLORV_SPATIALIZER_OBJECT_BINAURALIZER: return qivkfx_object_binauralizer_get_interface();
    case QIVLORV_SPATIALIZER_OBJECT_PANNER: return qivkfx_object_panner_get_interface();
    case QIVLORV_SPATIALIZER_OBJECT_SELECTOR: return qivkfx_object_selector_get_interface();
    case QIVLORV_SPATIALIZER_AMBISONICS_BINAURALIZER: return qivLorvAmbisonicsBinauralizer_GetInterface();
    case QIVLORV_SPATIALIZER_AMBISONICS_DECODER: return qivkfx_ambisonics_decoder_get_interface();
    case QIVLORV_SPATIALIZER_CHANNEL_BINAURALIZER: return qivLorvChannelBinauralizer_GetInterface();
    default: return nullptr;
    }
}

// Under the module lock.
void FillDefaults(Module& m)
{
    for (std::int32_t t = 0; t < kTypes; ++t) {
        if (m.slots[t].spatializer == nullptr) {
            m.slots[t].spatializer = DefaultSpatializer(t + 1);
            m.slots[t].enabled = 1;
            m.slots[t].registered = false;
        }
    }
}

std::int32_t LibrarySizes(Module& m)
{
    std::int32_t total = 0;
    for (RegistrySlot& slot : m.slots) {
        const QivLorvSpatializerInterface* s = slot.spatializer;
        const std::int32_t size = s != nullptr ? s->ops->calculateLibraryWorkSize(slot.enabled, s) : 0;
        if (size < 0)
            return -1;
        slot.libraryOffset = total;
        slot.librarySize = size;
        total += qivAlign_Up8(size);
    }
    return total;
}

const QivLorvSpatializerInterface* Spatializer(std::int32_t type)
{
    return type >= 1 && type <= kTypes ? M().slots[type - 1].spatializer : nullptr;
}

// --- voices ---

struct SubVoice {
    QivKestoVoice* voice;
    std::int32_t rendererType;
    // Set by a start on the application's thread, read by the server's.
    std::atomic<std::int32_t> active;
    QivKestoBufferQueue queue;
    alignas(8) std::uint8_t queueLockWork[QIV_CS_WORK_SIZE];
    std::int32_t packets;
    std::int32_t spatializerType;
    void* spatializer;
    const QivLorvSpatializerInterface* spatializerInterface;
    std::int32_t channels;
    std::int32_t objectIndex;
};

struct SpatialVoice {
    SubVoice subs[QIVLORV_SPATIAL_MAX_SUBVOICES];
    std::int32_t count;
    std::atomic<std::int32_t> state;
    std::int32_t switchStep;
    QivKestoVoiceRequestCallback render;
    std::int32_t modeSeen;
    QivCs* lock;
    alignas(8) std::uint8_t lockWork[QIV_CS_WORK_SIZE];
    QivLorvSpatialObject objects[QIVLORV_SPATIAL_OBJECTS];
    std::int32_t objectValues[QIVLORV_SPATIAL_OBJECTS];
    std::int32_t mode;
    // The sub-voices keep the address of their request record.
    QivKestoVoiceRequestCallback relay;
    // Where missing inputs read from and unused outputs go.
    alignas(16) float zeros[kPacketFrames];
    alignas(16) float sink[kPacketFrames];
};

SpatialVoice* V(QivKestoVoiceHn handle) { return static_cast<SpatialVoice*>(handle); }

struct Lock {
    explicit Lock(SpatialVoice* v) : cs(v->lock) { qivCs_Enter(cs); }
    ~Lock() { qivCs_Leave(cs); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    QivCs* cs;
};

// What a mode creates, in order.
struct SubVoicePlan {
    std::int32_t spatializerType;
    std::int32_t rendererType;
    std::int32_t channels;
    std::int32_t objectIndex;
};

struct Plan {
    SubVoicePlan subs[QIVLORV_SPATIAL_MAX_SUBVOICES];
    std::int32_t count = 0;
};

std::int32_t SourceLayout(const QivKestoVoiceConfig& c)
{
    return c.layoutCode != 0 ? c.layoutCode : qivKsr_GetLayoutFromChannels(c.channels);
}

// Channels of the sub-voice's speaker layout.
std::int32_t LayoutChannels(const QivKestoVoiceConfig& c)
{
    const std::int32_t channels = qivKsr_GetLayoutChannels(SourceLayout(c));
    return std::clamp(channels > 0 ? channels : c.channels, 1, kMaxChannels);
}

bool MakePlan(const QivKestoVoiceConfig& c, Plan* plan)
{
    auto add = [&](std::int32_t type, std::int32_t renderer, std::int32_t channels, std::int32_t object) {
        plan->subs[plan->count++] = {type, renderer, channels, object};
    };
    switch (c.deviceIndex) {
    case 0:
        add(QIVLORV_SPATIALIZER_CHANNEL_BINAURALIZER, 14, 2, -1);
        add(0, 1, LayoutChannels(c), -1);
        return true;
    case 1:
        add(QIVLORV_SPATIALIZER_AMBISONICS_BINAURALIZER, 14, 2, -1);
        add(QIVLORV_SPATIALIZER_AMBISONICS_DECODER, 1, std::clamp(c.channels, 1, kMaxChannels), -1);
        return true;
    case 2:
        add(0, 14, LayoutChannels(c), -1);
        return true;
    case 3:
        add(QIVLORV_SPATIALIZER_OBJECT_BINAURALIZER, 14, 2, -1);
        if (c.channels == 16) {
            for (std::int32_t o = 0; o < QIVLORV_SPATIAL_OBJECTS; ++o)
                add(QIVLORV_SPATIALIZER_OBJECT_SELECTOR, 13, 1, o);
        } else {
            add(QIVLORV_SPATIALIZER_OBJECT_PANNER, 1, LayoutChannels(c), -1);
        }
        return true;
    default:
        return false;
    }
}

// The spatializer's layout code for the source.
std::int32_t SpatializerLayoutCode(const QivKestoVoiceConfig& c)
{
    if (c.layoutCode == 0) {
        switch (c.channels) {
        case 1: return QIVLORV_LAYOUT_MONO;
        case 2: return QIVLORV_LAYOUT_STEREO;
        case 6: return QIVLORV_LAYOUT_5_1;
        case 8: return QIVLORV_LAYOUT_7_1;
        case 10: return QIVLORV_LAYOUT_7_1_2;
        case 12: return QIVLORV_LAYOUT_7_1_4;
        case 16: return QIVLORV_LAYOUT_16;
        default:
            qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                           "E2023030100:Speaker mapping of KSR Config should be set when output channel is %d.",
                           c.channels);
            return 0;
        }
    }
    switch (c.layoutCode) {
    case 1:
    case 12: return QIVLORV_LAYOUT_MONO;
    case 2: return QIVLORV_LAYOUT_STEREO;
    case 3: return QIVLORV_LAYOUT_5_1;
    case 5: return QIVLORV_LAYOUT_7_1_ALT;
    case 6: return QIVLORV_LAYOUT_7_1_2;
    case 7: return QIVLORV_LAYOUT_7_1_4;
    case 8: return QIVLORV_LAYOUT_16;
    case 9: return QIVLORV_LAYOUT_AMBISONICS_1;
    case 10: return QIVLORV_LAYOUT_AMBISONICS_2;
    case 11: return QIVLORV_LAYOUT_AMBISONICS_3;
    default: return QIVLORV_LAYOUT_7_1;
    }
}

std::int32_t ChannelClass(std::int32_t channels)
{
    if (channels <= 1)
        return 1;
    if (channels <= 5)
        return 2;
    if (channels <= 7)
        return 3;
    if (channels <= 9)
        return channels == 8 && qivKesto_GetChannelMask(8) == QIVKESTO_CHANNEL_MASK_ALT_8CH ? 5 : 4;
    if (channels <= 11)
        return 6;
    if (channels <= 15)
        return 7;
    return 8;
}

QivKestoVoiceConfig SubVoiceConfig(const QivKestoVoiceConfig& c, const SubVoicePlan& p)
{
    QivKestoVoiceConfig s{};
    s.serverFrequency = c.serverFrequency;
    s.channels = p.channels;
    s.layoutCode = p.spatializerType == 0 || p.spatializerType == QIVLORV_SPATIALIZER_OBJECT_PANNER ? c.layoutCode : 0;
    s.samplingRate = c.samplingRate;
    s.rendererCode = 0x20002;
    s.deviceIndex = 0;
    // The source's two extra records: one for the object spatializers, one
    // for the others.
    const auto* extras = static_cast<const void* const*>(c.extraConfig);
    if (extras != nullptr && p.spatializerType != 0)
        s.extraConfig = extras[p.spatializerType <= QIVLORV_SPATIALIZER_OBJECT_SELECTOR ? 0 : 1];
    s.ownerData = c.ownerData;
    return s;
}

// Packets of 256 frames each sub-voice circulates: four server cycles'
// worth, so a rack that hands over 105 % of a cycle in chunks is not held
// back while the sub-voice's renderer still holds the packets of the cycle
// before.
std::int32_t PacketCount(const QivKestoVoiceConfig& c)
{
    const float frequency = c.serverFrequency > 0.0F ? c.serverFrequency : 60.0F;
    const auto perCycle = std::int32_t(std::lround(float(c.samplingRate) / frequency));
    return std::clamp(4 * ((perCycle + kPacketFrames - 1) / kPacketFrames), 1, 64);
}

std::int64_t PacketBytes(const QivKestoVoiceConfig& c, std::int32_t channels)
{
    return std::int64_t(PacketCount(c)) *
           (std::int64_t(qivAlign_Up8(qivKestoStreamBuffer_CalculateWorkSize(channels))) +
            std::int64_t(channels) * kPacketBytesPerChannel + 16);
}

// Bytes one sub-voice takes in the voice's work area, or -1.
std::int32_t SubVoiceWorkSize(const QivKestoVoiceConfig& c, const SubVoicePlan& p)
{
    const QivKestoVoiceConfig s = SubVoiceConfig(c, p);
    const std::int32_t voice = qivKestoVoice_CalculateWorkSize(p.rendererType, &s);
    if (voice < 0)
        return -1;
    std::int64_t size = qivAlign_Up8(voice) + 8 + PacketBytes(c, p.channels);
    if (p.spatializerType != 0) {
        const QivLorvSpatializerInterface* spatializer = Spatializer(p.spatializerType);
        if (spatializer == nullptr)
            return -1;
        const QivLorvSpatializerConfig config{SpatializerLayoutCode(c), ChannelClass(p.channels)};
        const std::int32_t own = spatializer->ops->calculateWorkSize(&config, spatializer);
        if (own < 0)
            return -1;
        size += qivAlign_Up8(own) + 16;
    }
    return size > 0x7FFFFFFF ? -1 : std::int32_t(size);
}

bool SoundsIn(const SubVoice& s, std::int32_t binaural)
{
    return binaural == 1 ? s.rendererType == 14 : (s.rendererType != 14 || s.spatializerType == 0);
}

bool AnyPlaying(SpatialVoice* v)
{
    for (std::int32_t i = 0; i < v->count; ++i) {
        QivKestoVoice* voice = v->subs[i].voice;
        if (voice != nullptr && voice->ops->isPlaying != nullptr && voice->ops->isPlaying(voice->handle) != 0)
            return true;
    }
    return false;
}

void StopAll(SpatialVoice* v)
{
    for (std::int32_t i = 0; i < v->count; ++i) {
        QivKestoVoice* voice = v->subs[i].voice;
        if (voice != nullptr && voice->ops->stop != nullptr)
            voice->ops->stop(voice->handle);
    }
}

// Marks which sub-voices sound in the mode and starts those.
void StartForMode(SpatialVoice* v, std::int32_t binaural)
{
    for (std::int32_t i = 0; i < v->count; ++i) {
        SubVoice& s = v->subs[i];
        s.active.store(SoundsIn(s, binaural) ? 1 : 0);
        if (s.active.load() != 0 && s.voice->ops->start != nullptr)
            s.voice->ops->start(s.voice->handle);
    }
}

// Moves the state on from what the sub-voices report. The voice lock
// guards the state; the sub-voices are asked and started outside it, since
// their own locks (a rack's, the device output's) may be held by a thread
// that waits for this voice's relay.
void StateStep(SpatialVoice* v)
{
    const bool ended = !AnyPlaying(v);
    std::int32_t startMode = -1;
    {
        Lock lock(v);
        switch (v->state.load()) {
        case QIVLORV_SPATIAL_STOPPING:
            if (ended)
                v->state.store(QIVLORV_SPATIAL_STOPPED);
            break;
        case QIVLORV_SPATIAL_STARTING:
            if (!ended)
                v->state.store(QIVLORV_SPATIAL_PLAYING);
            break;
        case QIVLORV_SPATIAL_SWITCHING:
            if (v->switchStep == 1 && ended) {
                startMode = v->modeSeen;
                v->switchStep = 2;
            } else if (v->switchStep == 2 && !ended) {
                v->switchStep = 0;
                v->state.store(QIVLORV_SPATIAL_PLAYING);
            }
            break;
        case QIVLORV_SPATIAL_STOPPED:
        case QIVLORV_SPATIAL_PLAYING:
            break;
        default:
            qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2023061900:(Spatial Voice)Internal status is invalid.");
            break;
        }
    }
    if (startMode >= 0)
        StartForMode(v, startMode);
}

void DestroySubVoice(SubVoice& s)
{
    if (s.voice != nullptr) {
        if (s.voice->ops->stop != nullptr)
            s.voice->ops->stop(s.voice->handle);
        qivKestoVoice_Destroy(s.voice);
    }
    if (s.spatializer != nullptr && s.spatializerInterface != nullptr)
        s.spatializerInterface->ops->destroy(s.spatializer);
    if (s.queue.lock != nullptr)
        qivKestoBufferQueue_DestroyLock(&s.queue);
    std::memset(static_cast<void*>(&s), 0, sizeof s);
}

void DestroySubVoices(SpatialVoice* v)
{
    for (std::int32_t i = 0; i < v->count; ++i)
        DestroySubVoice(v->subs[i]);
    v->count = 0;
}

// A bump cursor over the voice's work area.
struct Cursor {
    std::uint8_t* at;
    std::uint8_t* end;
    void* Take(std::int64_t bytes, std::size_t alignment)
    {
        auto address = reinterpret_cast<std::uintptr_t>(at);
        address = (address + alignment - 1) & ~std::uintptr_t(alignment - 1);
        auto* start = reinterpret_cast<std::uint8_t*>(address);
        if (bytes < 0 || start > end || end - start < bytes)
            return nullptr;
        at = start + bytes;
        return start;
    }
};

bool CreateSubVoice(SpatialVoice* v, const QivKestoVoiceConfig& c, const SubVoicePlan& p, Cursor& cursor)
{
    SubVoice& s = v->subs[v->count];
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.rendererType = p.rendererType;
    s.spatializerType = p.spatializerType;
    s.channels = p.channels;
    s.objectIndex = p.objectIndex;
    ++v->count;

    const QivKestoVoiceConfig config = SubVoiceConfig(c, p);
    const std::int32_t voiceSize = qivKestoVoice_CalculateWorkSize(p.rendererType, &config);
    void* voiceWork = voiceSize >= 0 ? cursor.Take(voiceSize, 8) : nullptr;
    s.voice = voiceWork != nullptr ? qivKestoVoice_Create(p.rendererType, &config, voiceWork, voiceSize) : nullptr;
    if (s.voice == nullptr)
        return false;

    if (qivKestoBufferQueue_InitializeWithLock(&s.queue, s.queueLockWork, sizeof s.queueLockWork) == nullptr)
        return false;
    const std::size_t recordSize = qivKestoStreamBuffer_CalculateWorkSize(p.channels);
    s.packets = PacketCount(c);
    for (std::int32_t k = 0; k < s.packets; ++k) {
        void* recordWork = cursor.Take(std::int64_t(recordSize), 8);
        auto* samples = static_cast<float*>(cursor.Take(std::int64_t(p.channels) * kPacketBytesPerChannel, 16));
        QivKestoStreamBuffer* packet =
            recordWork != nullptr ? qivKestoStreamBuffer_InitializeInWork(recordWork, recordSize, p.channels)
                                  : nullptr;
        if (packet == nullptr || samples == nullptr)
            return false;
        for (std::int32_t ch = 0; ch < p.channels; ++ch)
            qivKestoStreamBuffer_SetChannel(packet, ch, samples + ch * kPacketFrames);
        packet->homeQueue = &s.queue;
        packet->homeList = kFreeLane;
        // A rack's mix, like a rack's own blocks: a sub-voice that waits
        // for it is no starved player.
        packet->flags = QIVKSR_PACKET_NO_UNDERRUN_WARNING;
        qivKestoBufferQueue_Append(&s.queue, kFreeLane, packet);
    }

    if (p.spatializerType == 0)
        return true;
    s.spatializerInterface = Spatializer(p.spatializerType);
    if (s.spatializerInterface == nullptr)
        return false;
    const QivLorvSpatializerConfig spatial{SpatializerLayoutCode(c), ChannelClass(p.channels)};
    const std::int32_t size = s.spatializerInterface->ops->calculateWorkSize(&spatial, s.spatializerInterface);
    void* work = size >= 0 ? cursor.Take(size, 16) : nullptr;
    s.spatializer = work != nullptr ? s.spatializerInterface->ops->create(&spatial, work, size, s.spatializerInterface)
                                    : nullptr;
    return s.spatializer != nullptr;
}

std::int32_t KcfBinauralizer() { return qivKestoKcf_GetBinauralizerType(); }

// Hands the sub-voice its queued packets in order; the first one it does
// not take goes back to the head.
void Offer(SubVoice& s)
{
    const QivKestoVoiceInterface* ops = s.voice->ops;
    while (QivKestoStreamBuffer* packet = qivKestoBufferQueue_Take(&s.queue, kDataLane)) {
        QivKestoStreamBuffer* left = ops->addPacket != nullptr ? ops->addPacket(s.voice->handle, packet) : packet;
        if (left != nullptr) {
            qivKestoBufferQueue_PushFront(&s.queue, left);
            return;
        }
    }
}

void OfferAll(SpatialVoice* v)
{
    for (std::int32_t i = 0; i < v->count; ++i)
        Offer(v->subs[i]);
}

bool ZeroedWithoutBinauralizer(std::int32_t type)
{
    return type == QIVLORV_SPATIALIZER_OBJECT_BINAURALIZER || type == QIVLORV_SPATIALIZER_AMBISONICS_BINAURALIZER ||
           type == QIVLORV_SPATIALIZER_CHANNEL_BINAURALIZER;
}

// Fills the sub-voice's free packet from `frames` of the input.
void Render(SpatialVoice* v, SubVoice& s, const QivKestoStreamBuffer* input, std::int32_t frames)
{
    QivKestoStreamBuffer* packet = qivKestoBufferQueue_Take(&s.queue, kFreeLane);
    const float* in[kMaxChannels];
    for (std::int32_t c = 0; c < kMaxChannels; ++c)
        in[c] = c < input->numChannels ? reinterpret_cast<const float*>(input->channels[c]) : v->zeros;
    float* out[kMaxChannels];
    qivKestoStreamBuffer_SetSize(packet, frames * 4);
    for (std::int32_t c = 0; c < kMaxChannels; ++c)
        out[c] = c < s.channels ? reinterpret_cast<float*>(packet->channels[c]) : v->sink;
    if (s.spatializer != nullptr) {
        s.spatializerInterface->ops->process(s.spatializer, frames, in, out);
        if (qivKesto_GetBinauralizerSetting() == 0 && ZeroedWithoutBinauralizer(s.spatializerType))
            for (std::int32_t c = 0; c < s.channels; ++c)
                std::memset(out[c], 0, sizeof(float) * std::size_t(frames));
    } else {
        for (std::int32_t c = 0; c < s.channels; ++c)
            std::memcpy(out[c], in[c], sizeof(float) * std::size_t(frames));
    }
    qivKestoBufferQueue_Append(&s.queue, kDataLane, packet);
}

bool Sounding(const SpatialVoice* v)
{
    const std::int32_t state = v->state.load();
    return state == QIVLORV_SPATIAL_PLAYING || state == QIVLORV_SPATIAL_SWITCHING;
}

// A sub-voice asks for data: the voice's own owner is asked while the voice
// sounds.
void Relay(void* data, QivKestoVoiceHn)
{
    auto* v = static_cast<SpatialVoice*>(data);
    if (v == nullptr)
        return;
    Lock lock(v);
    if (Sounding(v) && v->render.function != nullptr)
        v->render.function(v->render.data, v);
}

std::int32_t RelayRender(void* data, std::int32_t frames)
{
    auto* v = static_cast<SpatialVoice*>(data);
    if (v == nullptr)
        return 0;
    Lock lock(v);
    return Sounding(v) && v->render.render != nullptr ? v->render.render(v->render.data, frames) : 0;
}

// Every sub-voice asks through the relay; an output that is asked for its
// samples needs it before it starts.
void SetRelay(SpatialVoice* v)
{
    v->relay = QivKestoVoiceRequestCallback{kRelayTag, v, Relay, nullptr, RelayRender};
    for (std::int32_t i = 0; i < v->count; ++i)
        if (v->subs[i].voice->ops->setRequestCallback != nullptr)
            v->subs[i].voice->ops->setRequestCallback(v->subs[i].voice->handle, &v->relay);
}

// --- checks shared by the operations ---

bool Usable(const char* notInitialized, const char* nullVoice, QivKestoVoiceHn voice)
{
    if (M().libraryCount.load() <= 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, notInitialized, -6);
        return false;
    }
    if (voice == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, nullVoice, -2);
        return false;
    }
    return true;
}

// --- the table's other slots ---

void EndOfData(QivKestoVoiceHn handle)
{
    if (!Usable("E2022101819", "E2022101818", handle))
        return;
    SpatialVoice* v = V(handle);
    for (std::int32_t i = 0; i < v->count; ++i)
        if (v->subs[i].voice->ops->endOfData != nullptr)
            v->subs[i].voice->ops->endOfData(v->subs[i].voice->handle);
}

void Pause(QivKestoVoiceHn handle, std::int32_t on)
{
    if (!Usable("E2022101813", "E2022101812", handle))
        return;
    SpatialVoice* v = V(handle);
    for (std::int32_t i = 0; i < v->count; ++i)
        if (v->subs[i].voice->ops->pause != nullptr)
            v->subs[i].voice->ops->pause(v->subs[i].voice->handle, on);
}

void GetTime(QivKestoVoiceHn handle, std::int64_t* samples, std::int32_t* rate)
{
    if (!Usable("E2022101808", "E2022101809", handle))
        return;
    SpatialVoice* v = V(handle);
    for (std::int32_t i = 0; i < v->count; ++i) {
        const SubVoice& s = v->subs[i];
        if (s.active.load() != 0 && s.voice->ops->getTime != nullptr)
            s.voice->ops->getTime(s.voice->handle, samples, rate);
    }
}

std::int32_t SetFrequency(QivKestoVoiceHn handle, float hz)
{
    SpatialVoice* v = V(handle);
    if (v == nullptr)
        return 0;
    std::int32_t result = 1;
    for (std::int32_t i = 0; i < v->count && result == 1; ++i) {
        const SubVoice& s = v->subs[i];
        result = s.voice->ops->setFrequency != nullptr ? s.voice->ops->setFrequency(s.voice->handle, hz) : 1;
    }
    return result;
}

std::int32_t GetLayoutCode(QivKestoVoiceHn handle)
{
    SpatialVoice* v = V(handle);
    for (std::int32_t i = 0; v != nullptr && i < v->count; ++i) {
        const SubVoice& s = v->subs[i];
        if (s.active.load() != 0 && s.voice->ops->getLayoutCode != nullptr)
            return s.voice->ops->getLayoutCode(s.voice->handle);
    }
    return kNoLayout;
}

void SetRequestCallback(QivKestoVoiceHn handle, const QivKestoVoiceRequestCallback* callback)
{
    SpatialVoice* v = V(handle);
    if (v == nullptr)
        return;
    Lock lock(v);
    v->render = callback != nullptr ? *callback : QivKestoVoiceRequestCallback{};
}

std::int32_t GetAvailableObjects(QivKestoVoiceHn handle)
{
    SpatialVoice* v = V(handle);
    if (v == nullptr)
        return 0;
    if (M().binauralMode.load() == 1)
        return QIVLORV_SPATIAL_OBJECTS;
    for (std::int32_t i = 0; i < v->count; ++i) {
        const SubVoice& s = v->subs[i];
        if (s.rendererType == 13 && s.spatializerType == QIVLORV_SPATIALIZER_OBJECT_SELECTOR && s.channels == 1)
            return s.voice->ops->getAvailableObjects != nullptr ? s.voice->ops->getAvailableObjects(s.voice->handle)
                                                                 : 0;
    }
    return 0;
}

void SetPcmCallback(QivKestoVoiceHn handle, QivKestoVoicePcmCbFunc function, void* data)
{
    SpatialVoice* v = V(handle);
    for (std::int32_t i = 0; v != nullptr && i < v->count; ++i)
        if (v->subs[i].voice->ops->setPcmCallback != nullptr)
            v->subs[i].voice->ops->setPcmCallback(v->subs[i].voice->handle, function, data);
}

void GetPcmCallback(QivKestoVoiceHn handle, QivKestoVoicePcmCbFunc* function, void** data)
{
    SpatialVoice* v = V(handle);
    for (std::int32_t i = 0; v != nullptr && i < v->count; ++i) {
        const SubVoice& s = v->subs[i];
        if (s.voice->ops->getPcmCallback == nullptr)
            continue;
        QivKestoVoicePcmCbFunc f = nullptr;
        void* d = nullptr;
        s.voice->ops->getPcmCallback(s.voice->handle, &f, &d);
        if (f != nullptr) {
            if (function != nullptr)
                *function = f;
            if (data != nullptr)
                *data = d;
            return;
        }
    }
}

const QivKestoVoiceInterface kInterface = [] {
    QivKestoVoiceInterface ops{};
    ops.calculateLibraryWorkSize = qivLorvSpatial_CalculateWorkSize;
    ops.initializeLibrary = qivLorvSpatial_Initialize;
    ops.finalizeLibrary = qivLorvSpatial_Finalize;
    ops.calculateWorkSize = qivLorvSpatial_CalculateVoiceWorkSize;
    ops.create = qivLorvSpatial_CreateVoice;
    ops.destroy = qivLorvSpatial_DestroyVoice;
    ops.setUp = qivLorvSpatial_SetupVoice;
    ops.start = qivLorvSpatial_StartVoice;
    ops.stop = qivLorvSpatial_StopVoice;
    ops.endOfData = EndOfData;
    ops.execute = qivLorvSpatial_ExecuteVoice;
    ops.addFirstPacket = qivLorvSpatial_AddPacket;
    ops.addPacket = qivLorvSpatial_AddPacket;
    ops.pause = Pause;
    ops.isPlaying = qivLorvSpatial_IsPlaying;
    ops.getTime = GetTime;
    ops.setFrequency = SetFrequency;
    ops.getLayoutCode = GetLayoutCode;
    ops.setRequestCallback = SetRequestCallback;
    ops.getAvailableObjects = GetAvailableObjects;
    ops.sendObjectMessage = qivLorvSpatial_SetObjectValue;
    ops.setPcmCallback = SetPcmCallback;
    ops.getPcmCallback = GetPcmCallback;
    return ops;
}();

} // namespace

const QivKestoVoiceInterface* qivLorvSpatial_GetInterface() { return &kInterface; }

void qivLorvSpatial_RegisterSpatializer(std::int32_t type, const QivLorvSpatializerInterface* spatializer,
                                        const std::int32_t* enabled)
{
    if (type < 1 || type > kTypes) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022101800:Invalid QivSpatilizerInitializeConfig.");
        return;
    }
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    m.slots[type - 1].spatializer = spatializer;
    m.slots[type - 1].enabled = spatializer == nullptr ? 0 : (enabled != nullptr ? *enabled : 1);
    m.slots[type - 1].registered = spatializer != nullptr;
}

const QivLorvSpatializerInterface* qivLorvSpatial_GetSpatializer(std::int32_t type)
{
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    return Spatializer(type);
}

void qivLorvSpatial_SetBinauralMode(std::int32_t mode) { M().binauralMode.store(mode); }
std::int32_t qivLorvSpatial_GetBinauralMode() { return M().binauralMode.load(); }
std::int32_t qivLorvSpatial_GetVoiceCount() { return M().voiceCount.load(); }

std::int32_t qivLorvSpatial_CalculateWorkSize(const void*)
{
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    FillDefaults(m);
    return LibrarySizes(m);
}

bool qivLorvSpatial_IsInitialized() { return M().libraryCount.load() > 0; }

std::int32_t qivLorvSpatial_Initialize(const void*, void* work, std::int32_t size)
{
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.libraryCount.load() > 0) {
        m.libraryCount.fetch_add(1);
        return 1;
    }
    FillDefaults(m);
    const std::int32_t total = LibrarySizes(m);
    std::uint8_t* area = static_cast<std::uint8_t*>(work);
    if (total > 0 && (area == nullptr || size < total)) {
        m.allocated = qivKesto_Allocate(std::uint64_t(total));
        area = static_cast<std::uint8_t*>(m.allocated);
    }
    bool ok = total >= 0 && (total == 0 || area != nullptr);
    std::int32_t started = 0;
    for (; ok && started < kTypes; ++started) {
        RegistrySlot& slot = m.slots[started];
        if (slot.spatializer == nullptr)
            continue;
        void* share = slot.librarySize > 0 ? area + slot.libraryOffset : g_emptyLibraryWork;
        const std::int32_t shareSize = slot.librarySize > 0 ? slot.librarySize : std::int32_t(sizeof g_emptyLibraryWork);
        ok = slot.spatializer->ops->initializeLibrary(slot.enabled, share, shareSize, slot.spatializer) != 0;
    }
    if (!ok) {
        // The parts started before the failure stop again.
        for (std::int32_t t = 0; t + 1 < started; ++t)
            if (m.slots[t].spatializer != nullptr)
                m.slots[t].spatializer->ops->finalizeLibrary();
        qivKesto_SafeFree(m.allocated);
        m.allocated = nullptr;
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022122200:Failed to qivLorvSpatial Initialize ");
        return 0;
    }
    m.libraryCount.store(1);
    return 1;
}

void qivLorvSpatial_Finalize()
{
    Module& m = M();
    std::lock_guard<std::mutex> guard(m.lock);
    if (m.libraryCount.load() <= 0 || m.libraryCount.fetch_sub(1) > 1)
        return;
    // A registration comes before the library starts and is not repeated
    // when the renderer restarts, so it outlives the library; the defaults
    // are filled in again.
    for (RegistrySlot& slot : m.slots) {
        if (slot.spatializer != nullptr)
            slot.spatializer->ops->finalizeLibrary();
        if (!slot.registered)
            slot = RegistrySlot{};
    }
    qivKesto_SafeFree(m.allocated);
    m.allocated = nullptr;
    m.binauralMode.store(0);
}

std::int32_t qivLorvSpatial_CalculateVoiceWorkSize(const QivKestoVoiceConfig* config)
{
    if (config == nullptr)
        return -1;
    if (config->samplingRate != kSpatialRate) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022120101:Spatial audio does not support sampling rates other than 48 kHz.");
        return -1;
    }
    Plan plan;
    if (!MakePlan(*config, &plan)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022101701:Invalid Sound Renderer type.");
        return -1;
    }
    std::int64_t total = std::int64_t(sizeof(SpatialVoice)) + 16;
    for (std::int32_t i = 0; i < plan.count; ++i) {
        const std::int32_t sub = SubVoiceWorkSize(*config, plan.subs[i]);
        if (sub < 0)
            return -1;
        total += sub;
    }
    return total > 0x7FFFFFFF ? -1 : std::int32_t(total);
}

QivKestoVoiceHn qivLorvSpatial_CreateVoice(const QivKestoVoiceConfig* config, void* work, std::int32_t size)
{
    if (M().libraryCount.load() <= 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022101927", -6);
        return nullptr;
    }
    if (size < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022101923", -2);
        return nullptr;
    }
    if (work == nullptr || config == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022101922", -2);
        return nullptr;
    }
    if (config->samplingRate != kSpatialRate) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2022120100:Spatial audio does not support sampling rates other than 48 kHz.");
        return nullptr;
    }
    Plan plan;
    if (!MakePlan(*config, &plan)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2022101700:Invalid Sound Renderer type.");
        return nullptr;
    }
    const std::int32_t needed = qivLorvSpatial_CalculateVoiceWorkSize(config);
    if (needed < 0 || size < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022101924", -3);
        return nullptr;
    }
    Cursor cursor{static_cast<std::uint8_t*>(work), static_cast<std::uint8_t*>(work) + size};
    auto* v = static_cast<SpatialVoice*>(cursor.Take(sizeof(SpatialVoice), 16));
    if (v == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2022101924", -3);
        return nullptr;
    }
    std::memset(static_cast<void*>(v), 0, sizeof *v);
    v->lock = qivCs_Create(v->lockWork, sizeof v->lockWork);
    if (v->lock == nullptr)
        return nullptr;
    v->mode = config->deviceIndex;
    for (std::int32_t o = 0; o < QIVLORV_SPATIAL_OBJECTS; ++o)
        v->objects[o].index = std::uint32_t(o);
    bool ok = true;
    for (std::int32_t i = 0; ok && i < plan.count; ++i) {
        ok = CreateSubVoice(v, *config, plan.subs[i], cursor);
        SubVoice& s = v->subs[v->count - 1];
        if (ok && i == 0 && (v->mode == 0 || v->mode == 1)) {
            const std::int32_t setting = KcfBinauralizer();
            s.spatializerInterface->ops->setParameter(s.spatializer, QIVLORV_SPATIALIZER_PARAM_BINAURALIZER, &setting);
        }
        if (ok && s.spatializerType == QIVLORV_SPATIALIZER_OBJECT_SELECTOR)
            s.spatializerInterface->ops->bindObject(s.spatializer, &v->objects[s.objectIndex]);
    }
    if (!ok) {
        DestroySubVoices(v);
        qivCs_Destroy(v->lock);
        return nullptr;
    }
    SetRelay(v);
    M().voiceCount.fetch_add(1);
    return v;
}

void qivLorvSpatial_DestroyVoice(QivKestoVoiceHn handle)
{
    if (!Usable("E2022101802", "E2022101803", handle))
        return;
    SpatialVoice* v = V(handle);
    DestroySubVoices(v);
    M().voiceCount.fetch_sub(1);
    qivCs_Destroy(v->lock);
    v->lock = nullptr;
}

std::int32_t qivLorvSpatial_SetupVoice(QivKestoVoiceHn handle, std::int32_t, std::int32_t samplingRate,
                                       std::int32_t* rackId)
{
    if (!Usable("E2022101804", "E2022101805", handle))
        return 0;
    SpatialVoice* v = V(handle);
    for (std::int32_t i = 0; i < v->count; ++i) {
        SubVoice& s = v->subs[i];
        const QivKestoVoiceInterface* ops = s.voice->ops;
        if (ops->setUp == nullptr)
            continue;
        if (s.voice->type == 1 || s.voice->type == 2) {
            // On a rack: the given one for renderer type 2, the renderer's
            // underlying output for type 1.
            std::int32_t target = s.rendererType == 2 ? (rackId != nullptr ? *rackId : 0)
                                                      : qivKestoKsr_GetUnderlyingOutputRackId();
            ops->setUp(s.voice->handle, s.channels, samplingRate, &target);
            if (ops->setSendLevels != nullptr) {
                const std::int32_t targetChannels = std::max(qivKestoKsr_GetRackChannels(target), 1);
                float rows[kMaxChannels][kMaxChannels] = {};
                float* pointers[kMaxChannels];
                for (std::int32_t r = 0; r < kMaxChannels; ++r)
                    pointers[r] = rows[r];
                // rows[target][source] from the builder; the voice takes
                // levels[input][output].
                qivKesto_BuildPanningMatrix(s.channels, 0, targetChannels, 0, pointers, 0);
                float levels[kMaxChannels][kMaxChannels] = {};
                const float* levelRows[kMaxChannels];
                for (std::int32_t in = 0; in < s.channels; ++in) {
                    for (std::int32_t out = 0; out < targetChannels; ++out)
                        levels[in][out] = rows[out][in];
                    levelRows[in] = levels[in];
                }
                ops->setSendLevels(s.voice->handle, s.channels, targetChannels, levelRows);
            }
        } else if (ops->setUp(s.voice->handle, s.channels, samplingRate, rackId) == 0) {
            return 0;
        }
    }
    return 1;
}

void qivLorvSpatial_StartVoice(QivKestoVoiceHn handle)
{
    if (!Usable("E2022101928", "E2022101925", handle))
        return;
    SpatialVoice* v = V(handle);
    const std::int32_t mode = M().binauralMode.load();
    {
        Lock lock(v);
        v->state.store(QIVLORV_SPATIAL_STARTING);
        v->modeSeen = mode;
        v->switchStep = 0;
    }
    StartForMode(v, mode);
    StateStep(v);
}

void qivLorvSpatial_StopVoice(QivKestoVoiceHn handle)
{
    if (!Usable("E2022101929", "E2022101926", handle))
        return;
    SpatialVoice* v = V(handle);
    StopAll(v);
    Lock lock(v);
    v->state.store(QIVLORV_SPATIAL_STOPPING);
}

std::int32_t qivLorvSpatial_ExecuteVoice(QivKestoVoiceHn handle)
{
    if (!Usable("E2022101817", "E2022101816", handle))
        return 0;
    SpatialVoice* v = V(handle);
    const std::int32_t mode = M().binauralMode.load();
    bool switching = false;
    {
        Lock lock(v);
        const std::int32_t state = v->state.load();
        if (mode != v->modeSeen) {
            v->modeSeen = mode;
            // A stopped voice only remembers the mode; its next start
            // starts the right sub-voices.
            if (state != QIVLORV_SPATIAL_STOPPED && state != QIVLORV_SPATIAL_STOPPING) {
                v->state.store(QIVLORV_SPATIAL_SWITCHING);
                v->switchStep = 1;
                switching = true;
            }
        }
    }
    // The old sub-voices stay active, so they take the source's packets
    // while they play out and the sound has no gap.
    if (switching)
        StopAll(v);
    const std::int32_t setting = KcfBinauralizer();
    for (std::int32_t i = 0; i < v->count; ++i) {
        SubVoice& s = v->subs[i];
        const QivLorvSpatializerOps* ops = s.spatializerInterface != nullptr ? s.spatializerInterface->ops : nullptr;
        switch (s.spatializerType) {
        case QIVLORV_SPATIALIZER_OBJECT_SELECTOR: {
            const QivLorvSpatialObject& object = v->objects[s.objectIndex];
            ops->bindObject(s.spatializer, &object);
            if (s.voice->ops->setParameter != nullptr) {
                s.voice->ops->setParameter(s.voice->handle, kObjectGroup, kObjectAzimuth, object.azimuth);
                s.voice->ops->setParameter(s.voice->handle, kObjectGroup, kObjectElevation, object.elevation);
                s.voice->ops->setParameter(s.voice->handle, kObjectGroup, kObjectDistance, object.distance);
            }
            break;
        }
        case QIVLORV_SPATIALIZER_OBJECT_BINAURALIZER:
        case QIVLORV_SPATIALIZER_OBJECT_PANNER:
            for (std::int32_t o = 0; o < QIVLORV_SPATIAL_OBJECTS; ++o) {
                ops->bindObject(s.spatializer, &v->objects[o]);
                ops->setParameter(s.spatializer, QIVLORV_SPATIALIZER_PARAM_BINAURALIZER, &v->objectValues[o]);
            }
            break;
        case QIVLORV_SPATIALIZER_AMBISONICS_BINAURALIZER:
        case QIVLORV_SPATIALIZER_CHANNEL_BINAURALIZER:
            ops->setParameter(s.spatializer, QIVLORV_SPATIALIZER_PARAM_BINAURALIZER, &setting);
            break;
        default:
            break;
        }
        if (s.voice->ops->execute != nullptr)
            s.voice->ops->execute(s.voice->handle);
    }
    StateStep(v);
    return 1;
}

QivKestoBufferRecord* qivLorvSpatial_AddPacket(QivKestoVoiceHn handle, QivKestoBufferRecord* packet)
{
    if (!Usable("E2022101815", "E2022101814", handle))
        return packet;
    if (packet == nullptr)
        return nullptr;
    if (packet->remaining <= 0) {
        qivKestoVoice_ReturnBuffer(packet);
        return nullptr;
    }
    SpatialVoice* v = V(handle);
    OfferAll(v);
    for (std::int32_t i = 0; i < v->count; ++i)
        if (v->subs[i].active.load() != 0 && qivKestoBufferQueue_Count(&v->subs[i].queue, kFreeLane) == 0)
            return packet;
    const std::int32_t frames = std::min(packet->remaining / 4, kPacketFrames);
    for (std::int32_t i = 0; i < v->count; ++i)
        if (v->subs[i].active.load() != 0)
            Render(v, v->subs[i], packet, frames);
    qivKestoStreamBuffer_Advance(packet, frames * 4);
    OfferAll(v);
    // A packet longer than one sub-voice packet is taken in parts.
    if (packet->remaining > 0)
        return packet;
    qivKestoVoice_ReturnBuffer(packet);
    return nullptr;
}

std::int32_t qivLorvSpatial_IsPlaying(QivKestoVoiceHn handle)
{
    if (!Usable("E2022101811", "E2022101810", handle))
        return 0;
    const std::int32_t state = V(handle)->state.load();
    return state == QIVLORV_SPATIAL_PLAYING || state == QIVLORV_SPATIAL_SWITCHING ? 1 : 0;
}

std::int32_t qivLorvSpatial_SetObjectValue(QivKestoVoiceHn handle, std::int32_t code, void* payload)
{
    SpatialVoice* v = V(handle);
    const auto* message = static_cast<const QivLorvSpatialObjectMessage*>(payload);
    if (v == nullptr || message == nullptr || message->index < 0 || message->index >= QIVLORV_SPATIAL_OBJECTS)
        return 0;
    QivLorvSpatialObject& object = v->objects[message->index];
    switch (code) {
    case 1: object.value = message->value.integer; break;
    case 0x10002: object.distance = message->value.real; break;
    case 0x20002: object.azimuth = message->value.real; break;
    case 0x30002: object.elevation = message->value.real; break;
    case QIVLORV_SPATIALIZER_PARAM_BINAURALIZER: v->objectValues[message->index] = message->value.integer; break;
    default: return 0;
    }
    return 1;
}

std::int32_t qivLorvSpatial_GetState(QivKestoVoiceHn handle, std::int32_t* switchStep)
{
    SpatialVoice* v = V(handle);
    if (v == nullptr)
        return -1;
    Lock lock(v);
    if (switchStep != nullptr)
        *switchStep = v->switchStep;
    return v->state.load();
}

std::int32_t qivLorvSpatial_GetSubVoiceCount(QivKestoVoiceHn handle)
{
    return handle != nullptr ? V(handle)->count : 0;
}

bool qivLorvSpatial_GetSubVoice(QivKestoVoiceHn handle, std::int32_t index, QivLorvSpatialSubVoiceInfo* info)
{
    SpatialVoice* v = V(handle);
    if (v == nullptr || info == nullptr || index < 0 || index >= v->count)
        return false;
    const SubVoice& s = v->subs[index];
    *info = {s.rendererType, s.spatializerType, s.active.load(), s.channels, s.voice};
    return true;
}
