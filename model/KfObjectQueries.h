#pragma once

#include <string>
#include <vector>

#include "model/KfOoMaterial.h"

namespace Qivx::Selka {
class Selka2Object;
}

// Stateless value queries over the project tree that both the project layer
// and the build conversions ask. A null object gives the empty result.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCategory;
class KfOoOutputPort;
class KfOoVoicePool;
enum class ChannelConfiguration : int;
class KfOoCueSynthWaveform;
class KfOoCueSynthWaveformFade;
class KfOoCueSynthWaveformTrimmer;
class KfOoTargetConfigBase;
class KfOoTargetPreviewSettingDefault;

// Which waveform stands for a linked one in the language being played. A
// waveform outside every language folder always stands for itself.
class IKfWaveformResolver {
public:
    virtual ~IKfWaveformResolver() = default;
    virtual KfOoWaveform* ResolveWaveform(KfOoWaveform* waveform) const = 0;
};

// A loop as a region plays it, in sample frames.
struct KfRegionLoop {
    long long end = 0;
    long long start = 0;
    KfOoWaveformEncodeParam::LoopType type{};
};

// A trim window in sample frames.
struct KfTrimSamples {
    long long end = 0;
    long long start = 0;
};

// Fade lengths in milliseconds.
struct KfFadeTimes {
    double fadeOut = 0.0;
    double fadeIn = 0.0;
};

struct KfSilenceSamples {
    unsigned int outro = 0;
    unsigned int intro = 0;
};

namespace KfObjectQueries {

using Object = Selka::Selka2Object;

// False for the Public and WebGL kinds (and classes derived from them); true
// for every other target configuration and for none.
bool IsPlatformTargetConfig(const KfOoTargetConfigBase* target);
// False only for the Public kind (or derived).
bool IsNotPublicTargetConfig(const KfOoTargetConfigBase* target);
// The preview setting that the user settings of the tree below `root` map to
// the target; null when none is mapped or the mapped one is of no preview
// kind.
KfOoTargetPreviewSettingDefault* GetTargetPreviewSetting(Object* root, const KfOoTargetConfigBase* target);

// The copy of a category holder's categories; empty for other objects.
std::vector<KfOoCategory*> GetCategories(Object* object);
// The categories that apply: the holder's own, or, while it follows its
// parent, those of the nearest holder above that does not. `inherited` is
// left alone for an object that holds no categories.
std::vector<KfOoCategory*> GetEffectiveCategories(Object* object, bool& inherited);

// True when one blank-separated word of the synth's "LanguageName" equals
// the name exactly.
bool HasLanguageName(Object* object, const std::string& name);
bool HasLanguageName(Object* object, const Object* language);

// The region's memory wave-bank id for kind 1, its stream wave-bank id
// otherwise.
int GetWaveBankWaveformId(int kind, const KfOoCueSynthWaveform* region);

// True when a waveform folder in the unbroken chain of waveform folders above
// the object has its language flag set.
bool HasFlaggedWaveformFolderAncestor(const Object* object);
// The region's linked waveform as the resolver resolves it.
KfOoWaveform* GetPlayedWaveform(const KfOoCueSynthWaveform* region, const IKfWaveformResolver& resolver);

// The waveform's loop as the region plays it: the region's "IgnoreLoop"
// drops the loop unless `keepLoop`; a trimmer cuts it when the region may
// trim its material itself.
KfRegionLoop GetEffectiveLoop(const KfOoWaveform* waveform, const KfOoCueSynthWaveform* region,
                              const KfOoCueSynthWaveformTrimmer* trimmer, bool keepLoop);
// The trimmer's window in frames of the region's linked waveform (the
// trimmer's own region when none is given).
KfTrimSamples GetTrimRangeSamples(const KfOoCueSynthWaveformTrimmer* trimmer, const KfOoCueSynthWaveform* region);
// The fade lengths, shortened in their ratio when they do not fit into what
// the region plays. Without `fade` the region's own fade is taken.
KfFadeTimes GetEffectiveFadeTimes(const KfOoCueSynthWaveform* region, const KfOoCueSynthWaveformFade* fade,
                                  const IKfWaveformResolver& resolver);

// The silence that an encode job (the object's first one below it when the
// object is not a job) inserts; 0 for a missing step.
KfSilenceSamples GetInsertSilenceSamples(Object* object);
unsigned int GetInsertSilenceIntroSamples(Object* encodeJob);
unsigned int GetInsertSilenceOutroSamples(Object* encodeJob);

// The largest pitch in cents the object can play, from the object up to and
// including its cue: pitch, its random range and the pitch curves of the
// random and the automatic-modulation TAVENs.
float GetMaxPitch(Object* object);
// The object's pan type, else its cue's, else 1.
int GetEffectivePanType(Object* object);

// Within the DSP setting that holds the object, the first other object
// (depth first) with the same name; none outside a DSP setting.
Object* FindSameNamedInDspSetting(Object* object);

// The output port of the project's global folder whose name is the reserved
// name of the same kind; none for a name that is not reserved.
KfOoOutputPort* FetchOutputPortFromReservedName(Object* object, const std::string& name);
// The first voice pool whose channel range holds the layout's channel count
// (and, for ambisonics, that encodes with the codec that carries it).
KfOoVoicePool* FetchVoicePoolFromChannelConfiguration(Object* object, ChannelConfiguration configuration);

// ln hz / ln 24 mapped from [24, 24000] onto [0, 1]; results within 2^-16 of
// either end snap to it.
float FrequencyToNormalized(float hz);

} // namespace KfObjectQueries

} // namespace Qivx::Zel2::QivKestoForge::KfCore
