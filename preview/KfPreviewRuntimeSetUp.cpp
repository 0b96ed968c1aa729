#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "preview/KfPreviewConnection.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/client/QivKestoPreviewInterface.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"
#include "framework/components/UpdateObjectData.h"
#include "preview/KfPreviewCodes.h"
#include "project/KfSearchObjectUtility.h"

// The runtime at the other end of a preview connection is set up before
// anything plays: its file system, the runtime itself, the voice pools and
// one player.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

template <class T>
T Narrow(long long value)
{
    return static_cast<T>(value);
}

// The speaker angles of command 1042 (left, right, centre, LFE, surround
// left and right, surround back left and right) from a setting's angle
// list, by its length; LFE stays 0.
void FillAngles(const std::vector<float>& source, float angles[8])
{
    std::fill(angles, angles + 8, 0.0F);
    static const std::vector<int> kSlots[8] = {
        {}, {}, {0, 1}, {}, {0, 1, 4, 5}, {0, 1, 2, 4, 5}, {0, 1, 4, 5, 6, 7}, {0, 1, 2, 4, 5, 6, 7},
    };
    if (source.size() >= 8)
        return;
    const std::vector<int>& filled = kSlots[source.size()];
    for (std::size_t i = 0; i < filled.size(); ++i)
        angles[filled[i]] = source[i];
}

} // namespace

void KfPreviewConnection::MakeRuntimeConfig(const KfOoTargetConfigBase* target, const KfOoSpeakerSetting* speakers,
                                            const KfPreviewVoiceCounts& counts, KfPreviewRuntimeConfig& c)
{
    // Without a configuration of its own the target takes the class's
    // defaults, for this call only.
    std::unique_ptr<KfOoPreviewConfig> defaults;
    const KfOoPreviewConfig* preview = FindChild<KfOoPreviewConfig>(target, false, true);
    if (preview == nullptr) {
        defaults = std::make_unique<KfOoPreviewConfig>();
        preview = defaults.get();
    }
    const int channels = KfOoSpeakerSetting::GetChannelCount(speakers);
    const int rate = target != nullptr ? target->GetXpamxPlaybackRate() : 48000;
    c.thread_model = 4;
    c.server_frequency = 60.0F;
    c.parameter_update_interval = 1;
    c.max_virtual_voices = Narrow<std::uint16_t>(counts.base + counts.zel + counts.xpa + counts.xpaMx + counts.eight +
                                                 counts.four);
    c.max_parameter_blocks = Narrow<std::uint16_t>(preview->GetKestoExMaxParameterBlocks());
    c.max_voice_limit_groups = Narrow<std::uint16_t>(preview->GetKestoExMaxVoiceLimitGroups());
    c.max_categories = Narrow<std::uint16_t>(preview->GetKestoExMaxCategories());
    c.max_tavens = 8;
    c.max_bus_sends = 8;
    c.categories_per_playback = Narrow<std::uint8_t>(preview->GetKestoExCategoriesPerPlayback());
    c.max_sequences = Narrow<std::uint16_t>(preview->GetKestoExMaxSequences());
    c.max_tracks = Narrow<std::uint16_t>(preview->GetKestoExMaxTracks());
    c.max_track_items = Narrow<std::uint16_t>(preview->GetKestoExMaxTrackItems());
    c.max_pitch = preview->GetKestoExMaxPitch();
    c.max_faders = Narrow<std::uint16_t>(preview->GetKestoExMaxFaders());
    c.coordinate_system = 0;
    c.num_buses = Narrow<std::uint16_t>(preview->GetKsrNumBuses());
    c.output_channels = Narrow<std::uint8_t>(channels);
    c.speaker_mapping =
        speakers != nullptr && speakers->GetSpeakerMapping() == KfOoSpeakerSetting::SpeakerMapping::FiveDotOneDotTwo ? 5
                                                                                                                       : 0;
    c.output_sampling_rate = preview->GetKsrOutputSamplingRate();
    c.sound_renderer_type = static_cast<std::int32_t>(preview->GetKsrSoundRendererType());
    c.max_racks = Narrow<std::uint16_t>(preview->GetKsrMaxRacks());
    c.ambisonics_order_type = 0;
    c.num_mixers = 1;
    c.max_voices = Narrow<std::uint16_t>(preview->GetXPAMXMaxVoices());
    c.max_input_channels = Narrow<std::uint8_t>(preview->GetXPAMXMaxInputChannels());
    c.max_sampling_rate = rate;
    c.output_channels_4_xpamx = Narrow<std::uint8_t>(std::min(channels, 8));
    c.output_sampling_rate_4_xpamx = rate;
    c.sound_renderer_type_4_xpamx = 2;
}

bool KfPreviewConnection::InitializeTargetRuntime(std::int32_t fileSystemSize, std::int32_t zel, std::int32_t xpa,
                                                  std::int32_t xpaMx, std::int32_t wave)
{
    KfPreviewVoiceCounts counts;
    counts.fileSystem = fileSystemSize;
    counts.zel = zel;
    counts.xpa = xpa;
    counts.xpaMx = xpaMx;
    counts.wave = wave;
    KfPreviewRuntimeConfig config;
    MakeRuntimeConfig(previewTarget, nullptr, counts, config);
    manager->FileSystem_Initialize(fileSystemSize);
    manager->KestoEx_Initialize(config);
    manager->KestoExAllocateZelVoicePool(zel);
    manager->KestoExAllocateXpaVoicePool(xpa);
    manager->KestoExAllocateXpaMxVoicePool(xpaMx);
    manager->KestoExAllocateWaveVoicePool(wave);
    manager->KestoExPlayer_Create();
    return true;
}

bool KfPreviewConnection::InitializePcRuntime()
{
    KfPreviewVoiceCounts counts;
    counts.fileSystem = 800;
    counts.zel = counts.xpa = counts.xpaMx = counts.wave = 200;
    const KfOoSpeakerSetting* speakers = previewTarget != nullptr ? previewTarget->GetSpeakerSetting() : nullptr;
    std::unique_ptr<KfOoSpeakerSetting> defaults;
    if (speakers == nullptr && previewTarget != nullptr && previewTarget->GetTypeInfo() == StaticTypeInfoOf<KfOoTargetConfigPublic>()) {
        defaults = std::make_unique<KfOoSpeakerSetting>();
        speakers = defaults.get();
    }
    QivKestoPreviewInterface* client = manager->GetClient();
    const std::int32_t id = manager->GetConnectionId();
    // What the start needs of the project is read first: the start itself
    // goes on beside the requests that are answered meanwhile.
    const KfOoProjectV2* project = FindProject(manager->GetRootObject(), false);
    const SpatializerType binauralizer = project != nullptr ? project->GetSoftwareBinauralizerType() : SpatializerType::None;
    KfPreviewRuntimeConfig config;
    MakeRuntimeConfig(previewTarget, speakers, counts, config);
    if (EffectPluginManager* plugins = coreManager != nullptr ? coreManager->GetEffectPluginManager() : nullptr) {
        plugins->SetChannelCount(config.output_channels, config.output_channels);
        plugins->SetAudioFormat(config.output_channels, config.output_sampling_rate);
    }
    const std::int32_t loaders = CountStreamingVoices(800, manager->GetRootObject());
    // The entries are addresses of this program: only the runtime linked
    // into it may be given them.
    const std::vector<const void*> plugins =
        manager->previewPluginList ? manager->previewPluginList() : std::vector<const void*>{};
    const bool spatialAudio = speakers != nullptr && speakers->GetEnableSpatialAudio();
    const auto mapping = speakers != nullptr ? speakers->GetSpeakerMapping() : KfOoSpeakerSetting::SpeakerMapping{};
    const bool surround = speakers != nullptr && (mapping == KfOoSpeakerSetting::SpeakerMapping::FiveDotOne ||
                                                  mapping == KfOoSpeakerSetting::SpeakerMapping::SevenDotOne);
    float angles[8] = {};
    if (surround)
        FillAngles(speakers->GetSpeakerAngles(), angles);
    const bool centerInSurround = speakers != nullptr && speakers->GetIncludeCenterInSurroundPan();
    const bool binaural =
        speakers != nullptr && speakers->GetEnableBinauralizer() && project != nullptr && binauralizer != SpatializerType::None;

    const QivKestoPreviewBesideWork beside(client);
    qivKestoPreview_RegisterSoundxR(client, id, binauralizer == SpatializerType::Sound_xR ? 1 : 0);
    qivKestoPreview_SetAudioOutputSwitch(client, id, spatialAudio ? 1 : 0);
    manager->FileSystem_Initialize(loaders);
    manager->KestoEx_Initialize(config);
    if (useInternalPreviewer == 1) {
        for (const void* entry : plugins)
            qivKestoPreview_SetDspObject(client, id, entry);
    } else if (!plugins.empty()) {
        Log(2, "DEBUG#The preview's plug-in entries are not sent: their addresses are valid only in this program.");
    }
    if (speakers != nullptr) {
        if (surround)
            qivKestoPreview_SetSpeakerAngles(client, id, static_cast<std::int32_t>(mapping), angles);
        qivKestoPreview_ChangeDefaultPanSpeakerType(client, id, centerInSurround ? 11 : 10);
        qivKestoPreview_EnableBinauralizer(client, id, binaural ? 1 : 0);
    }
    manager->KestoExAllocateZelVoicePool(200);
    manager->KestoExAllocateXpaVoicePool(200);
    manager->KestoExAllocateXpaMxVoicePool(200);
    manager->KestoExAllocateWaveVoicePool(200);
    if (useInternalPreviewer == 1)
        manager->KestoExAllocateInstrumentVoicePool(8);
    manager->KestoExPlayer_Create();
    // Note-level calls reach only the runtime linked into this program.
    if (useInternalPreviewer == 1)
        manager->CreateNoteOnPlayers();
    return true;
}

// --- The manager's operations on the previewer's runtime -----------------------

void KfPreviewManager::FileSystem_Initialize(std::int32_t loaders)
{
    SendMessage(2, "(KfPreviewManager::FileSystem_Initialize)");
    qivKestoPreview_InitializeFileSystem(&client_, connectionId.load(), loaders);
}

void KfPreviewManager::KestoEx_Initialize(const KfPreviewRuntimeConfig& config)
{
    SendMessage(2, "(KfPreviewManager::KestoEx_Initialize)");
    qivKestoPreview_InitializeRuntime(&client_, connectionId.load(), config);
}

std::int32_t KfPreviewManager::KestoExAllocateZelVoicePool(std::int32_t voices)
{
    return zelVoicePoolId = qivKestoPreview_AllocateStandardVoicePool(&client_, connectionId.load(), voices);
}

std::int32_t KfPreviewManager::KestoExAllocateXpaVoicePool(std::int32_t voices)
{
    return xpaVoicePoolId = qivKestoPreview_AllocateXpaVoicePool(&client_, connectionId.load(), voices);
}

std::int32_t KfPreviewManager::KestoExAllocateXpaMxVoicePool(std::int32_t voices)
{
    return xpaMxVoicePoolId = qivKestoPreview_AllocateXpaMxVoicePool(&client_, connectionId.load(), voices);
}

std::int32_t KfPreviewManager::KestoExAllocateWaveVoicePool(std::int32_t voices)
{
    return waveVoicePoolId = qivKestoPreview_AllocateWaveVoicePool(&client_, connectionId.load(), voices);
}

void KfPreviewManager::KestoExAllocateInstrumentVoicePool(std::int32_t voices)
{
    SendMessage(2, "Create Instrument VoicePool.(KfPreviewManager::KestoExAllocateInstrumentVoicePool)");
    instrumentVoicePoolId = qivKestoPreview_AllocateInstrumentVoicePool(&client_, connectionId.load(), voices);
}

void KfPreviewManager::KestoExFreeAllVoicePools()
{
    SendMessage(2, "(KfPreviewManager::KestoEx_FreeVoicePool)");
    static const char* const kNames[] = {" ZEL", " XPA", " XPA-MX", " WAVE", " AIFF", ""};
    std::int32_t* pools[] = {&zelVoicePoolId, &xpaVoicePoolId,  &xpaMxVoicePoolId,
                             &waveVoicePoolId, &aiffVoicePoolId, &instrumentVoicePoolId};
    for (std::size_t i = 0; i < 6; ++i) {
        if (coreManager_ != nullptr)
            coreManager_->SendLogs(nullptr, 2,
                                   std::string("KfPreviewManager::KestoExFreeAllVoicePools KestoEx_FreeVoicePool") +
                                       kNames[i]);
        qivKestoPreview_FreeVoicePool(&client_, connectionId.load(), *pools[i]);
        *pools[i] = -1;
    }
}

std::int32_t KfPreviewManager::KestoExPlayer_Create()
{
    SendMessage(2, "Create KestoExPlayer. (KfPreviewManager::KestoExPlayer_Create)");
    std::int32_t first = -1;
    for (int i = 0; i < 16; ++i) {
        auto player = std::make_shared<KfPreviewPlayerInfo>();
        player->playerId = qivKestoPreview_CreatePlayer(&client_, connectionId.load());
        if (i == 0)
            first = player->playerId;
        pImpl->poolPlayers.push_back(std::move(player));
    }
    auto waveform = std::make_shared<KfPreviewPlayerInfo>();
    waveform->playerId = qivKestoPreview_CreatePlayer(&client_, connectionId.load());
    pImpl->waveformPlayer = std::move(waveform);
    return first;
}

std::int32_t KfPreviewManager::KestoExPlayer_CreateForSession()
{
    SendMessage(2, "Create KestoExPlayer for Session. (KfPreviewManager::KestoExPlayer_Create)");
    std::int32_t first = -1;
    for (int i = 0; i < 16; ++i) {
        auto player = std::make_shared<KfPreviewPlayerInfo>();
        player->playerId = qivKestoPreview_CreatePlayerWithout3d(&client_, connectionId.load());
        player->sendsTavenValues = false;
        if (i == 0)
            first = player->playerId;
        pImpl->sessionPlayers.push_back(std::move(player));
    }
    return first;
}

void KfPreviewManager::KestoExPlayer_Destroy()
{
    SendMessage(2, "Destroy All KestoExPlayer. (KfPreviewManager::KestoExPlayer_Destroy)");
    std::vector<Impl::PlayerRef> noteOnPlayers = TakeNoteOnPlayers();
    if (!connected.load())
        return;
    std::vector<Impl::PlayerRef> players = pImpl->AllPlayers();
    players.insert(players.end(), noteOnPlayers.begin(), noteOnPlayers.end());
    std::vector<std::int32_t> ids;
    for (const Impl::PlayerRef& player : players)
        if (player != nullptr && player->playerId != -1)
            ids.push_back(player->playerId);
    CallPreviewer([this, id = connectionId.load(), ids] {
        for (const std::int32_t player : ids) {
            if (qivKestoPreview_GetPlayerStatus(&client_, id, player) == 2)
                qivKestoPreview_StopPlayer(&client_, id, player);
            qivKestoPreview_DestroyPlayer(&client_, id, player);
        }
    });
    if (pImpl->waveformPlayer != nullptr)
        pImpl->waveformPlayer->playerId = -1;
    pImpl->sessionPlayers.clear();
    pImpl->ClearPlayers();
}

std::int32_t KfPreviewManager::ResetPlayerParameters(std::int32_t playerId)
{
    SendMessage(2, "Reset Player Parameters playerId:" + std::to_string(playerId));
    return qivKestoPreview_ResetPlayerParameters(&client_, connectionId.load(), playerId);
}

void KfPreviewManager::ResetPlayerParametersOfObject(Selka::Selka2Object* object)
{
    auto* cue = FindParentObject<KfOoCueSynthCue>(object, false, true);
    if (cue == nullptr)
        return;
    for (const Impl::PlayerRef& player : pImpl->PlayersPlayingObject(cue))
        if (player != nullptr)
            ResetPlayerParameters(player->playerId);
}

std::int32_t KfPreviewManager::DetachDspBusSetting()
{
    return qivKestoPreview_DetachDspBusSetting(&client_, connectionId.load());
}

namespace {

// Names reach the previewer in the project's character code.
std::string ForPreviewer(const KfOoProjectV2* project, const std::string& name)
{
    if (project == nullptr || static_cast<int>(project->GetCharacterCodeType()) == 0)
        return name;
    QTextCodec* codec = QTextCodec::codecForName("SJIS");
    if (codec == nullptr)
        return name;
    const QByteArray bytes = codec->fromUnicode(QString::fromStdString(name));
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

constexpr std::int32_t kMainRack = 0;
constexpr std::int32_t kPassThroughRack = 5;

} // namespace

void KfPreviewManager::ApplyCurrentDspBusAndBusSnapshot(KfOoUserSettings* settings)
{
    if (!connected.load() || GetKcfInfo() == nullptr || settings == nullptr)
        return;
    KfOoDspSetting* setting = settings->GetCurrentDspSetting();
    if (setting == nullptr) {
        SendMessage(2, "KfPreviewManager::ApplyCurrentDspBusAndBusSnapshot: No DSPSetting.");
        return;
    }
    const KfOoProjectV2* project = FindProject(GetRootObject(), false);
    const std::int32_t id = connectionId.load();
    std::int32_t answer = qivKestoPreview_AttachDspBusSetting(&client_, id, ForPreviewer(project, setting->GetName()).c_str());
    if (answer == 0) {
        SendMessage(2, "KfPreviewManager::ApplyCurrentDspBusAndBusSnapshot: Faild to KestoExKsr_AttachDspBusSetting.");
        return;
    }
    AttachBusDspPlugins(settings);
    const KfOoDspSettingSnapshot* snapshot = settings->GetCurrentDspSettingSnapshot();
    if (FindChild<KfOoDspSettingSnapshot>(setting, false, true) != nullptr)
        answer = qivKestoPreview_ApplyDspBusSnapshot(
            &client_, id, kMainRack, ForPreviewer(project, snapshot != nullptr ? snapshot->GetName() : "").c_str(),
            snapshotFadeTimeMs);
    if (KfOoOutputPort* port = KfSearchObjectUtility::FetchOutputPortFromReservedName(GetRootObject(), "_pass_through")) {
        const KfOoDspSettingSnapshot* passThrough = settings->GetCurrentPassThroughSnapshot();
        if (FindChild<KfOoDspSettingSnapshot>(port->GetDefaultMixer(), false, true) != nullptr)
            answer = qivKestoPreview_ApplyDspBusSnapshot(
                &client_, id, kPassThroughRack,
                ForPreviewer(project, passThrough != nullptr ? passThrough->GetName() : "").c_str(), snapshotFadeTimeMs);
    }
    if (answer == 0)
        SendMessage(2, "KfPreviewManager::ApplyCurrentDspBusAndBusSnapshot: Faild to KestoEx_ApplyDspBusSnapshot.");
}

void KfPreviewManager::SetEnableBinauralizer(bool enable)
{
    KfOoUserSettings* settings = pImpl->RefreshProjectObjects();
    KfOoTargetConfigBase* target = settings != nullptr ? settings->GetCurrentTargetConfig() : nullptr;
    KfOoSpeakerSetting* speakers = target != nullptr ? target->GetSpeakerSetting() : nullptr;
    if (speakers == nullptr || speakers->GetEnableBinauralizer() == enable || coreManager_ == nullptr)
        return;
    const Core::UpdateObjectData change(speakers, "EnableBinauralizer", enable, speakers->GetEnableBinauralizer());
    coreManager_->BeginUpdate("update enable binauralizer");
    coreManager_->SetFieldValue(change, nullptr);
    coreManager_->EndUpdate();
    qivKestoPreview_EnableBinauralizer(&client_, connectionId.load(), enable ? 1 : 0);
}

std::vector<KfPreviewEventArgs::TavenAutomodurationInfo>
KfPreviewManager::GetTavenAutomodurationInfoList(Selka::Selka2Object* cueSynth)
{
    std::vector<KfPreviewEventArgs::TavenAutomodurationInfo> infos;
    if (cueSynth == nullptr)
        return infos;
    std::vector<KfOoTaven*> controls;
    const auto collect = [&](const auto& self, Selka::Selka2Object* object) -> void {
        for (Selka::Selka2Object* child = object->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
            KfOoTaven* taven = dynamic_cast<KfOoTaven*>(child);
            if (auto* link = dynamic_cast<KfOoTavenLink*>(child)) {
                taven = link->GetLinkTaven();
                if (taven == nullptr)
                    continue;
            }
            if (taven != nullptr || dynamic_cast<KfOoTavenLink*>(child) != nullptr) {
                if (static_cast<int>(taven->GetTavenType()) == 1 && static_cast<int>(taven->GetTavenActionType()) == 1)
                    controls.push_back(taven);
                continue;
            }
            self(self, child);
        }
    };
    collect(collect, cueSynth);
    if (auto* synth = dynamic_cast<KfOoCategoryHolder*>(cueSynth))
        for (KfOoCategory* category : synth->GetCategoryObjects())
            if (category != nullptr)
                collect(collect, category);
    for (KfOoTaven* taven : controls) {
        const qiv_uuid& guid = taven->GetOoUniqId();
        const float value = qivKestoPreview_GetAutoModulationValue(&client_, connectionId.load(),
                                                                   reinterpret_cast<const std::uint8_t*>(&guid));
        if (value >= 0.0F && value <= 1.0F)
            infos.push_back({taven, value});
    }
    return infos;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
