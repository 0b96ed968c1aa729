#include "registry/metadata/MetaKfOoWaveMarkerTagSetting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoPreset.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;

namespace {

const KfClassKeysRows kWaveMarkerTagSettingKeys{{&TypeInfoOf<KfOoWaveMarkerTagSetting>, {}}};

class MetaKfOoWaveMarkerTagSettingTest : public KfMetaTest {};

TEST_F(MetaKfOoWaveMarkerTagSettingTest, LabelsAndSwitchesAreSavedWhenChanged)
{
    const Qivx::TypeInfo& kString = Qivx::TypeInfoOfStdString();
    const Qivx::TypeInfo& kBool = Qivx::TypeInfoOfBool();
    ExpectOwnKeys(TypeInfoOf<KfOoWaveMarkerTagSetting>(), {{"UseEventGenerationFromMarker", kBool, kSavedOmit},
                                                           {"LoopStartMarkerLabel", kString, kSavedOmit},
                                                           {"LoopEndMarkerLabel", kString, kSavedOmit},
                                                           {"SequenceStartLabel", kString, kSavedOmit},
                                                           {"SequenceEndLabel", kString, kSavedOmit},
                                                           {"CallbackLabel", kString, kSavedOmit},
                                                           {"EventNameLabel", kString, kSavedOmit},
                                                           {"EventloopsLabel", kString, kSavedOmit},
                                                           {"EventIdLabel", kString, kSavedOmit},
                                                           {"EventTagLabel", kString, kSavedOmit},
                                                           {"UseEventLabelForName", kBool, kSavedOmit},
                                                           {"UseEventLabelForEventTag", kBool, kSavedOmit},
                                                           {"ResyncLocalFiles", kBool, kSavedOmit}});
    EXPECT_EQ(ShortClassNames(Qivx::GetClassTypeInfo(TypeInfoOf<KfOoWaveMarkerTagSetting>()).GetRecord().baseTypes),
              std::vector<std::string>{"KfOoBase"});
    EXPECT_EQ(DescribeClassAttributes(TypeInfoOf<KfOoWaveMarkerTagSetting>()),
              (std::vector<std::string>{"ObjectDisplay 195 100 \"WaveFileMarkerTagSetting\" \"\"",
                                        "LinkedField 0 KfOoProjectV2 false [WaveFileMarkerTagSetting] 0 0"}));

    OwnedTree setting(AddNode<KfOoWaveMarkerTagSetting>(nullptr, "Markers"));
    auto& markers = static_cast<KfOoWaveMarkerTagSetting&>(*setting);
    markers.SetCallbackLabel("CB");
    EXPECT_EQ(WrittenElement(setting.get()), R"(<Selka SelkaName="Markers" CallbackLabel="CB" )"
                                             R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoWaveMarkerTagSetting"/)");
    // An empty label differs from its default and is kept.
    markers.SetEventTagLabel("");
    ReadFile file(ProjectFile(WrittenElement(setting.get()) + ">"));
    ASSERT_NE(file.Top(), nullptr);
    EXPECT_EQ(static_cast<KfOoWaveMarkerTagSetting&>(*file.Top()).GetEventTagLabel(), "");
    EXPECT_EQ(static_cast<KfOoWaveMarkerTagSetting&>(*file.Top()).GetCallbackLabel(), "CB");
}

}  // namespace
