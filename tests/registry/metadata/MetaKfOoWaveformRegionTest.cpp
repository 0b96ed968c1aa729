#include "registry/metadata/MetaKfOoWaveformRegion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoEncodeJob.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoTrack.h"
#include "model/KfOoWaveformRegion.h"
#include "registry/KfInitializeMeta.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/ScopedTranslator.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/registry/metadata/MetaKfOoCueSynthTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

namespace {

const KfClassKeysRows kWaveformRegionKeys{
    {&TypeInfoOf<KfOoCueSynthWaveform>, {}},
    {&TypeInfoOf<KfOoCueSynthWaveformFade>, {}},
    {&TypeInfoOf<KfOoCueSynthWaveformParameterBase>, {}},
    {&TypeInfoOf<KfOoCueSynthWaveformTrimmer>, {}},
};

const char* const kTimeRange = "0.0000 .. 3600000.0000";

class MetaKfOoWaveformRegionTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoWaveformRegionTest, RegionRowsBasesAndCreateEntries)
{
    const Qivx::TypeInfo& s = Qivx::TypeInfoOfStdString();
    const Qivx::TypeInfo& b = Qivx::TypeInfoOfBool();
    std::vector<KeyRow> rows{
        {"SynthType", TypeInfoOf<KfOoCueSynth::SynthType>(), kGetterOnly},
        {"Volume", F(), kSavedOmit, "0.00000 .. 5.00000"},
        {"PlaybackProbability", F(), kSavedOmit, "0 .. 100"},
        {"PanType", TypeInfoOf<KfOoVoiceParam::PanType>(), kSavedOmit},
        {"IgnoreLoop", b, kSavedOmit},
        {"StopAtLoopEnd", b, kSavedOmit},
        {"BusMap", TypeInfoOf<KfOoBusMap*>(), kSaved, "- read-only"},
        {"BusSendExUseFlag0", b, kSavedOmit},
        {"LinkWaveform", TypeInfoOf<KfOoWaveform*>(), kSaved},
        {"LinkWaveformPathName", s, kSaved},
        {"DisplayLinkWaveformPath", s, kGetterOnly},
        {"WaveformUsedLanguageName", s, kGetterOnly, "- read-only"},
        {"EncodeJob", TypeInfoOf<KfOoEncodeJob*>(), kSaved},
        {"CueID", Qivx::TypeInfoOfUInt(), kNotSaved},
        {"EnableTrackFilterSetting", b, kSavedOmit},
    };
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthWaveform>(),
                  Concatenated(Concatenated(rows, RegionUnnamedRows()), Concatenated(FilterRows(), EnvelopeRows())));
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoCueSynthWaveform>()).GetRecord().baseTypes),
              SynthBaseNames(nullptr));
    EXPECT_EQ(CreateEntries(TypeInfoOf<KfOoCueSynthWaveform>()),
              (std::vector<std::string>{"KfOoCueSynthWaveformTrimmer", "KfOoCueSynthWaveformFade"}));
}

TEST_F(MetaKfOoWaveformRegionTest, FadeTrimmingAndParameterBaseRows)
{
    const Qivx::TypeInfo& d = Qivx::TypeInfoOfDouble();
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthWaveformFade>(),
                  {{"FadeInTime", d, kSavedOmit, kTimeRange},
                   {"FadeInCurveType", TypeInfoOf<CurveType>(), kSavedOmit},
                   {"FadeInCurveStrength", d, kSavedOmit, "0.00 .. 2.00"},
                   {"FadeOutTime", d, kSavedOmit, kTimeRange},
                   {"FadeOutCurveType", TypeInfoOf<CurveType>(), kSavedOmit},
                   {"FadeOutCurveStrength", d, kSavedOmit, "0.00 .. 2.00"}});
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthWaveformTrimmer>(),
                  {{"TrimmingStartPosition", d, kSavedOmit, kTimeRange},
                   {"TrimmingEndPosition", d, kSavedOmit, kTimeRange},
                   {"TargetLanguage", TypeInfoOf<KfOoLanguageSetting*>(), kSaved}});
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthWaveformParameterBase>(),
                  {{"IsEnableParameter", Qivx::TypeInfoOfBool(), kSavedOmit}});
    for (const Qivx::TypeInfo* type :
         {&TypeInfoOf<KfOoCueSynthWaveformFade>(), &TypeInfoOf<KfOoCueSynthWaveformTrimmer>()}) {
        EXPECT_EQ(ShortClassNames(ClassOf(*type).GetRecord().baseTypes),
                  (std::vector<std::string>{"KfOoBase", "KfOoCueSynthWaveformParameterBase"}));
        // Found through the parameter base, which the class lists.
        EXPECT_TRUE(ClassOf(*type).GetField("IsEnableParameter").IsSerialized());
        EXPECT_THROW(ClassOf(*type).GetField("FadeInTimeMs"), Qivx::FrameworkError);
    }
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoCueSynthWaveformParameterBase>()).GetRecord().baseTypes),
              std::vector<std::string>{"KfOoBase"});
}

TEST_F(MetaKfOoWaveformRegionTest, PreviewUpdatesTakeTheFirstValueOfAKind)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::KfPreviewUpdateObjectDeleteProcessingAttribute;
    const auto deleteValue = [](const Qivx::TypeInfo& type) {
        const auto* attribute = static_cast<const KfPreviewUpdateObjectDeleteProcessingAttribute*>(
            ClassOf(type).GetAttribute(TypeInfoOf<KfPreviewUpdateObjectDeleteProcessingAttribute>(), true));
        return attribute ? attribute->ProcessingBits : -1;
    };
    EXPECT_EQ(deleteValue(TypeInfoOf<KfOoCueSynthWaveformParameterBase>()), 6);
    EXPECT_EQ(deleteValue(TypeInfoOf<KfOoCueSynthWaveformFade>()), 14);
    EXPECT_EQ(deleteValue(TypeInfoOf<KfOoCueSynthWaveformTrimmer>()), 14);
}

TEST_F(MetaKfOoWaveformRegionTest, ReferencesAreWrittenAsPathsOnlyWhenSetAndReadBackToTheSameObjects)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* waveform = AddNode<KfOoWaveform>(root.get(), "Wave");
    auto* map = AddNode<KfOoBusMap>(root.get(), "Map");
    auto* job = AddNode<KfOoEncodeJob>(root.get(), "Job");
    auto* language = AddNode<KfOoLanguageSetting>(root.get(), "Language");
    auto* region = AddNode<KfOoCueSynthWaveform>(root.get(), "Region");
    auto* trimmer = AddNode<KfOoCueSynthWaveformTrimmer>(region, "Trim");
    EXPECT_EQ(WrittenKeyList(region), "");
    EXPECT_EQ(WrittenKeyList(trimmer), "");

    region->SetLinkWaveform(waveform);
    region->SetBusMap(map);
    region->SetEncodeJob(job);
    region->SetLinkWaveformPathName("Waves/Wave");
    trimmer->SetTargetLanguage(language);
    EXPECT_EQ(WrittenKeyList(region), "BusMap EncodeJob LinkWaveform LinkWaveformPathName");
    EXPECT_EQ(WrittenKeyList(trimmer), "TargetLanguage");

    ReadFile read(WrittenFile(root.get()));
    ASSERT_NE(read.Top(), nullptr) << read.Reports();
    EXPECT_EQ(read.Reports(), "");
    Selka2Object* regionRead = Qivx::Selka::FindObjectByPath(read.Top(), "Region");
    Selka2Object* trimmerRead = Qivx::Selka::FindObjectByPath(read.Top(), "Region/Trim");
    ASSERT_NE(regionRead, nullptr);
    ASSERT_NE(trimmerRead, nullptr);
    const std::vector<std::pair<std::pair<Selka2Object*, const char*>, Selka2Object*>> references{
        {{regionRead, "LinkWaveform"}, waveform},
        {{regionRead, "BusMap"}, map},
        {{regionRead, "EncodeJob"}, job},
        {{trimmerRead, "TargetLanguage"}, language}};
    for (const auto& [holder, original] : references) {
        SCOPED_TRACE(holder.second);
        const Selka2Object* placeholder = Qivx::Selka::GetReferencedObject(
            holder.first, ClassOf(holder.first->GetTypeInfo()).GetField(holder.second));
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->GetName(), original->GetPath());
        Selka2Object* copy = Qivx::Selka::FindObjectByPath(read.Top(), placeholder->GetName());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetTypeInfo(), original->GetTypeInfo());
        EXPECT_EQ(copy->GetName(), original->GetName());
    }
}

namespace {

std::string ClassName(const Qivx::TypeInfo& type)
{
    const auto* text = static_cast<const Qivx::SprockQt::Attributes::LocalizeTextAttribute*>(
        ClassOf(type).GetAttribute(TypeInfoOf<Qivx::SprockQt::Attributes::LocalizeTextAttribute>(), false));
    return text ? text->Text() : "(none)";
}

// 0 when every text checked is in its registration's context.
int CheckCueSynthContexts()
{
    // Marks every text with the context it was translated in.
    ScopedTranslator translator([](const char* context, const char* sourceText) {
        return QString::fromUtf8(context).section("::", -1) + "|" + QString::fromUtf8(sourceText);
    });
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::InitializeMeta();
    const std::vector<std::pair<std::string, std::string>> texts{
        {ClassName(TypeInfoOf<KfOoCueSynthTrack>()), "MetaKfOoCueSynthTrack|Track"},
        {DisplayName(TypeInfoOf<KfOoCueSynthTrack>(), "Volume"), "MetaKfOoCueSynthTrack|Volume"},
        {ClassName(TypeInfoOf<KfOoCueSynthActionTrack>()), "MetaKfOoCueSynthActionTrack|Action Track"},
        {DisplayName(TypeInfoOf<KfOoCueSynthActionTrackBase>(), "CueID"), "MetaKfOoCueSynthActionTrackBase|Cue ID"},
        // Empty names stay plain empty texts.
        {DisplayName(TypeInfoOf<KfOoCueSynthActionTrackBase>(), "Volume"), ""},
        {ClassName(TypeInfoOf<KfOoCueSynthWaveform>()), "MetaKfOoCueSynthWaveform|Waveform Region"},
        {DisplayName(TypeInfoOf<KfOoCueSynthWaveform>(), "EncodeJob"), "MetaKfOoCueSynthWaveform|EncodeJob"},
        {ClassName(TypeInfoOf<KfOoCueSynthWaveformFade>()), "QObject|Fade Info"},
        {DisplayName(TypeInfoOf<KfOoCueSynthWaveformFade>(), "FadeInTime"), "QObject|Fade-in Time"},
        {ClassName(TypeInfoOf<KfOoCueSynthWaveformTrimmer>()), "MetaKfOoCueSynthWaveformTrimmer|Trimming Info"},
        {DisplayName(TypeInfoOf<KfOoCueSynthWaveformTrimmer>(), "TrimmingStartPosition"), "QObject|Trimming Start Time"},
        {ClassName(TypeInfoOf<KfOoCueSynthLink>()), "MetaKfOoCueSynthLink|Cue Link"},
        {DisplayName(TypeInfoOf<KfOoCueSynthExternalSynthLink>(), "ExternalLinkCueId"),
         "MetaKfOoCueSynthExternalSynthLink|External Cue ID"},
    };
    int fault = 0;
    for (size_t index = 0; index < texts.size() && fault == 0; ++index) {
        if (texts[index].first != texts[index].second)
            fault = 10 + static_cast<int>(index);
    }
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::ShutdownMeta();
    return fault;
}

} // namespace

// Run in a process of its own: the texts are translated once, when the
// registrations run, so they need a fresh start-up with the translator.
TEST(MetaKfOoCueSynthTextsDeathTest, TextsAreTranslatedInTheContextOfTheirRegistration)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(CheckCueSynthContexts()), ::testing::ExitedWithCode(0), "");
}

TEST_F(MetaKfOoWaveformRegionTest, ClassAttributesThatOperationsActOn)
{
    EXPECT_EQ(BehaviourAttributes(TypeInfoOf<KfOoCueSynthWaveform>()),
              (std::vector<std::string>{"DragDrop 22", "ListDisplay KfOoCueSynth", "CategoryDisplay 10",
                                        "CategoryDisplay 20", "CategoryDisplay 31", "CategoryDisplay 13",
                                        "CategoryDisplay 16", "CategoryDisplay 19", "CategoryDisplay 28",
                                        "CategoryDisplay 11", "CategoryDisplay 29", "CategoryDisplay 6",
                                        "CategoryDisplay 12", "CategoryDisplay 14", "CategoryDisplay 21",
                                        "CategoryDisplay 15"}));
    EXPECT_EQ(BehaviourAttributes(TypeInfoOf<KfOoCueSynthWaveformParameterBase>()),
              (std::vector<std::string>{"PreviewCreate 6", "PreviewDelete 6", "PreviewParamChange 6",
                                        "PreviewDelete 8"}));
    EXPECT_EQ(BehaviourAttributes(TypeInfoOf<KfOoCueSynthWaveformFade>()),
              (std::vector<std::string>{"ListDisplay KfOoCueSynthWaveformFade", "PreviewCreate 14", "PreviewDelete 14",
                                        "PreviewParamChange 14", "CategoryDisplay 41"}));
    EXPECT_EQ(BehaviourAttributes(TypeInfoOf<KfOoCueSynthWaveformTrimmer>()),
              (std::vector<std::string>{"ListDisplay KfOoCueSynthWaveformTrimmer", "PreviewCreate 14",
                                        "PreviewDelete 14", "PreviewParamChange 14", "CategoryDisplay 40"}));
}
