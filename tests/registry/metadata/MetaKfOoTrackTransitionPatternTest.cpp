#include "registry/metadata/MetaKfOoTrackTransitionPattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/KfOoCueSynth.h"
#include "model/KfOoTrack.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const QivTest::KfClassKeysRows kTransitionKeys{{&TypeInfoOf<KfOoTrackTransitionPattern>, {}}};

class MetaKfOoTrackTransitionPatternTest : public KfMetaTest {};

TEST_F(MetaKfOoTrackTransitionPatternTest, KeysAndClassAttributes)
{
    ExpectOwnKeys(TypeInfoOf<KfOoTrackTransitionPattern>(),
                  {{"SourceTrack", TypeInfoOf<KfOoCueSynthTrack*>(), kSavedOmit},
                   {"DestinationTrack", TypeInfoOf<KfOoCueSynthTrack*>(), kSavedOmit},
                   {"TrackTransitionType", TypeInfoOf<TrackTransitionType>(), kSavedOmit}});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoTrackTransitionPattern>()),
              (std::vector<std::string>{"LocalizeText \"TrackTransitionTypePattern\"",
                                        "ObjectDisplay 193 100 \"TrackTransitionTypePattern\" \"\"", "PreviewCreate 6",
                                        "PreviewDelete 6", "PreviewParamChange 6"}));
}

TEST_F(MetaKfOoTrackTransitionPatternTest, WritesOnlyWhatDiffersFromNoTransition)
{
    OwnedTree cue(AddNode<KfOoBase>(nullptr, "Cue"));
    auto* intro = AddNode<KfOoCueSynthTrack>(cue.get(), "Intro");
    AddNode<KfOoCueSynthTrack>(cue.get(), "Loop");
    auto* pattern = AddNode<KfOoTrackTransitionPattern>(cue.get(), "Pattern");
    EXPECT_EQ(WrittenElement(pattern),
              R"(<Selka SelkaName="Pattern" SelkaType="Qivx.QivKestoForge.KfCore.KfOoTrackTransitionPattern"/)");
    pattern->SetSourceTrack(intro);
    pattern->SetTrackTransitionType(TrackTransitionType::Dacapo);
    const std::string element = WrittenElement(pattern);
    EXPECT_NE(element.find(R"(SourceTrack="/Cue/Intro")"), std::string::npos) << element;
    EXPECT_NE(element.find(R"(TrackTransitionType="Dacapo")"), std::string::npos) << element;
    EXPECT_FALSE(WritesAttribute(element, "DestinationTrack"));
    EXPECT_TRUE(XmlRoundTrip(cue.get()));
}

}  // namespace
