#include <gtest/gtest.h>

#include <vector>

#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoVoiceParam.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Variant;
using QivTest::AddNode;
using QivTest::OwnedTree;

TEST(KfOoVoiceParamTest, CategoryListKeepsSlotOrderAndTheCap)
{
    OwnedTree categories(new KfOoBase());
    std::vector<KfOoCategory*> all;
    for (int i = 0; i < 20; ++i)
        all.push_back(AddNode<KfOoCategory>(categories.get(), "Category" + std::to_string(i)));

    KfOoCategoryHolder holder;
    EXPECT_TRUE(holder.GetCategoryObjects().empty());
    holder.SetCategory3(all[3]);
    holder.SetCategory0(all[0]);
    EXPECT_EQ(holder.GetCategoryObjects(), (CategoryList{all[0], all[3]}));
    holder.SetCategoryAt(0, nullptr);
    EXPECT_EQ(holder.GetCategoryObjects(), (CategoryList{all[3]}));

    holder.SetCategoryObjects(all);
    EXPECT_EQ(holder.GetCategoryObjects(), CategoryList(all.begin(), all.begin() + 16));
    holder.SetCategoryObjects({all[5]});
    EXPECT_EQ(holder.GetCategoryObjects(), (CategoryList{all[5]}));
    EXPECT_EQ(holder.GetCategory3(), nullptr);
}

TEST(KfOoVoiceParamTest, CategorySlotsOutsideTheRangeAreIgnored)
{
    KfOoCategory category;
    KfOoCategoryHolder holder;
    holder.SetCategoryAt(15, &category);
    EXPECT_EQ(holder.GetCategoryAt(15), &category);
    for (int index : {16, -1, 100}) {
        holder.SetCategoryAt(index, &category);
        EXPECT_EQ(holder.GetCategoryAt(index), nullptr) << index;
    }
    EXPECT_EQ(holder.GetCategoryObjects().size(), 1u);
    EXPECT_FALSE(holder.GetEnableDependedParent());
    EXPECT_FALSE(holder.GetDependingParent());
}

TEST(KfOoVoiceParamTest, NewVoiceParametersCarryTheirDefaults)
{
    KfOoVoiceParam voice;
    EXPECT_EQ(voice.GetBusMap(), nullptr);
    EXPECT_EQ(voice.GetVolume(), 1.0f);
    EXPECT_TRUE(voice.GetVolumeEnableFlag());
    EXPECT_EQ(voice.GetRandomWeight(), 100.0f);
    EXPECT_EQ(voice.GetSwitchRange(), 0.5f);
    EXPECT_EQ(voice.GetAutoRepeatNum(), -1);
    EXPECT_EQ(voice.GetPanType(), KfOoVoiceParam::PanType::Default);
    EXPECT_EQ(voice.GetPanDistance(), 1.0f);
    EXPECT_EQ(voice.GetBiquadType(), KfOoVoiceParam::BiquadType::Off);
    EXPECT_EQ(voice.GetBiquadCof(), 1.0f);
    EXPECT_FALSE(voice.GetBiquadEnableFlag());
    EXPECT_EQ(voice.GetBandPassHi(), 1.0f);
    EXPECT_EQ(voice.GetEgSustainLevel(), 1.0f);
    EXPECT_EQ(voice.GetEgReleaseCurveType(), CurveType::Linear);
    EXPECT_FALSE(voice.GetBusSendExUseFlag0());
    EXPECT_EQ(voice.GetBusSendEx7(), 1.0f);
    // With no bus map in reach every send name is empty.
    EXPECT_EQ(voice.GetBusSendExName0(), "");
}

TEST(KfOoVoiceParamTest, FilterFrequencyFollowsTheCutOff)
{
    KfOoVoiceParam voice;
    EXPECT_FLOAT_EQ(voice.GetBiquadFreq(), 24000.0f);
    voice.SetBiquadCof(0.0f);
    EXPECT_FLOAT_EQ(voice.GetBiquadFreq(), 24.0f);
    voice.SetBiquadCof(0.5f);
    EXPECT_NEAR(voice.GetBiquadFreq(), 759.0f, 0.5f);
}

namespace {

// Bus maps live in a folder of the tree; a cue sheet holds a cue with an
// outer and an inner track.
struct BusMapTree {
    BusMapTree() : root(new KfOoBase())
    {
        auto* folder = AddNode<KfOoBusMapFolder>(root.get(), "BusMaps");
        sheetMap = AddMap(folder, "SheetMap", "Sheet");
        cueMap = AddMap(folder, "CueMap", "Cue");
        trackMap = AddMap(folder, "TrackMap", "Track");
        sheet = AddNode<KfOoCueSheet>(root.get(), "Sheet");
        cue = AddNode<KfOoCueSynthCue>(sheet, "Cue");
        outer = AddNode<KfOoCueSynth>(cue, "Outer");
        inner = AddNode<KfOoCueSynth>(outer, "Inner");
        sheet->SetBusMap(sheetMap);
        outer->SetBusMap(trackMap);
    }

    static KfOoBusMap* AddMap(KfOoBusMapFolder* folder, const std::string& name, const std::string& prefix)
    {
        auto* map = AddNode<KfOoBusMap>(folder, name);
        map->SetDspBusName2(prefix + "Reverb");
        return map;
    }

    OwnedTree root;
    KfOoBusMap* sheetMap;
    KfOoBusMap* cueMap;
    KfOoBusMap* trackMap;
    KfOoCueSheet* sheet;
    KfOoCueSynthCue* cue;
    KfOoCueSynth* outer;
    KfOoCueSynth* inner;
};

} // namespace

TEST(KfOoVoiceParamTest, CueBusMapWinsOverCloserOnes)
{
    BusMapTree tree;
    tree.cue->SetBusMap(tree.cueMap);
    EXPECT_EQ(tree.inner->GetEffectiveBusMap(), tree.cueMap);
    EXPECT_EQ(tree.inner->GetBusSendExName2(), "CueReverb");
    EXPECT_EQ(tree.inner->GetBusSendExName0(), "MasterOut");
    EXPECT_EQ(tree.cue->GetBusSendExName2(), "CueReverb");
    // The inherited map ignores the cue rule and the object's own map.
    EXPECT_EQ(tree.inner->GetInheritedBusMap(), tree.trackMap);
    EXPECT_EQ(tree.outer->GetInheritedBusMap(), tree.cueMap);
}

TEST(KfOoVoiceParamTest, CueWithoutBusMapReadsTheNearestAncestors)
{
    BusMapTree tree;
    EXPECT_EQ(tree.cue->GetBusSendExName2(), "SheetReverb");
    EXPECT_EQ(tree.inner->GetBusSendExName2(), "TrackReverb");
    EXPECT_EQ(tree.outer->GetBusSendExName2(), "SheetReverb");
    EXPECT_EQ(tree.inner->GetBusNameFromBusMap("DspBusName9"), "");
    EXPECT_EQ(tree.inner->GetBusNameFromBusMap("Reverb"), "");
}

TEST(KfOoVoiceParamTest, DetachedBusMapNamesNoBus)
{
    BusMapTree tree;
    KfOoBusMap detached;
    detached.SetDspBusName2("Gone");
    tree.cue->SetBusMap(&detached);
    tree.cue->SetBusSendExName0("Stale");
    EXPECT_EQ(tree.cue->GetBusSendExName0(), "");
    EXPECT_EQ(tree.inner->GetBusSendExName2(), "");
}

TEST(KfOoVoiceParamTest, VoicePoolChannelBoundsAndCodec)
{
    KfOoVoicePool pool;
    struct Case {
        const char* field;
        Selka2Variant value;
        int expected;
    };
    const Case cases[] = {
        {"MinChannels", Selka2Variant(10), FieldCheckInvalidValue},
        {"MinChannels", Selka2Variant(9), FieldCheckAccepted},
        {"MaxChannels", Selka2Variant(8), FieldCheckInvalidValue},
        {"MaxChannels", Selka2Variant(9), FieldCheckAccepted},
        {"VoicePoolCodecType", Selka2Variant(2), FieldCheckAccepted},
        {"VoicePoolCodecType", Selka2Variant(0), FieldCheckInvalidValue},
        {"VoicePoolCodecType", Selka2Variant(3), FieldCheckInvalidValue},
        {"MinChannels", Selka2Variant(std::string("9")), FieldCheckInvalidValue},
        {"NumVoices", Selka2Variant(-5), FieldCheckAccepted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pool.CheckFieldValue(c.field, c.value), c.expected) << c.field;
    EXPECT_EQ(pool.GetVoicePoolCodecType(), KfOoVoicePool::VoicePoolCodecType::XPA);
    EXPECT_EQ(pool.GetMaxSamplingRate(), 48000);
}

TEST(KfOoVoiceParamTest, CategoriesAndFoldersKeepTheirOwnDisplayNames)
{
    KfOoCategory category;
    EXPECT_EQ(category.GetObjectColor(), QivColor(0, 0, 0, 0));
    EXPECT_TRUE(category.CanDelete() && category.CanDuplicate() && category.CanCopy() && category.CanRename());
    EXPECT_EQ(category.GetCueLimits(), 1u);

    KfOoCategoryFolder folder;
    folder.SetName("Categories");
    folder.SetDisplayName("Shown");
    EXPECT_EQ(folder.GetName(), "Categories");
    EXPECT_EQ(folder.GetDisplayName(), "Shown");
    EXPECT_FALSE(folder.CanDelete());
    KfOoCategoryFolder copy;
    EXPECT_TRUE(copy.CopyValues(&folder));
    EXPECT_EQ(copy.GetDisplayName(), "Shown");
    KfOoVoicePoolFolder other;
    EXPECT_FALSE(other.CopyValues(&folder));
}

TEST(KfOoVoiceParamTest, CloneCarriesVoiceValuesAndCategories)
{
    KfOoCategory category;
    KfOoVoiceParam source;
    source.SetCategory4(&category);
    source.SetPitch(-1200.0f);
    source.SetBusSendEx5(0.25f);
    source.SetBusSendExUseFlag5(true);
    OwnedTree clone(source.Clone());
    auto* copy = dynamic_cast<KfOoVoiceParam*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetCategoryObjects(), (CategoryList{&category}));
    EXPECT_EQ(copy->GetPitch(), -1200.0f);
    EXPECT_EQ(copy->GetBusSendEx5(), 0.25f);
    EXPECT_TRUE(copy->GetBusSendExUseFlag5());
    EXPECT_EQ(copy->GetOoUniqId(), source.GetOoUniqId());
}
