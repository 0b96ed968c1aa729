#include "runtime/voice/QivKestoBinaural.h"

#include "platform/binaural/BinauralKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using Qivx::Platform::BinauralKitOps;

constexpr std::int32_t kBlock = QIVKESTO_BINAURAL_BLOCK_FRAMES;
constexpr std::int32_t kBlockBytes = kBlock * static_cast<std::int32_t>(sizeof(float));
constexpr std::int32_t kAlign = 16;
constexpr float kDegreesToRadians = 0.017453294f;

const BinauralKitOps* Kit() { return Qivx::Platform::GetBinauralKit(); }

std::uint8_t* AlignUp(std::uint8_t* pointer, std::uintptr_t alignment)
{
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    return reinterpret_cast<std::uint8_t*>((address + alignment - 1) & ~(alignment - 1));
}

// Carves aligned pieces from a caller's work area.
class Carver {
public:
    Carver(void* work, std::int32_t size)
        : cursor_(static_cast<std::uint8_t*>(work)), end_(cursor_ + std::max(size, 0))
    {
    }
    std::uint8_t* Take(std::int32_t bytes, std::uintptr_t alignment)
    {
        std::uint8_t* start = AlignUp(cursor_, alignment);
        if (start > end_ || end_ - start < bytes)
            return nullptr;
        cursor_ = start + bytes;
        return start;
    }

private:
    std::uint8_t* cursor_;
    std::uint8_t* end_;
};

std::int32_t KitInstanceBytes() { return Kit()->instanceSize() + kAlign; }

void SetPosition(void* instance, float distance, float azimuthDegrees, float elevationDegrees)
{
    const float azimuth = azimuthDegrees * kDegreesToRadians;
    const float elevation = elevationDegrees * kDegreesToRadians;
    Kit()->setPosition(instance, distance * std::cos(elevation) * std::sin(azimuth), distance * std::sin(elevation),
                       distance * std::cos(elevation) * std::cos(azimuth));
}

void Accumulate(float* target, const float* source)
{
    for (std::int32_t i = 0; i < kBlock; ++i)
        target[i] += source[i];
}

// --- virtual speaker positions (azimuth, elevation in degrees) ---

struct SpeakerPosition {
    float azimuth;
    float elevation;
};

// Up to six speakers, and seven or eight with the flag.
constexpr SpeakerPosition kSpeakersSurround[] = {{-30, 0}, {30, 0},   {0, 0},     {0, 0},
                                                 {-110, 0}, {110, 0}, {-150, 0}, {150, 0}};
// Seven or eight speakers without the flag, nine or ten.
constexpr SpeakerPosition kSpeakersSideBack[] = {{-30, 0}, {30, 0},   {0, 0},    {0, 0},    {-90, 0},
                                                 {90, 0},  {-150, 0}, {150, 0}, {-45, 35}, {45, 35}};
// More than ten.
constexpr SpeakerPosition kSpeakersImmersive[] = {{-30, 0},   {30, 0},   {0, 0},    {0, 0},     {-90, 0},  {90, 0},
                                                  {-150, 0},  {150, 0},  {-45, 45}, {45, 45},   {-135, 45}, {135, 45},
                                                  {-60, 0},   {60, 0},   {-45, -30}, {45, -30}};

const SpeakerPosition* SpeakerTable(std::int32_t speakers, std::int32_t flag)
{
    if (speakers <= 6 || (speakers <= 8 && flag != 0))
        return kSpeakersSurround;
    if (speakers <= 10)
        return kSpeakersSideBack;
    return kSpeakersImmersive;
}

// --- channel binauralizer ---

// Channel order: left, right, centre, LFE, then the rest.
constexpr std::int32_t kCentre = 2;
constexpr std::int32_t kLfe = 3;

struct SpeakerRenderer {
    void* kit[QIVKESTO_BINAURAL_MAX_CHANNELS];
    std::int32_t speakers;
    float* out[2];
    float* ear[2]; // one instance's rendering before it is summed
};

struct ChannelInstance {
    float* input[QIVKESTO_BINAURAL_MAX_CHANNELS];
    SpeakerRenderer* renderer;
    float gainRequested;
    float gainApplied;
    std::int32_t hrtfType;
    std::int32_t inputChannels;
    std::int32_t outputChannels;
    std::int32_t speakers;
    std::int32_t silentFrames;
    std::int32_t fill;
    std::int32_t centreDirect;
    std::int32_t lfeMix;
    std::int32_t started;
};

ChannelInstance* Channel(void* instance) { return static_cast<ChannelInstance*>(instance); }

bool ChannelConfigSupported(const QivKestoBinauralChannelConfig* config)
{
    return config != nullptr && config->samplingRate == 48000 && config->outputChannels >= 2 &&
           config->inputChannels >= 1 && config->inputChannels <= QIVKESTO_BINAURAL_MAX_CHANNELS;
}

std::int32_t ChannelWorkSize(const QivKestoBinauralChannelConfig* config)
{
    if (!ChannelConfigSupported(config))
        return -1;
    std::int32_t flag = 0;
    const std::int32_t speakers = qivKestoBinaural_GetVirtualSpeakers(config->inputChannels, config->layoutCode, &flag);
    return static_cast<std::int32_t>(sizeof(ChannelInstance)) + kAlign + config->inputChannels * kBlockBytes + kAlign +
           static_cast<std::int32_t>(sizeof(SpeakerRenderer)) + kAlign + 4 * kBlockBytes +
           speakers * KitInstanceBytes();
}

void ChannelDestroy(void* handle)
{
    ChannelInstance* instance = Channel(handle);
    if (instance == nullptr || instance->renderer == nullptr)
        return;
    for (std::int32_t i = 0; i < instance->renderer->speakers; ++i) {
        if (instance->renderer->kit[i] != nullptr)
            Kit()->destroyInstance(instance->renderer->kit[i]);
        instance->renderer->kit[i] = nullptr;
    }
}

void* ChannelCreate(const QivKestoBinauralChannelConfig* config, void* work, std::int32_t size)
{
    const std::int32_t needed = ChannelWorkSize(config);
    if (needed < 0 || work == nullptr || size < needed)
        return nullptr;
    Carver carver(work, size);
    auto* instance = new (carver.Take(sizeof(ChannelInstance), 8)) ChannelInstance{};
    for (std::int32_t c = 0; c < config->inputChannels; ++c) {
        instance->input[c] = reinterpret_cast<float*>(carver.Take(kBlockBytes, kAlign));
        std::fill_n(instance->input[c], kBlock, 0.0f);
    }
    std::int32_t flag = 0;
    instance->speakers = qivKestoBinaural_GetVirtualSpeakers(config->inputChannels, config->layoutCode, &flag);
    auto* renderer = new (carver.Take(sizeof(SpeakerRenderer), 8)) SpeakerRenderer{};
    instance->renderer = renderer;
    for (float*& block : renderer->out) {
        block = reinterpret_cast<float*>(carver.Take(kBlockBytes, kAlign));
        std::fill_n(block, kBlock, 0.0f);
    }
    for (float*& block : renderer->ear) {
        block = reinterpret_cast<float*>(carver.Take(kBlockBytes, kAlign));
        std::fill_n(block, kBlock, 0.0f);
    }
    const SpeakerPosition* table = SpeakerTable(instance->speakers, flag);
    const std::int32_t kitSize = Kit()->instanceSize();
    for (std::int32_t i = 0; i < instance->speakers; ++i) {
        void* kit = Kit()->createInstance(carver.Take(kitSize, kAlign), kitSize);
        if (kit == nullptr) {
            ChannelDestroy(instance);
            return nullptr;
        }
        renderer->kit[i] = kit;
        renderer->speakers = i + 1;
        SetPosition(kit, 1.0f, table[i].azimuth, table[i].elevation);
    }
    instance->gainRequested = 1.0f;
    instance->gainApplied = 1.0f;
    instance->inputChannels = config->inputChannels;
    instance->outputChannels = 2;
    instance->silentFrames = QIVKESTO_BINAURAL_TAIL_FRAMES;
    instance->centreDirect = config->numParameters >= 1 && config->parameters != nullptr && config->parameters[0] != 0.0f;
    instance->lfeMix = config->numParameters >= 2 && config->parameters != nullptr && config->parameters[1] != 0.0f;
    return instance;
}

void ChannelStart(void* handle) { Channel(handle)->started = 1; }

void RenderSpeakers(ChannelInstance* instance)
{
    SpeakerRenderer* renderer = instance->renderer;
    std::fill_n(renderer->out[0], kBlock, 0.0f);
    std::fill_n(renderer->out[1], kBlock, 0.0f);
    const std::int32_t channels = std::min(instance->inputChannels, instance->speakers);
    for (std::int32_t c = 0; c < channels; ++c) {
        const float* block = instance->input[c];
        const bool direct = (c == kCentre && instance->centreDirect != 0) || c == kLfe;
        if (direct) {
            if (c == kLfe && instance->lfeMix == 0)
                continue;
            Accumulate(renderer->out[0], block);
            Accumulate(renderer->out[1], block);
            continue;
        }
        Kit()->process(renderer->kit[c], kBlock, block, renderer->ear[0], renderer->ear[1]);
        Accumulate(renderer->out[0], renderer->ear[0]);
        Accumulate(renderer->out[1], renderer->ear[1]);
    }
}

void ClearBlocks(ChannelInstance* instance)
{
    for (std::int32_t c = 0; c < instance->inputChannels; ++c)
        std::fill_n(instance->input[c], kBlock, 0.0f);
    for (std::int32_t e = 0; e < 2; ++e) {
        std::fill_n(instance->renderer->out[e], kBlock, 0.0f);
        std::fill_n(instance->renderer->ear[e], kBlock, 0.0f);
    }
}

void ChannelProcess(void* handle, const float* const* inputs, float* const* outputs, std::int32_t frames,
                    std::int32_t inputSilent, std::int32_t* finished)
{
    ChannelInstance* instance = Channel(handle);
    std::int32_t unused = 0;
    std::int32_t* done = finished != nullptr ? finished : &unused;
    if (instance == nullptr || instance->started == 0 || frames < 0) {
        *done = 1;
        return;
    }
    if (instance->silentFrames < QIVKESTO_BINAURAL_TAIL_FRAMES) {
        if (inputSilent != 0)
            instance->silentFrames = std::min(instance->silentFrames + frames, QIVKESTO_BINAURAL_TAIL_FRAMES);
        else
            instance->silentFrames = 0;
    }
    if (instance->silentFrames >= QIVKESTO_BINAURAL_TAIL_FRAMES) {
        if (inputSilent != 0) {
            *done = 1;
            return;
        }
        // Sound after a finished tail starts from clean blocks; the kit's
        // instances keep their state.
        ClearBlocks(instance);
        instance->fill = 0;
        instance->silentFrames = 0;
    }
    *done = 0;
    const float gain = instance->gainApplied;
    std::int32_t position = 0;
    while (position < frames) {
        const std::int32_t chunk = std::min(frames - position, kBlock - instance->fill);
        for (std::int32_t c = 0; c < instance->inputChannels; ++c) {
            float* block = instance->input[c] + instance->fill;
            if (inputs != nullptr && inputs[c] != nullptr)
                std::copy_n(inputs[c] + position, chunk, block);
            else
                std::fill_n(block, chunk, 0.0f);
        }
        for (std::int32_t e = 0; e < 2; ++e) {
            if (outputs == nullptr || outputs[e] == nullptr)
                continue;
            const float* rendered = instance->renderer->out[e] + instance->fill;
            float* target = outputs[e] + position;
            // Unity gain copies, so the signal passes bit for bit.
            if (gain != 1.0f) {
                for (std::int32_t i = 0; i < chunk; ++i)
                    target[i] = rendered[i] * gain;
            } else {
                std::copy_n(rendered, chunk, target);
            }
        }
        instance->fill += chunk;
        position += chunk;
        if (instance->fill == kBlock) {
            RenderSpeakers(instance);
            instance->fill = 0;
        }
    }
}

void ChannelSetParameter(void* handle, std::int32_t id, float value)
{
    ChannelInstance* instance = Channel(handle);
    if (id == 0)
        instance->gainRequested = std::pow(10.0f, value * 0.05f);
    else if (id == 1)
        instance->hrtfType = static_cast<std::int32_t>(value);
}

float ChannelGetParameter(void* handle, std::int32_t id)
{
    const ChannelInstance* instance = Channel(handle);
    if (id == 0)
        return 20.0f * std::log10(instance->gainRequested);
    if (id == 1)
        return static_cast<float>(instance->hrtfType);
    return 0.0f;
}

void ChannelApplyParameters(void* handle)
{
    ChannelInstance* instance = Channel(handle);
    instance->gainApplied = instance->gainRequested;
    for (std::int32_t i = 0; i < instance->renderer->speakers; ++i) {
        void* kit = instance->renderer->kit[i];
        if (Kit()->getHrtfType(kit) != instance->hrtfType)
            Kit()->setHrtfType(kit, instance->hrtfType);
    }
}

void ChannelGetCounts(void* handle, std::int32_t* inputs, std::int32_t* outputs)
{
    const ChannelInstance* instance = Channel(handle);
    if (inputs != nullptr)
        *inputs = instance->inputChannels;
    if (outputs != nullptr)
        *outputs = instance->outputChannels;
}

const char* ChannelName() { return "SoundxR/ChannelBinauralizer"; }

const QivKestoBinauralChannelInterface kChannelInterface = {
    ChannelName,         ChannelWorkSize,     ChannelCreate,          ChannelDestroy, ChannelStart,
    ChannelProcess,      ChannelSetParameter, ChannelGetParameter, ChannelApplyParameters, ChannelGetCounts};

// --- object renderer ---

constexpr std::uint8_t kIdle = 0;
constexpr std::uint8_t kActive = 1;
constexpr std::uint8_t kReleasing = 2;

struct ObjectInstance {
    void* kit[QIVKESTO_BINAURAL_NUM_OBJECTS];
    std::uint8_t state[QIVKESTO_BINAURAL_NUM_OBJECTS];
    std::int32_t hrtfType[QIVKESTO_BINAURAL_NUM_OBJECTS];
    alignas(16) float input[QIVKESTO_BINAURAL_NUM_OBJECTS][kBlock];
    alignas(16) float out[2][kBlock];
    alignas(16) float ear[2][kBlock];
    std::int32_t fill;
};

ObjectInstance* Object(void* instance) { return static_cast<ObjectInstance*>(instance); }

const char* ObjectName() { return "QIVTONE/SoundxR"; }
std::int32_t ObjectQuery() { return 0; }
// The kit's table is a constant of the platform, so there is nothing to fetch or release.
void ObjectInitialize() {}
void ObjectFinalize() {}
void ObjectDestroy(void*) {}

std::int32_t ObjectWorkSize(const void*)
{
    return static_cast<std::int32_t>(sizeof(ObjectInstance)) + kAlign +
           QIVKESTO_BINAURAL_NUM_OBJECTS * KitInstanceBytes();
}

void* ObjectCreate(const void* config, void* work, std::int32_t size)
{
    if (work == nullptr || size < ObjectWorkSize(config))
        return nullptr;
    std::memset(work, 0, static_cast<std::size_t>(size));
    Carver carver(work, size);
    auto* instance = new (carver.Take(sizeof(ObjectInstance), alignof(ObjectInstance))) ObjectInstance{};
    const std::int32_t kitSize = Kit()->instanceSize();
    for (std::int32_t i = 0; i < QIVKESTO_BINAURAL_NUM_OBJECTS; ++i) {
        instance->kit[i] = Kit()->createInstance(carver.Take(kitSize, kAlign), kitSize);
        if (instance->kit[i] == nullptr) {
            while (i-- > 0)
                Kit()->destroyInstance(instance->kit[i]);
            return nullptr;
        }
    }
    return instance;
}

void ObjectSet(void* handle, std::int32_t index, std::int32_t active, float distance, float azimuth,
               float elevation)
{
    ObjectInstance* instance = Object(handle);
    if (instance == nullptr || index < 0 || index >= QIVKESTO_BINAURAL_NUM_OBJECTS)
        return;
    std::uint8_t& state = instance->state[index];
    if (state == kIdle && active == 0)
        return;
    if (active != 0)
        state = kActive;
    else if (state == kActive)
        state = kReleasing;
    SetPosition(instance->kit[index], distance, azimuth, elevation);
}

void ObjectSetParameter(void* handle, std::int32_t id, float value)
{
    ObjectInstance* instance = Object(handle);
    const auto type = static_cast<std::int32_t>(value);
    if (id != QIVKESTO_BINAURAL_PARAM_HRTF || type == 0)
        return;
    for (std::int32_t i = 0; i < QIVKESTO_BINAURAL_NUM_OBJECTS; ++i) {
        if (instance->state[i] != kActive || instance->hrtfType[i] != 0)
            continue;
        instance->hrtfType[i] = type;
        Kit()->setHrtfType(instance->kit[i], type - 1);
    }
}

void RenderObjects(ObjectInstance* instance)
{
    std::fill_n(instance->out[0], kBlock, 0.0f);
    std::fill_n(instance->out[1], kBlock, 0.0f);
    for (std::int32_t i = 0; i < QIVKESTO_BINAURAL_NUM_OBJECTS; ++i) {
        if (instance->state[i] == kIdle)
            continue;
        Kit()->process(instance->kit[i], kBlock, instance->input[i], instance->ear[0], instance->ear[1]);
        Accumulate(instance->out[0], instance->ear[0]);
        Accumulate(instance->out[1], instance->ear[1]);
        if (instance->state[i] == kReleasing) {
            instance->state[i] = kIdle;
            instance->hrtfType[i] = 0;
        }
    }
}

void ObjectProcess(void* handle, std::int32_t frames, const float* const* inputs, float* const* outputs)
{
    ObjectInstance* instance = Object(handle);
    if (instance == nullptr)
        return;
    std::int32_t position = 0;
    while (position < frames) {
        const std::int32_t chunk = std::min(frames - position, kBlock - instance->fill);
        for (std::int32_t i = 0; i < QIVKESTO_BINAURAL_NUM_OBJECTS; ++i) {
            float* block = instance->input[i] + instance->fill;
            if (inputs != nullptr && inputs[i] != nullptr)
                std::copy_n(inputs[i] + position, chunk, block);
            else
                std::fill_n(block, chunk, 0.0f);
        }
        for (std::int32_t e = 0; e < 2; ++e) {
            if (outputs != nullptr && outputs[e] != nullptr)
                std::copy_n(instance->out[e] + instance->fill, chunk, outputs[e] + position);
        }
        instance->fill += chunk;
        position += chunk;
        if (instance->fill == kBlock) {
            RenderObjects(instance);
            instance->fill = 0;
        }
    }
}

const QivKestoBinauralObjectInterface kObjectInterface = {
    ObjectName,   ObjectQuery,   ObjectInitialize, ObjectFinalize, ObjectWorkSize,
    ObjectCreate, ObjectDestroy, ObjectSet,        ObjectProcess,  ObjectSetParameter};

const char* const kBanners[3] = {
    "\nQIV Kfx Sound xR/PCx64 Ver.1.01.02 Build:Aug  1 2025 18:52:48\n",
    "\nQIV Sound xR/PCx64 Ver.1.01.02 Build:Aug  1 2025 18:52:48\n",
    "\nYamaha, Sound xR Core/PCx64 Ver.1.2 Build:Aug  1 2025 18:52:48\n",
};
std::atomic<const char* const*> g_banners{nullptr};

const QivKestoSoundxrPluginInterface kPlugin = {{6, &kObjectInterface}, {2, &kChannelInterface}};

} // namespace

const QivKestoSoundxrPluginInterface* qivKestoSoundxr_GetPluginInterface()
{
    g_banners.store(kBanners);
    return &kPlugin;
}

const char* const* qivKestoSoundxr_GetVersionBanners() { return g_banners.load(); }

const QivKestoBinauralChannelInterface* qivKestoBinaural_GetChannelInterface() { return &kChannelInterface; }
const QivKestoBinauralObjectInterface* qivKestoBinaural_GetObjectInterface() { return &kObjectInterface; }

std::int32_t qivKestoBinaural_GetVirtualSpeakers(std::int32_t inputChannels, std::int32_t layoutCode,
                                                 std::int32_t* tableFlag)
{
    std::int32_t speakers = 16;
    std::int32_t flag = 1;
    if (inputChannels < 8 || layoutCode == 3087) {
        speakers = 6;
        flag = 0;
    } else if (layoutCode == 789519) {
        speakers = 8;
    } else if (inputChannels < 10 || layoutCode == 3135) {
        speakers = 8;
        flag = 0;
    } else if (inputChannels < 12 || layoutCode == 789567) {
        speakers = 8;
    } else if (inputChannels < 16) {
        speakers = 12;
    } else if (layoutCode == 212031) {
        speakers = 12;
    }
    if (tableFlag != nullptr)
        *tableFlag = flag;
    return speakers;
}
