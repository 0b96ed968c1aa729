#include "registry/metadata/MetaKfOoPreviewConfig.h"

#include <type_traits>

#include "model/KfOoPreset.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

using P = KfOoPreviewConfig;
using Meta = KfClassRegistration<P>;

constexpr int kKestoEx = 95;
constexpr int kXpa = 96;
constexpr int kKsr = 97;
constexpr int kIntegerKind = 16;
constexpr int kFloatKind = 41;

// One limit, edited within its range in whole steps. The defaults of some
// limits lie beyond their range; nothing clamps them.
template <class T>
void Limit(Meta& meta, const char* key, const T& (P::*getter)() const, void (P::*setter)(T), int category, int order,
           KfText name, KfText description, double minimum, double maximum, double step, bool editorOption = true)
{
    const int kind = std::is_floating_point_v<T> ? kFloatKind : kIntegerKind;
    meta.Field(key, getter, setter, SavedOmitDefault, Category(category), Display(order, 112, kind, name, description),
               NumericEditor("{0}", editorOption, maximum, minimum, step, 0, false));
}

} // namespace

void MetaKfOoPreviewConfig_Register()
{
    Meta meta(kPreviewConfigTranslationContext);
    // "Hardware 1" shares its value with "Native", which keeps it.
    meta.Enum<P::KestoSoundRendererType>({{1, "Native", "Native"},
                                          {2, "KSR", "KSR"},
                                          {1, "Hardware 1", "Hardware 1"},
                                          {5, "Hardware 2", "Hardware 2"},
                                          {9, "Hardware 3", "Hardware 3"},
                                          {13, "Hardware 4", "Hardware 4"},
                                          {0, "Any", "Any"}});

    meta.Getter("KestoExMaxVirtualVoices", &P::GetKestoExMaxVirtualVoices);
    Limit(meta, "KestoExMaxParameterBlocks", &P::GetKestoExMaxParameterBlocks, &P::SetKestoExMaxParameterBlocks,
          kKestoEx, 10, "Max Parameter Blocks", "Max Parameter Blocks information", 0, 2048, 1);
    Limit(meta, "KestoExMaxVoiceLimitGroups", &P::GetKestoExMaxVoiceLimitGroups, &P::SetKestoExMaxVoiceLimitGroups,
          kKestoEx, 20, "Max VoiceLimit Groups", "Max VoiceLimit Groups (0 - 100)", 0, 100, 1);
    Limit(meta, "KestoExMaxCategories", &P::GetKestoExMaxCategories, &P::SetKestoExMaxCategories, kKestoEx, 30,
          "Max Categories", "Max Categories (0 - 100)", 0, 100, 1);
    Limit(meta, "KestoExCategoriesPerPlayback", &P::GetKestoExCategoriesPerPlayback,
          &P::SetKestoExCategoriesPerPlayback, kKestoEx, 40, "Max Categories Per Playback",
          "Max Categories Per Playback (0 - 16)", 0, 16, 1);
    Limit(meta, "KestoExMaxSequences", &P::GetKestoExMaxSequences, &P::SetKestoExMaxSequences, kKestoEx, 50,
          "Max Sequences", "Max Sequences (0 - 1000)", 0, 1000, 1);
    Limit(meta, "KestoExMaxTracks", &P::GetKestoExMaxTracks, &P::SetKestoExMaxTracks, kKestoEx, 60, "Max Tracks",
          "Max Tracks (0 - 2000)", 0, 2000, 1);
    Limit(meta, "KestoExMaxTrackItems", &P::GetKestoExMaxTrackItems, &P::SetKestoExMaxTrackItems, kKestoEx, 70,
          "Max Track Items", "Max Track Items (0 - 4000)", 0, 4000, 1);
    Limit(meta, "KestoExMaxFaders", &P::GetKestoExMaxFaders, &P::SetKestoExMaxFaders, kKestoEx, 80, "Max Faders",
          "Max Faders (0 - 16)", 0, 16, 1);
    Limit(meta, "KestoExMaxPitch", &P::GetKestoExMaxPitch, &P::SetKestoExMaxPitch, kKestoEx, 90, "Max Pitch",
          "Max Pitch [cent] (1200 - 22000)", 1200, 22000, 100, false);
    Limit(meta, "KestoExMaxNsrVoices", &P::GetKestoExMaxNsrVoices, &P::SetKestoExMaxNsrVoices, kKestoEx, 110,
          "Max NSR Voices", "Max NSR Voices (0 - 1000)", 0, 1000, 1);
    Limit(meta, "XPAMXMaxVoices", &P::GetXPAMXMaxVoices, &P::SetXPAMXMaxVoices, kXpa, 120, "Max XPA Voices",
          "Max XPA Voices (0 - 1000)", 0, 1000, 1);
    Limit(meta, "XPAMXMaxInputChannels", &P::GetXPAMXMaxInputChannels, &P::SetXPAMXMaxInputChannels, kXpa, 130,
          "Max XPA InputChannels", "Max XPA Input Channels (1 - 64)", 1, 64, 1);
    Limit(meta, "XPAMXOutputChannels", &P::GetXPAMXOutputChannels, &P::SetXPAMXOutputChannels, kXpa, 140,
          "Max XPA OutputChannels", "Max XPA Output Channels (1 - 64)", 1, 64, 1);
    Limit(meta, "XPAMXMaxSamplingRate", &P::GetXPAMXMaxSamplingRate, &P::SetXPAMXMaxSamplingRate, kXpa, 150,
          "Max XPA Input Sampling Rate", "Max XPA Input Sampling Rate [Hz] (22050 - 98000)", 22050, 98000, 1000,
          false);
    Limit(meta, "XPAMXOutputSamplingRate", &P::GetXPAMXOutputSamplingRate, &P::SetXPAMXOutputSamplingRate, kXpa, 160,
          "Max XPA Output Sampling Rate", "Max XPA Output Sampling Rate [Hz] (22050 - 98000)", 22050, 98000, 1000,
          false);
    Limit(meta, "KsrServerFrequency", &P::GetKsrServerFrequency, &P::SetKsrServerFrequency, kKsr, 170,
          "Max KSR Server Frequency", "Max KSR Server Frequency [Hz] (60 - 240)", 60, 240, 10);
    Limit(meta, "KsrOutputChannels", &P::GetKsrOutputChannels, &P::SetKsrOutputChannels, kKsr, 180,
          "Max KSR Output Channels", "Max KSR Output Channels (1 - 64)", 1, 64, 1);
    Limit(meta, "KsrNumBuses", &P::GetKsrNumBuses, &P::SetKsrNumBuses, kKsr, 190, "Max KSR Num Buses",
          "Max KSR Num Buses (1 - 64)", 1, 64, 1);
    Limit(meta, "KsrOutputSamplingRate", &P::GetKsrOutputSamplingRate, &P::SetKsrOutputSamplingRate, kKsr, 200,
          "Max KSR Output Sampling Rate", "Max KSR Output Sampling Rate [Hz] (22050 - 98000)", 22050, 98000, 1000);
    meta.Field("KsrSoundRendererType", &P::GetKsrSoundRendererType, &P::SetKsrSoundRendererType, SavedOmitDefault,
               Category(kKsr), Display(210, 112, 7, "Max KSR Sound Renderer Type", "KSR Sound Renderer Type"));
    Limit(meta, "KsrMaxRacks", &P::GetKsrMaxRacks, &P::SetKsrMaxRacks, kKsr, 220, "Max KSR Max Racks",
          "Max KSR Racks (1 - 8)", 1, 8, 1);

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("Kesto Preview Config"),
                         ObjectDisplay(31, 100, "PreviewConfig", ""),
                         new KfCategoryDisplayAttribute(kKestoEx),
                         new KfCategoryDisplayAttribute(kXpa),
                         new KfCategoryDisplayAttribute(kKsr));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
