#include "preview/client/QivKestoPreviewOperations.h"

#include "preview/client/QivKestoPreviewSlots.h"
#include "preview/transport/HostConnectorCallingAPIDirect.h"
#include "runtime/fs/QivFs.h"

#include <cstdlib>
#include <mutex>

namespace {

using QivKestoPreviewDetail::WithTarget;
using Config = HostConnectorConfig;

constexpr std::int32_t kPc = 1;
constexpr std::int32_t kPs4 = 17;
constexpr std::int32_t kSwitch = 18;

std::uint32_t Id(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::int32_t Flag(bool value) { return value ? 1 : 0; }

bool Connected(const Config& c) { return c.platform != 0; }
bool IsPc(const Config& c) { return c.platform == kPc; }
bool InProcess(const Config& c) { return c.platform != 0 && c.inProcess == 1; }

// The operation's result when its gate holds, `notMet` when not, -1 when
// no slot carries the id.
template <typename Gate, typename F>
std::int32_t Gated(QivKestoPreviewInterface* iface, std::int32_t id, Gate gate, F&& f, std::int32_t notMet = 0)
{
    return WithTarget(
        iface, id,
        [&](const Config& config, HostConnector* c) -> std::int32_t { return gate(config) ? f(c) : notMet; },
        std::int32_t{-1});
}

template <typename F>
std::int32_t IfConnected(QivKestoPreviewInterface* iface, std::int32_t id, F&& f, std::int32_t notMet = 0)
{
    return Gated(iface, id, Connected, std::forward<F>(f), notMet);
}

// The in-process connector's direct operations.
template <typename F>
std::int32_t Direct(QivKestoPreviewInterface* iface, std::int32_t id, F&& f)
{
    return Gated(iface, id, InProcess, [&](HostConnector* c) {
        auto* direct = dynamic_cast<HostConnectorCallingAPIDirect*>(c);
        return direct != nullptr ? f(direct) : 0;
    });
}

HostConnectorCallingAPIDirect* AsDirect(const Config& config, HostConnector* c)
{
    return InProcess(config) ? dynamic_cast<HostConnectorCallingAPIDirect*>(c) : nullptr;
}

// Reading a file through the runtime's file system; a system that was not
// running is started for the one read (one reader at a time does that).
std::mutex gReadMutex;

std::vector<std::uint8_t> ReadFileWithFs(const char* path)
{
    std::vector<std::uint8_t> bytes;
    QivFsStdioHn file = qivFsStdio_OpenFile(nullptr, path, "rb");
    if (file == nullptr)
        return bytes;
    const std::int64_t size = qivFsStdio_GetFileSize(file);
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        const std::int64_t read = qivFsStdio_ReadFile(file, size, bytes.data(), size);
        if (read != size)
            bytes.clear();
    }
    qivFsStdio_CloseFile(file);
    return bytes;
}

// A file read whole for one operation; 0 before anything else when it is
// missing or empty.
template <typename F>
std::int32_t WithFile(const char* path, F&& f)
{
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    if (bytes.empty())
        return 0;
    return f(bytes);
}

} // namespace

std::vector<std::uint8_t> ReadWholeFile(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return {};
    std::lock_guard<std::mutex> guard(gReadMutex);
    if (qivFs_IsInitialized())
        return ReadFileWithFs(path);
    std::int32_t workSize = 0;
    if (qivFs_CalculateWorkSizeForLibrary(nullptr, &workSize) != 0 || workSize <= 0)
        return {};
    void* work = std::malloc(static_cast<std::size_t>(workSize));
    if (work == nullptr)
        return {};
    std::vector<std::uint8_t> bytes;
    if (qivFs_InitializeLibrary(nullptr, work, workSize) == 0) {
        bytes = ReadFileWithFs(path);
        qivFs_FinalizeLibrary();
    }
    std::free(work);
    return bytes;
}

// --- Binaries and transfers --------------------------------------------------

std::int32_t qivKestoPreview_SendBinary(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t kind,
                                        const char* path, std::int32_t requestId)
{
    return WithFile(path, [&](const std::vector<std::uint8_t>& bytes) {
        return IfConnected(iface, id, [&](HostConnector* c) {
            return c->SendRequestedData(kind == 1, static_cast<std::int64_t>(bytes.size()), bytes.data(), requestId);
        });
    });
}

std::int32_t qivKestoPreview_SendOverwriteResult(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t kind,
                                                 std::int32_t requestId, std::int32_t result)
{
    return IfConnected(iface, id,
                       [&](HostConnector* c) { return Flag(c->ReplyToRequest(kind == 1, requestId, result) != 0); });
}

std::int32_t qivKestoPreview_LoadCueSheetFile(QivKestoPreviewInterface* iface, std::int32_t id, const char* path,
                                              std::int32_t itemId)
{
    return WithFile(path, [&](const std::vector<std::uint8_t>& bytes) {
        return WithTarget(
            iface, id,
            [&](const Config& config, HostConnector* c) -> std::int32_t {
                if (!Connected(config))
                    return 0;
                const auto size = static_cast<std::int64_t>(bytes.size());
                if (HostConnectorCallingAPIDirect* direct = AsDirect(config, c))
                    return static_cast<std::int32_t>(direct->SendCueSheetDataDirect(size, bytes.data(), Id(itemId)));
                return static_cast<std::int32_t>(c->SendCueSheetData(size, bytes.data(), Id(itemId)));
            },
            std::int32_t{-1});
    });
}

std::int32_t qivKestoPreview_LoadCueSheetFileByPacket(QivKestoPreviewInterface* iface, std::int32_t id,
                                                      const char* path, std::int32_t itemId)
{
    return WithFile(path, [&](const std::vector<std::uint8_t>& bytes) {
        return IfConnected(iface, id, [&](HostConnector* c) {
            return static_cast<std::int32_t>(
                c->SendCueSheetData(static_cast<std::int64_t>(bytes.size()), bytes.data(), Id(itemId)));
        });
    });
}

std::int32_t qivKestoPreview_ReleaseCueSheet(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t itemId)
{
    return WithTarget(
        iface, id,
        [&](const Config& config, HostConnector* c) -> std::int32_t {
            if (!Connected(config))
                return 0;
            if (HostConnectorCallingAPIDirect* direct = AsDirect(config, c))
                return Flag(direct->ReleaseCueSheetDataDirect(Id(itemId)));
            return Flag(c->ReleaseCueSheetData(Id(itemId)));
        },
        std::int32_t{-1});
}

std::int32_t qivKestoPreview_ReleaseCueSheetByPacket(QivKestoPreviewInterface* iface, std::int32_t id,
                                                     std::int32_t itemId)
{
    return IfConnected(iface, id, [&](HostConnector* c) { return Flag(c->ReleaseCueSheetData(Id(itemId))); });
}

std::int32_t qivKestoPreview_AttachWaveBank(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t itemId,
                                            const char* path, const char* name)
{
    return WithTarget(
        iface, id,
        [&](const Config& config, HostConnector* c) -> std::int32_t {
            if (!IsPc(config))
                return 0;
            HostConnectorCallingAPIDirect* direct = AsDirect(config, c);
            if (direct != nullptr && config.mode == 0)
                return Flag(direct->AttachWaveBankDirect(Id(itemId), path, name));
            return Flag(c->AttachWaveBank(Id(itemId), path, name));
        },
        std::int32_t{-1});
}

std::int32_t qivKestoPreview_AttachWaveBankByPacket(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t itemId, const char* path, const char* name)
{
    return Gated(iface, id, IsPc, [&](HostConnector* c) { return Flag(c->AttachWaveBank(Id(itemId), path, name)); });
}

std::int32_t qivKestoPreview_DetachWaveBank(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t itemId,
                                            const char* name)
{
    return IfConnected(iface, id, [&](HostConnector* c) { return Flag(c->DetachWaveBank(Id(itemId), name)); });
}

std::int32_t qivKestoPreview_DetachWaveBankByPacket(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t itemId, const char* name)
{
    return qivKestoPreview_DetachWaveBank(iface, id, itemId, name);
}

std::int32_t qivKestoPreview_UpdateCueSheetData(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t itemId,
                                                const void* data, std::int64_t size)
{
    return IfConnected(iface, id,
                       [&](HostConnector* c) { return Flag(c->UpdateCueSheetData(Id(itemId), data, size)); });
}

std::int32_t qivKestoPreview_LoadConfigurationFile(QivKestoPreviewInterface* iface, std::int32_t id, const char* path)
{
    return WithFile(path, [&](const std::vector<std::uint8_t>& bytes) {
        return IfConnected(
            iface, id,
            [&](HostConnector* c) {
                c->SendConfigurationData(static_cast<std::int64_t>(bytes.size()), bytes.data());
                return 1;
            },
            1);
    });
}

std::int32_t qivKestoPreview_UpdateConfigurationData(QivKestoPreviewInterface* iface, std::int32_t id,
                                                     const void* data, std::int64_t size)
{
    return IfConnected(iface, id, [&](HostConnector* c) { return Flag(c->UpdateConfigurationData(data, size)); });
}

std::int32_t qivKestoPreview_UnregisterConfiguration(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return IfConnected(
        iface, id,
        [](HostConnector* c) {
            c->ReleaseAllData();
            return 1;
        },
        1);
}

std::int32_t qivKestoPreview_SetCueSheetKey(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t cueSheetId,
                                            std::uint64_t key)
{
    return IfConnected(iface, id, [&](HostConnector* c) {
        c->SetCueSheetKey(Id(cueSheetId), key);
        return 1;
    });
}

// --- The target's runtime ------------------------------------------------------

std::int32_t qivKestoPreview_InitializeRuntime(QivKestoPreviewInterface* iface, std::int32_t id,
                                               const KfPreviewRuntimeConfig& config)
{
    return IfConnected(
        iface, id,
        [&](HostConnector* c) {
            c->SetupPreview(config);
            return 1;
        },
        1);
}

std::int32_t qivKestoPreview_FinalizeRuntime(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return IfConnected(
        iface, id,
        [](HostConnector* c) {
            c->FinalizePreview();
            return 1;
        },
        1);
}

std::int32_t qivKestoPreview_InitializeFileSystem(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t loaders)
{
    return IfConnected(
        iface, id,
        [&](HostConnector* c) {
            c->InitializeFileSystem(loaders);
            return 1;
        },
        1);
}

std::int32_t qivKestoPreview_FinalizeFileSystem(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return IfConnected(
        iface, id,
        [](HostConnector* c) {
            c->FinalizeFileSystem();
            return 1;
        },
        1);
}

namespace {

template <typename F>
std::int32_t Allocate(QivKestoPreviewInterface* iface, std::int32_t id, F&& f)
{
    return IfConnected(iface, id, [&](HostConnector* c) { return static_cast<std::int32_t>(f(c)); });
}

} // namespace

std::int32_t qivKestoPreview_AllocateStandardVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                       std::int32_t voices)
{
    return Allocate(iface, id, [&](HostConnector* c) { return c->AllocateZelVoicePool(voices); });
}

std::int32_t qivKestoPreview_AllocateXpaVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t voices)
{
    return Allocate(iface, id, [&](HostConnector* c) { return c->AllocateXpaVoicePool(voices); });
}

std::int32_t qivKestoPreview_AllocateXpaMxVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t voices)
{
    return Allocate(iface, id, [&](HostConnector* c) { return c->AllocateXpaMxVoicePool(voices); });
}

std::int32_t qivKestoPreview_AllocateWaveVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t voices)
{
    return Allocate(iface, id, [&](HostConnector* c) { return c->AllocateWaveVoicePool(voices); });
}

std::int32_t qivKestoPreview_AllocateInstrumentVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                         std::int32_t voices)
{
    return Allocate(iface, id, [&](HostConnector* c) { return c->AllocateInstrumentVoicePool(voices); });
}

std::int32_t qivKestoPreview_AllocateAt9VoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t voices)
{
    return IfConnected(iface, id, [&](HostConnector* c) {
        return c->GetConfig().platform == kPs4 ? static_cast<std::int32_t>(c->AllocateAt9VoicePool(voices)) : 1;
    });
}

std::int32_t qivKestoPreview_AllocateOpusVoicePool(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t voices)
{
    return IfConnected(iface, id, [&](HostConnector* c) {
        return c->GetConfig().platform == kSwitch ? static_cast<std::int32_t>(c->AllocateOpusVoicePool(voices)) : 1;
    });
}

std::int32_t qivKestoPreview_AllocateVibrationVoicePool(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return Gated(
        iface, id, [](const Config&) { return true; },
        [](HostConnector* c) { return static_cast<std::int32_t>(c->AllocateVibrationVoicePool()); });
}

std::int32_t qivKestoPreview_FreeVoicePool(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t pool)
{
    return IfConnected(iface, id, [&](HostConnector* c) { return Flag(c->FreeVoicePool(Id(pool))); });
}

std::int32_t qivKestoPreview_SetSpeakerAngles(QivKestoPreviewInterface* iface, std::int32_t id,
                                              std::int32_t speakerSystem, const float* angles)
{
    return IfConnected(iface, id, [&](HostConnector* c) {
        c->SetSpeakerAngles(static_cast<std::uint8_t>(speakerSystem), angles);
        return 1;
    });
}

std::int32_t qivKestoPreview_ChangeDefaultPanSpeakerType(QivKestoPreviewInterface* iface, std::int32_t id,
                                                         std::int32_t type)
{
    return IfConnected(iface, id, [&](HostConnector* c) {
        c->ChangeDefaultPanSpeakerType(static_cast<std::uint8_t>(type));
        return 1;
    });
}

std::int32_t qivKestoPreview_EnableBinauralizer(QivKestoPreviewInterface* iface, std::int32_t id, std::uint8_t on)
{
    return IfConnected(iface, id, [&](HostConnector* c) { return Flag(c->EnableBinauralizer(on != 0)); });
}

std::int32_t qivKestoPreview_RegisterSoundxR(QivKestoPreviewInterface* iface, std::int32_t id, std::uint8_t flag)
{
    return IfConnected(
        iface, id,
        [&](HostConnector* c) {
            c->RegisterSoundxR(flag != 0);
            return 1;
        },
        1);
}

std::int32_t qivKestoPreview_SetDspObject(QivKestoPreviewInterface* iface, std::int32_t id, const void* object)
{
    return Gated(iface, id, IsPc, [&](HostConnector* c) { return Flag(c->RegisterDspInterface(object)); });
}

std::int32_t qivKestoPreview_SetBusDspPlugin(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t rackType,
                                             const char* bus, const char* name, std::int32_t slot,
                                             std::int32_t pluginType, const void* object)
{
    return Gated(iface, id, IsPc, [&](HostConnector* c) {
        return Flag(c->SetBusDspPlugin(rackType, bus, slot, pluginType, name, object));
    });
}

std::int32_t qivKestoPreview_SetAudioOutputSwitch(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::uint8_t value)
{
    return IfConnected(
        iface, id,
        [&](HostConnector* c) {
            c->SetAudioOutputSwitch(value);
            return 1;
        },
        1);
}

std::int32_t qivKestoPreview_AttachInstrumentInstance(QivKestoPreviewInterface* iface, std::int32_t id,
                                                      const void* player, const void* instance)
{
    return Gated(iface, id, IsPc, [&](HostConnector* c) { return Flag(c->AttachInstrumentInstance(player, instance)); });
}

// --- Players ---------------------------------------------------------------------

namespace {

// An operation on one of the connection's players; false from the
// connector (the player is unknown) gives 0.
template <typename F>
std::int32_t OnPlayer(QivKestoPreviewInterface* iface, std::int32_t id, F&& f)
{
    return IfConnected(iface, id, [&](HostConnector* c) { return Flag(f(c)); });
}

} // namespace

std::int32_t qivKestoPreview_CreatePlayer(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return Allocate(iface, id, [](HostConnector* c) { return c->CreatePlayer(); });
}

std::int32_t qivKestoPreview_CreatePlayerWithout3d(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return Allocate(iface, id, [](HostConnector* c) { return c->CreatePlayerWithout3d(); });
}

std::int32_t qivKestoPreview_DestroyPlayer(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->DestroyPlayer(Id(player)); });
}

std::int32_t qivKestoPreview_StartPlayer(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->StartPlayer(Id(player)); });
}

std::int32_t qivKestoPreview_StopPlayer(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->StopPlayer(Id(player)); });
}

std::int32_t qivKestoPreview_StopPlayerWithoutReleaseTime(QivKestoPreviewInterface* iface, std::int32_t id,
                                                          std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->StopPlayerWithoutReleaseTime(Id(player)); });
}

std::int32_t qivKestoPreview_PausePlayer(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                         std::uint8_t on)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->PausePlayer(Id(player), on != 0); });
}

std::int32_t qivKestoPreview_ResetPlayerParameters(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->ResetPlayerParameters(Id(player)); });
}

std::int32_t qivKestoPreview_SetPlayerCueById(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                              std::int32_t cueSheetId, std::int32_t cueId)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerCueById(Id(player), Id(cueSheetId), cueId); });
}

std::int32_t qivKestoPreview_SetPlayerCueByIndex(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t player, std::int32_t cueSheetId, std::uint16_t index)
{
    return OnPlayer(iface, id,
                    [&](HostConnector* c) { return c->SetPlayerCueByIndex(Id(player), Id(cueSheetId), index); });
}

std::int32_t qivKestoPreview_SetPlayerFirstBlock(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t player, const char* blockName)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerFirstBlock(Id(player), blockName); });
}

std::int32_t qivKestoPreview_SetPlayerSelectorLabel(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t player, const char* selector, const char* label)
{
    return OnPlayer(iface, id,
                    [&](HostConnector* c) { return c->SetPlayerSelectorLabel(Id(player), selector, label); });
}

std::int32_t qivKestoPreview_SetPlayerStartTime(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                                std::int64_t milliseconds)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerStartTime(Id(player), milliseconds); });
}

std::int32_t qivKestoPreview_SetPlayerVolume(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                             float volume)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerVolume(Id(player), volume); });
}

std::int32_t qivKestoPreview_SetPlayerTavenControl(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t player, std::int32_t controlId, float value)
{
    return OnPlayer(iface, id,
                    [&](HostConnector* c) { return c->SetPlayerTavenControl(Id(player), Id(controlId), value); });
}

std::int32_t qivKestoPreview_SetPlayerFadeInTime(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t player, std::int32_t milliseconds)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerFadeInTime(Id(player), milliseconds); });
}

std::int32_t qivKestoPreview_SetPlayerFadeOutTime(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t player, std::int32_t milliseconds)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerFadeOutTime(Id(player), milliseconds); });
}

std::int32_t qivKestoPreview_SetPlayerFile(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                           const char* path)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerFile(Id(player), path); });
}

std::int32_t qivKestoPreview_SetPlayerFormat(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                             std::int32_t format)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerFormat(Id(player), format); });
}

std::int32_t qivKestoPreview_SetPlayerNumChannels(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t player, std::int32_t channels)
{
    return OnPlayer(iface, id, [&](HostConnector* c) {
        return c->SetPlayerNumChannels(Id(player), static_cast<std::uint8_t>(channels));
    });
}

std::int32_t qivKestoPreview_SetPlayerSamplingRate(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t player, std::int32_t rate)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerSamplingRate(Id(player), rate); });
}

std::int32_t qivKestoPreview_SetPlayerMaterialPreviewOutputPort(QivKestoPreviewInterface* iface, std::int32_t id,
                                                                std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerMaterialPreviewOutputPort(Id(player)); });
}

std::int32_t qivKestoPreview_SetPlayerAmbisonicsOutputPort(QivKestoPreviewInterface* iface, std::int32_t id,
                                                           std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPlayerAmbisonicsOutputPort(Id(player)); });
}

std::int32_t qivKestoPreview_AttachPlayerFader(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->AttachPlayerFader(Id(player)); });
}

std::int32_t qivKestoPreview_DetachPlayerFader(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->DetachPlayerFader(Id(player)); });
}

std::int32_t qivKestoPreview_AttachPlayer3dListener(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->AttachPlayer3dListener(Id(player)); });
}

std::int32_t qivKestoPreview_DetachPlayer3dListener(QivKestoPreviewInterface* iface, std::int32_t id,
                                                    std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->DetachPlayer3dListener(Id(player)); });
}

std::int32_t qivKestoPreview_AttachPlayer3dSource(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->AttachPlayer3dSource(Id(player)); });
}

std::int32_t qivKestoPreview_DetachPlayer3dSource(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->DetachPlayer3dSource(Id(player)); });
}

std::int32_t qivKestoPreview_GetPlayerStatus(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player)
{
    // 1: a command was sent to the player and the target has not reported it
    // since, so a player that was just started is not taken for a stopped one.
    return IfConnected(iface, id, [&](HostConnector* c) {
        const std::int32_t status = c->GetPlayerStatus(Id(player));
        return status == 1 || status == 2 ? status : 0;
    });
}

std::int32_t qivKestoPreview_StopPlayback(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t playbackId)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->StopPlayback(Id(playbackId)); });
}

std::int32_t qivKestoPreview_PausePlayback(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t playbackId,
                                           std::uint8_t on)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->PausePlayback(Id(playbackId), on != 0); });
}

std::int32_t qivKestoPreview_SetPreviewTrackNo(QivKestoPreviewInterface* iface, std::int32_t id, std::uint16_t track)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetPreviewTrackNo(track); });
}

std::int32_t qivKestoPreview_SetCurrentObject(QivKestoPreviewInterface* iface, std::int32_t id, std::uint64_t key,
                                              std::uint8_t on)
{
    return IfConnected(iface, id, [&](HostConnector* c) {
        c->SetCurrentObject(static_cast<std::int64_t>(key), on);
        return 1;
    });
}

std::int32_t qivKestoPreview_ClearCurrentObject(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return IfConnected(iface, id, [](HostConnector* c) {
        c->ClearCurrentObject();
        return 1;
    });
}

// --- 3D, categories, racks and game variables --------------------------------

std::int32_t qivKestoPreview_Set3dListenerPosition(QivKestoPreviewInterface* iface, std::int32_t id, const float* xyz)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->Set3dListenerPosition(xyz); });
}

std::int32_t qivKestoPreview_Set3dListenerVelocity(QivKestoPreviewInterface* iface, std::int32_t id, const float* xyz)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->Set3dListenerVelocity(xyz); });
}

std::int32_t qivKestoPreview_Set3dListenerOrientation(QivKestoPreviewInterface* iface, std::int32_t id,
                                                      const float* front, const float* top)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->Set3dListenerOrientation(front, top); });
}

std::int32_t qivKestoPreview_Update3dListener(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return OnPlayer(iface, id, [](HostConnector* c) { return c->Update3dListener(); });
}

std::int32_t qivKestoPreview_Set3dSourcePosition(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                                 const float* xyz)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->Set3dSourcePosition(Id(player), xyz); });
}

std::int32_t qivKestoPreview_Set3dSourceVelocity(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                                 const float* xyz)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->Set3dSourceVelocity(Id(player), xyz); });
}

std::int32_t qivKestoPreview_Set3dSourceConeOrientation(QivKestoPreviewInterface* iface, std::int32_t id,
                                                        std::int32_t player, const float* xyz)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->Set3dSourceConeOrientation(Id(player), xyz); });
}

std::int32_t qivKestoPreview_Update3dSource(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->Update3dSource(Id(player)); });
}

std::int32_t qivKestoPreview_SetCategoryVolume(QivKestoPreviewInterface* iface, std::int32_t id,
                                               std::int32_t categoryId, float volume)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetCategoryVolume(Id(categoryId), volume); });
}

std::int32_t qivKestoPreview_SetCategoryTavenControl(QivKestoPreviewInterface* iface, std::int32_t id,
                                                     std::int32_t categoryId, std::int32_t controlId, float value)
{
    return OnPlayer(iface, id, [&](HostConnector* c) {
        return c->SetCategoryTavenControl(Id(categoryId), Id(controlId), value);
    });
}

std::int32_t qivKestoPreview_StopCategory(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t categoryId)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->StopCategory(Id(categoryId)); });
}

std::int32_t qivKestoPreview_SetGameVariableById(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t variableId, float value)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetGameVariableById(Id(variableId), value); });
}

std::int32_t qivKestoPreview_SetGameVariableByName(QivKestoPreviewInterface* iface, std::int32_t id, const char* name,
                                                   float value)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->SetGameVariableByName(name, value); });
}

std::int32_t qivKestoPreview_AttachDspBusSetting(QivKestoPreviewInterface* iface, std::int32_t id, const char* name)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->AttachDspBusSetting(name); });
}

std::int32_t qivKestoPreview_DetachDspBusSetting(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return OnPlayer(iface, id, [](HostConnector* c) { return c->DetachDspBusSetting(); });
}

std::int32_t qivKestoPreview_ApplyDspBusSnapshot(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t rackType, const char* name, std::int32_t milliseconds)
{
    return OnPlayer(iface, id, [&](HostConnector* c) { return c->ApplyDspBusSnapshot(rackType, name, milliseconds); });
}

std::int32_t qivKestoPreview_SetRackTavenControl(QivKestoPreviewInterface* iface, std::int32_t id,
                                                 std::int32_t rackType, std::int32_t controlId, float value)
{
    return OnPlayer(iface, id,
                    [&](HostConnector* c) { return c->SetRackTavenControl(rackType, Id(controlId), value); });
}

// --- Readings ------------------------------------------------------------------

float qivKestoPreview_GetAutoModulationValue(QivKestoPreviewInterface* iface, std::int32_t id,
                                             const std::uint8_t* guid)
{
    return WithTarget(
        iface, id,
        [&](const Config& config, HostConnector* c) {
            return Connected(config) ? c->GetAutoModulationValue(guid) : 0.0F;
        },
        -1.0F);
}

std::int32_t qivKestoPreview_GetBusLevel(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t rackType,
                                         std::int32_t bus, std::int32_t channel, float* peak, float* rms,
                                         float* peakHold)
{
    return IfConnected(iface, id, [&](HostConnector* c) {
        float values[3] = {};
        const bool found = c->GetBusLevel(rackType, bus, channel, &values[0], &values[1], &values[2]);
        if (!found)
            values[0] = values[1] = values[2] = 0.0F;
        for (auto [out, value] : {std::pair{peak, values[0]}, std::pair{rms, values[1]}, std::pair{peakHold, values[2]}})
            if (out != nullptr)
                *out = value;
        return Flag(found);
    });
}

std::int32_t qivKestoPreview_GetRackChannelLayout(QivKestoPreviewInterface* iface, std::int32_t id,
                                                  std::int32_t rackType, std::int32_t* layout)
{
    return Direct(iface, id, [&](HostConnectorCallingAPIDirect* c) {
        return Flag(c->GetRackSpeakerMappingDirect(rackType, layout));
    });
}

// --- The in-process previewer's note player ----------------------------------

std::int32_t qivKestoPreview_CreateNotePlayer(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player)
{
    return Direct(iface, id, [&](HostConnectorCallingAPIDirect* c) { return Flag(c->CreateNoteOnPlayerDirect(Id(player))); });
}

std::int32_t qivKestoPreview_SetNotePlayerCueSheet(QivKestoPreviewInterface* iface, std::int32_t id,
                                                   std::int32_t player, std::int32_t itemId)
{
    return Direct(iface, id,
                  [&](HostConnectorCallingAPIDirect* c) { return Flag(c->SetNoteOnCueSheetDirect(Id(player), Id(itemId))); });
}

std::int32_t qivKestoPreview_ClearNotePlayerCueSheet(QivKestoPreviewInterface* iface, std::int32_t id,
                                                     std::int32_t player)
{
    return Direct(iface, id, [&](HostConnectorCallingAPIDirect* c) { return Flag(c->ClearNoteOnCueSheetDirect(Id(player))); });
}

std::int32_t qivKestoPreview_NoteOn(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                    std::int32_t note, std::int32_t velocity)
{
    return Direct(iface, id, [&](HostConnectorCallingAPIDirect* c) { return c->NoteOnDirect(Id(player), note, velocity); });
}

std::int32_t qivKestoPreview_NoteOff(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                     std::int32_t note)
{
    return Direct(iface, id, [&](HostConnectorCallingAPIDirect* c) { return Flag(c->NoteOffDirect(Id(player), note)); });
}

std::int32_t qivKestoPreview_NoteControlChange(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                               std::int32_t controller, std::int32_t value)
{
    return Direct(iface, id, [&](HostConnectorCallingAPIDirect* c) {
        return Flag(c->ControlChangeDirect(Id(player), controller, value));
    });
}

std::int32_t qivKestoPreview_NotePitchBend(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                           std::int32_t value)
{
    return Direct(iface, id, [&](HostConnectorCallingAPIDirect* c) { return Flag(c->PitchBendDirect(Id(player), value)); });
}

std::int32_t qivKestoPreview_NoteProgramChange(QivKestoPreviewInterface* iface, std::int32_t id, std::int32_t player,
                                               std::int32_t program)
{
    return Direct(iface, id,
                  [&](HostConnectorCallingAPIDirect* c) { return Flag(c->ProgramChangeDirect(Id(player), program)); });
}

std::int32_t qivKestoPreview_SetNotePlayerTavenControl(QivKestoPreviewInterface* iface, std::int32_t id,
                                                       std::int32_t player, std::int32_t controlId, float value)
{
    return Direct(iface, id, [&](HostConnectorCallingAPIDirect* c) {
        return Flag(c->SetNoteOnControlsDirect(Id(player), controlId, value));
    });
}

// --- Bounce ----------------------------------------------------------------------

std::int32_t qivKestoPreview_StartBounce(QivKestoPreviewInterface* iface, std::int32_t id, const char* path,
                                         std::int32_t channels)
{
    return IfConnected(iface, id, [&](HostConnector* c) {
        c->StartBounce(path, channels);
        return 1;
    });
}

std::int32_t qivKestoPreview_StopBounce(QivKestoPreviewInterface* iface, std::int32_t id)
{
    return IfConnected(iface, id, [](HostConnector* c) { return Flag(c->StopBounce() != 0); });
}
