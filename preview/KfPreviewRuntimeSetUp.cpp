#include <algorithm>
#include <memory>

#include "preview/KfPreviewConnection.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"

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
    manager->KestoExAllocateStandardVoicePool(zel);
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
    const KfOoProjectV2* project = FindProject(manager->GetRootObject(), false);
    const SpatializerType binauralizer = project != nullptr ? project->GetSoftwareBinauralizerType() : SpatializerType::None;
    qivKestoPreview_RegisterSoundxR(client, id, binauralizer == SpatializerType::Sound_xR ? 1 : 0);
    KfPreviewRuntimeConfig config;
    MakeRuntimeConfig(previewTarget, speakers, counts, config);
    if (EffectPluginManager* plugins = coreManager != nullptr ? coreManager->GetEffectPluginManager() : nullptr) {
        plugins->SetChannelCount(config.output_channels, config.output_channels);
        plugins->SetAudioFormat(config.output_channels, config.output_sampling_rate);
    }
    qivKestoPreview_SetAudioOutputSwitch(client, id, speakers != nullptr && speakers->GetEnableSpatialAudio() ? 1 : 0);
    manager->FileSystem_Initialize(CountStreamingVoices(800, manager->GetRootObject()));
    manager->KestoEx_Initialize(config);
    // The entries are addresses of this program: only the runtime linked
    // into it may be given them.
    const std::vector<const void*> plugins =
        manager->previewPluginList ? manager->previewPluginList() : std::vector<const void*>{};
    if (useInternalPreviewer == 1) {
        for (const void* entry : plugins)
            qivKestoPreview_SetDspObject(client, id, entry);
    } else if (!plugins.empty()) {
        Log(2, "DEBUG#The preview's plug-in entries are not sent: their addresses are valid only in this program.");
    }
    if (speakers != nullptr) {
        const auto mapping = speakers->GetSpeakerMapping();
        if (mapping == KfOoSpeakerSetting::SpeakerMapping::FiveDotOne ||
            mapping == KfOoSpeakerSetting::SpeakerMapping::SevenDotOne) {
            float angles[8];
            FillAngles(speakers->GetSpeakerAngles(), angles);
            qivKestoPreview_SetSpeakerAngles(client, id, static_cast<std::int32_t>(mapping), angles);
        }
        qivKestoPreview_ChangeDefaultPanSpeakerType(client, id, speakers->GetIncludeCenterInSurroundPan() ? 11 : 10);
        const bool binaural =
            speakers->GetEnableBinauralizer() && project != nullptr && binauralizer != SpatializerType::None;
        qivKestoPreview_EnableBinauralizer(client, id, binaural ? 1 : 0);
    }
    manager->KestoExAllocateStandardVoicePool(200);
    manager->KestoExAllocateXpaVoicePool(200);
    manager->KestoExAllocateXpaMxVoicePool(200);
    manager->KestoExAllocateWaveVoicePool(200);
    if (useInternalPreviewer == 1)
        manager->KestoExAllocateInstrumentVoicePool(8);
    manager->KestoExPlayer_Create();
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
