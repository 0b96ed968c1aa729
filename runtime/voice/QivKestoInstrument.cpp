#include "runtime/voice/QivKestoInstrument.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoDelegate.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex registryMutex;
const QivKestoInstrumentInterface* interfaces[QIVKESTO_INSTRUMENT_MAX_INTERFACES] = {};

// The player's instrument object, behind the instance's work.
struct InstrumentObject {
    const QivKestoInstrumentInterface* instrument;
    QivKestoInstrumentHn instance;
};

// Players made here, so a query on another player is refused.
constexpr std::int32_t kMaxInstrumentPlayers = 4096;
struct Entry {
    QivKestoPlayerHn player;
    InstrumentObject* object;
};
Entry entries[kMaxInstrumentPlayers] = {};

InstrumentObject* ObjectOf(QivKestoPlayerHn player)
{
    if (player == nullptr || qivKestoPlayer_GetCodecType(player) != QIVKESTO_CODEC_TYPE_INSTRUMENT)
        return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const Entry& e : entries)
        if (e.player == player)
            return e.object;
    return nullptr;
}

std::int32_t InstanceWorkSize(const QivKestoInstrumentInstanceConfig& config)
{
    const QivKestoInstrumentInterface* instrument = qivKestoInstrument_FindInterface(config.interfaceName);
    const std::int32_t own = instrument != nullptr && instrument->calculateWorkSize != nullptr
                                 ? instrument->calculateWorkSize(&config)
                                 : 0;
    return own < 0 ? -1 : own + std::int32_t(sizeof(InstrumentObject)) + 16;
}

void ReleaseInstrument(QivKestoPlayerHn player);

// The player's decode loop renders through the instrument instance.
std::int32_t InstrumentFormat(void* user, std::int32_t* channels, std::int32_t* rate)
{
    const auto* object = static_cast<const InstrumentObject*>(user);
    if (object->instance == nullptr || object->instrument->getOutputFormat == nullptr)
        return -1;
    return object->instrument->getOutputFormat(object->instance, channels, rate);
}

void InstrumentRender(void* user, float* const* outputs, std::int32_t channels, std::int32_t frames)
{
    const auto* object = static_cast<const InstrumentObject*>(user);
    if (object->instance != nullptr && object->instrument->render != nullptr) {
        object->instrument->render(object->instance, outputs, channels, frames);
        return;
    }
    for (std::int32_t c = 0; c < channels; ++c)
        std::memset(outputs[c], 0, sizeof(float) * std::size_t(frames));
}

const QivKestoPlayerRenderer kInstrumentRenderer = {InstrumentFormat, InstrumentRender};

const QivKestoCodecInterface* InstrumentCodec()
{
    const QivKestoCodecInterface* codec = nullptr;
    qivKestoCodecInstrument_GetInterface(&codec);
    return codec;
}

} // namespace

bool qivKestoInstrument_RegisterInterface(const QivKestoInstrumentInterface* instrument)
{
    if (instrument == nullptr || instrument->name == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const QivKestoInstrumentInterface*& slot : interfaces) {
        if (slot != nullptr && std::strcmp(slot->name, instrument->name) == 0)
            return true;
        if (slot == nullptr) {
            slot = instrument;
            return true;
        }
    }
    return false;
}

const QivKestoInstrumentInterface* qivKestoInstrument_FindInterface(const char* name)
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const QivKestoInstrumentInterface* slot : interfaces)
        if (slot != nullptr && std::strcmp(slot->name, name) == 0)
            return slot;
    return nullptr;
}

void qivKestoInstrument_ResetRegistryForTest()
{
    std::lock_guard<std::mutex> lock(registryMutex);
    for (const QivKestoInstrumentInterface*& slot : interfaces)
        slot = nullptr;
}

void qivKestoInstrument_SplitConfig(const QivKestoInstrumentPlayerConfig* config, QivKestoPlayerConfig* player,
                                    QivKestoInstrumentInstanceConfig* instance)
{
    const QivKestoInstrumentPlayerConfig defaults;
    if (config == nullptr)
        config = &defaults;
    if (player != nullptr) {
        *player = QivKestoPlayerConfig{};
        player->streamingFlag = 0;
        player->maxChannels = config->max_channels;
        player->soundRendererType = config->sound_renderer_type;
        player->maxSamplingRate = config->max_sampling_rate;
        player->rendererOption = 0;
    }
    if (instance != nullptr) {
        *instance = QivKestoInstrumentInstanceConfig{};
        instance->interfaceName = config->interface_name != nullptr ? config->interface_name : "";
        instance->instrumentName = config->instrument_name != nullptr ? config->instrument_name : "";
        instance->serverFrequency = qivKesto_GetServerFrequency();
        instance->maxChannels = config->max_channels;
        instance->maxSamplingRate = config->max_sampling_rate;
        instance->flag = 1;
    }
}

std::int32_t qivKestoInstrument_CalculateWorkSize(const QivKestoInstrumentPlayerConfig* config)
{
    QivKestoPlayerConfig player;
    QivKestoInstrumentInstanceConfig instance;
    qivKestoInstrument_SplitConfig(config, &player, &instance);
    const QivKestoStreamingParams params;
    const std::int32_t playerSize = qivKestoPlayer_CalculateWorkSize(&player, &params, 1, QIVKESTO_PLAYER_FORMAT_WORD);
    const std::int32_t decoderSize = qivKestoPlayer_CalculateDecoderWorkSize(InstrumentCodec(), player.maxChannels);
    const std::int32_t instanceSize = InstanceWorkSize(instance);
    if (playerSize < 0 || decoderSize < 0 || instanceSize < 0)
        return -1;
    return playerSize + decoderSize + instanceSize;
}

QivKestoPlayerHn qivKestoInstrumentPlayer_Create(const QivKestoInstrumentPlayerConfig* config, void* work,
                                                 std::int32_t workSize)
{
    const std::int32_t total = qivKestoInstrument_CalculateWorkSize(config);
    if (total < 0)
        return nullptr;
    QivKestoPlayerConfig playerConfig;
    QivKestoInstrumentInstanceConfig instanceConfig;
    qivKestoInstrument_SplitConfig(config, &playerConfig, &instanceConfig);
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0) {
        allocated = qivKesto_Allocate(std::uint64_t(total));
        work = allocated;
        workSize = allocated != nullptr ? total : 0;
    }
    if (work == nullptr || workSize < total) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019100810", -3);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    const QivKestoStreamingParams params;
    const std::int32_t playerSize =
        qivKestoPlayer_CalculateWorkSize(&playerConfig, &params, 1, QIVKESTO_PLAYER_FORMAT_WORD);
    const std::int32_t decoderSize = qivKestoPlayer_CalculateDecoderWorkSize(InstrumentCodec(), playerConfig.maxChannels);
    auto* bytes = static_cast<std::uint8_t*>(work);
    QivKestoPlayerHn player = qivKestoPlayer_CreateDefaultInWork(&playerConfig, bytes, playerSize);
    if (player == nullptr) {
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    qivKestoPlayer_SetCodecType(player, QIVKESTO_CODEC_TYPE_INSTRUMENT);
    qivKestoPlayer_AttachDecoder(player, InstrumentCodec(), playerConfig.maxChannels, bytes + playerSize, decoderSize);
    std::uint8_t* rest = bytes + playerSize + decoderSize;
    const auto objectAt = (reinterpret_cast<std::uintptr_t>(rest) + 15) & ~std::uintptr_t{15};
    auto* object = reinterpret_cast<InstrumentObject*>(objectAt);
    object->instrument = qivKestoInstrument_FindInterface(instanceConfig.interfaceName);
    object->instance = nullptr;
    if (object->instrument != nullptr && object->instrument->create != nullptr) {
        auto* instanceWork = reinterpret_cast<std::uint8_t*>(object + 1);
        const auto instanceSize =
            std::int32_t(bytes + workSize - instanceWork);
        object->instance = object->instrument->create(&instanceConfig, instanceWork, instanceSize);
        if (object->instance == nullptr) {
            qivKestoPlayer_Destroy(player);
            qivKesto_SafeFree(allocated);
            return nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        for (Entry& e : entries)
            if (e.player == nullptr) {
                e = Entry{player, object};
                break;
            }
    }
    qivKestoPlayer_SetDestroyHook(player, ReleaseInstrument);
    qivKestoPlayer_SetAllocatedBlock(player, allocated);
    if (object->instrument != nullptr) {
        qivKestoPlayer_SetRenderer(player, &kInstrumentRenderer, object);
        // Without an instance yet, the format is taken when one is set.
        if (object->instance != nullptr && qivKestoPlayer_FinishInstrumentSetup(player) != 0) {
            qivKestoPlayer_Destroy(player);
            return nullptr;
        }
    }
    return player;
}

std::int32_t qivKestoInstrumentPlayer_IsActive(QivKestoPlayerHn player)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019100102", -2);
        return 0;
    }
    InstrumentObject* object = ObjectOf(player);
    if (object == nullptr || object->instrument == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2019100103:This player cannot use instrument.");
        return 0;
    }
    return object->instance != nullptr && object->instrument->isActive != nullptr
               ? object->instrument->isActive(object->instance)
               : 0;
}

void qivKestoInstrumentPlayer_SendEvents(QivKestoPlayerHn player, const QivKestoInstrumentEvent* events,
                                         std::int32_t count, std::int32_t)
{
    if (player == nullptr || events == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019100100", -2);
        return;
    }
    InstrumentObject* object = ObjectOf(player);
    if (object == nullptr || object->instrument == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2019100101:This player cannot use instrument.");
        return;
    }
    if (object->instance != nullptr && object->instrument->sendEvents != nullptr)
        object->instrument->sendEvents(object->instance, events, count);
}

void qivKestoInstrumentPlayer_SetInstance(QivKestoPlayerHn player, QivKestoInstrumentHn instance)
{
    if (player == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019100104", -2);
        return;
    }
    InstrumentObject* object = ObjectOf(player);
    if (object == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2019100105:This player cannot use instrument.");
        return;
    }
    if (instance == nullptr || object->instrument == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2019082000", -2);
        return;
    }
    object->instance = instance;
    qivKestoPlayer_FinishInstrumentSetup(player);
}

namespace {

void ReleaseInstrument(QivKestoPlayerHn player)
{
    InstrumentObject* object = ObjectOf(player);
    if (object != nullptr) {
        if (object->instance != nullptr && object->instrument != nullptr && object->instrument->destroy != nullptr)
            object->instrument->destroy(object->instance);
        std::lock_guard<std::mutex> lock(registryMutex);
        for (Entry& e : entries)
            if (e.player == player)
                e = Entry{};
    }
}

} // namespace

void qivKestoInstrumentPlayer_Destroy(QivKestoPlayerHn player) { qivKestoPlayer_Destroy(player); }

void qivKestoEx_SetServerThreadPriority(int priority)
{
    if (qivKesto_IsInitialized() == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010122751", -6);
        return;
    }
    QivServerThread* thread = qivKesto_GetServerThreadSettings();
    if (thread == nullptr) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2010082805:%s",
                       reinterpret_cast<std::int64_t>("This function is available only on multithread framework."));
        return;
    }
    qivThread_SetServerThreadPriority(thread, priority);
    qivKestoDelegate_SetThreadPriority(priority);
}
