#include "model/KfObjectKindTests.h"

#include <gtest/gtest.h>

#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfo;
using Qivx::TypeInfoOf;

// Derived classes of members do not pass the exact tests.
class DerivedLoop : public KfOoEventLoop {};
class DerivedRegion : public KfOoCueSynthWaveform {};

TEST(KfObjectKindTestsTest, EachSetHoldsExactlyItsClasses)
{
    struct Case {
        const TypeInfo& type;
        const char* name;
        bool trackItem;
        bool marker;
        bool beatSync;
    };
    const Case cases[] = {
        {TypeInfoOf<KfOoCueSynthWaveform>(), "region", true, false, false},
        {TypeInfoOf<KfOoCueSynthSubSynth>(), "sub-synth", true, false, false},
        {TypeInfoOf<KfOoCueSynthLink>(), "link", true, false, false},
        // Derives from the link base, not from the link.
        {TypeInfoOf<KfOoCueSynthExternalSynthLink>(), "external link", true, false, false},
        {TypeInfoOf<KfOoCueSynthLinkBase>(), "link base", false, false, false},
        {TypeInfoOf<KfOoCueSynth>(), "synth base", false, false, false},
        {TypeInfoOf<KfOoCueSynthTrack>(), "track", false, false, false},
        {TypeInfoOf<KfOoCueSynthCue>(), "cue", false, false, false},
        {TypeInfoOf<DerivedRegion>(), "derived region", false, false, false},
        {TypeInfoOf<KfOoEventLoop>(), "loop", false, true, false},
        {TypeInfoOf<KfOoEventOn>(), "sequence start", false, true, false},
        {TypeInfoOf<KfOoEventOff>(), "sequence end", false, true, false},
        {TypeInfoOf<KfOoEventCallback>(), "callback", false, true, false},
        {TypeInfoOf<KfOoEventSequenceEndForKavun>(), "KAVUN end", false, true, false},
        {TypeInfoOf<KfOoEventBase>(), "event base", false, false, false},
        {TypeInfoOf<DerivedLoop>(), "derived loop", false, false, false},
        {TypeInfoOf<KfOoBeatSyncParam>(), "beat-sync parameter", false, false, true},
        {TypeInfoOf<KfOoSyncParam>(), "sync parameter base", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTrackItemSynthType(c.type), c.trackItem) << c.name;
        EXPECT_EQ(IsMarkerEventType(c.type), c.marker) << c.name;
        EXPECT_EQ(IsBeatSyncParamType(c.type), c.beatSync) << c.name;
    }
}

} // namespace
