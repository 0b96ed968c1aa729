#include "model/KfObjectKindTests.h"

#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

template <class... Classes>
bool IsOneOf(const TypeInfo& type)
{
    return ((type == TypeInfoOf<Classes>()) || ...);
}

} // namespace

bool IsTrackItemSynthType(const TypeInfo& type)
{
    return IsOneOf<KfOoCueSynthWaveform, KfOoCueSynthSubSynth, KfOoCueSynthLink, KfOoCueSynthExternalSynthLink>(type);
}

bool IsMarkerEventType(const TypeInfo& type)
{
    return IsOneOf<KfOoEventLoop, KfOoEventOn, KfOoEventOff, KfOoEventCallback, KfOoEventSequenceEndForKavun>(type);
}

bool IsBeatSyncParamType(const TypeInfo& type) { return IsOneOf<KfOoBeatSyncParam>(type); }

} // namespace Qivx::Zel2::QivKestoForge::KfCore
