#include "runtime/output/QivLorvPluginBinauralizer.h"

#include "runtime/voice/QivKestoBinaural.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

std::atomic<const QivKestoBinauralChannelInterface*> g_channel{nullptr};
std::atomic<const QivKestoBinauralObjectInterface*> g_object{nullptr};

const QivKestoBinauralChannelInterface& Channel() { return *g_channel.load(); }
const QivKestoBinauralObjectInterface& Object() { return *g_object.load(); }

QivKestoBinauralChannelConfig ChannelConfig(const KfxConfig& c)
{
    return QivKestoBinauralChannelConfig{std::int32_t(c.num_input_channels), std::int32_t(c.num_output_channels),
                                         std::int32_t(c.sampling_rate), std::int32_t(c.num_config_values),
                                         c.config_values, std::int32_t(c.channel_layout)};
}

const char* ChannelName() { return Channel().name(); }
std::int32_t ChannelWorkSize(const KfxConfig* config)
{
    if (config == nullptr)
        return -1;
    const QivKestoBinauralChannelConfig c = ChannelConfig(*config);
    return Channel().calculateWorkSize(&c);
}
KfxHn ChannelCreate(const KfxConfig* config, void* work, std::int32_t size)
{
    if (config == nullptr)
        return nullptr;
    const QivKestoBinauralChannelConfig c = ChannelConfig(*config);
    return Channel().create(&c, work, size);
}
void ChannelDestroy(KfxHn handle) { Channel().destroy(handle); }
void ChannelReset(KfxHn handle) { Channel().start(handle); }
void ChannelProcess(KfxHn handle, const float* const* in, float* const* out, std::uint32_t n, std::int32_t silent,
                    std::int32_t* result)
{
    std::int32_t finished = 0;
    Channel().process(handle, in, out, std::int32_t(n), silent, &finished);
    *result = finished != 0 ? 1 : 0;
}
void ChannelSetParameter(KfxHn handle, std::uint32_t index, float value)
{
    Channel().setParameter(handle, std::int32_t(index), value);
}
float ChannelGetParameter(KfxHn handle, std::uint32_t index) { return Channel().getParameter(handle, std::int32_t(index)); }
void ChannelApply(KfxHn handle) { Channel().applyParameters(handle); }
void ChannelGetChannels(KfxHn handle, std::int32_t* inputs, std::int32_t* outputs)
{
    Channel().getChannelCounts(handle, inputs, outputs);
}

const KfxInterface kChannelEffect = {ChannelName,    ChannelWorkSize,     ChannelCreate,       ChannelDestroy,
                                     ChannelReset,   ChannelProcess,      ChannelSetParameter, ChannelGetParameter,
                                     ChannelApply,   ChannelGetChannels};

const char* ObjectName() { return Object().name(); }
std::int32_t ObjectLibraryWorkSize(std::int32_t, const QivLorvSpatializerInterface*) { return 0; }
std::int32_t ObjectInitializeLibrary(std::int32_t, void*, std::int32_t, const QivLorvSpatializerInterface*)
{
    Object().initialize();
    return 1;
}
void ObjectFinalizeLibrary() { Object().finalize(); }
std::int32_t ObjectWorkSize(const QivLorvSpatializerConfig* config, const QivLorvSpatializerInterface*)
{
    return Object().calculateWorkSize(config);
}
void* ObjectCreate(const QivLorvSpatializerConfig* config, void* work, std::int32_t size,
                   const QivLorvSpatializerInterface*)
{
    return Object().create(config, work, size);
}
void ObjectDestroy(void* instance) { Object().destroy(instance); }
// The object's first value says whether it sounds.
void ObjectBind(void* instance, const QivLorvSpatialObject* object)
{
    if (object != nullptr)
        Object().setObject(instance, std::int32_t(object->index), object->value != 0 ? 1 : 0, object->distance,
                           object->azimuth, object->elevation);
}
void ObjectProcess(void* instance, std::int32_t frames, const float* const* inputs, float* const* outputs)
{
    Object().process(instance, frames, inputs, outputs);
}
void ObjectSetParameter(void* instance, std::int32_t code, const void* value)
{
    if (value == nullptr)
        return;
    std::int32_t integer = 0;
    std::memcpy(&integer, value, sizeof integer);
    Object().setParameter(instance, code, float(integer));
}

const QivLorvSpatializerOps kObjectOps = {ObjectName,    ObjectLibraryWorkSize, ObjectInitializeLibrary,
                                          ObjectFinalizeLibrary, ObjectWorkSize, ObjectCreate,
                                          ObjectDestroy, ObjectBind,            ObjectProcess,
                                          ObjectSetParameter};
const QivLorvSpatializerInterface kObjectSpatializer = {QIVLORV_SPATIALIZER_VERSION, &kObjectOps};

} // namespace

const KfxInterface* qivLorvPluginBinauralizer_AdaptChannel(const QivKestoBinauralChannelInterface* channel)
{
    g_channel.store(channel);
    return channel != nullptr ? &kChannelEffect : nullptr;
}

const QivLorvSpatializerInterface* qivLorvPluginBinauralizer_AdaptObject(const QivKestoBinauralObjectInterface* object)
{
    g_object.store(object);
    return object != nullptr ? &kObjectSpatializer : nullptr;
}
