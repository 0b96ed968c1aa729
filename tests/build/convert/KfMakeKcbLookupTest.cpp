#include "build/tom/KfTomPlayables.h"
#include "model/KfOoTaven.h"
#include "tests/build/convert/KcbConversionFixture.h"

namespace KcbTest {
namespace {

class KfMakeKcbLookupTest : public KcbConversionTest {
protected:
    std::vector<std::string> Texts(const Tom::KfTomCueSheet& cueSheet)
    {
        std::vector<std::string> texts;
        for (const Tom::KfTomStringValue* value : cueSheet.GetStringValues()) {
            texts.push_back(value->GetStringValue());
        }
        return texts;
    }
};

TEST_F(KfMakeKcbLookupTest, StringValuesMatchExactTextOnly)
{
    Tom::KfTomStringValue* bus = Item().FindOrAddStringValue("Bus");
    EXPECT_EQ(Item().FindOrAddStringValue("Bus"), bus);
    EXPECT_NE(Item().FindOrAddStringValue("bus"), bus);
    EXPECT_EQ(Texts(*tomSheet), (std::vector<std::string>{"Bus", "bus"}));
    EXPECT_EQ(Item().GetStringValueIndex("bus"), 1);
}

TEST_F(KfMakeKcbLookupTest, UpdateExtendsACopyOfTheEarlierList)
{
    Item();
    auto earlier = Kf::KfMakeBinary::ConfigItem::NewTomCueSheetRoot();
    auto* known = Item().NewBuildObject<Tom::KfTomStringValue>();
    known->SetStringValue("Known");
    earlier->SetStringValues({known});
    tomSheet->SetSourceCueSheet(earlier.get());

    EXPECT_EQ(Item().FindOrAddStringValueFromBase("Known"), known);
    EXPECT_TRUE(tomSheet->GetStringValues().empty());
    Tom::KfTomStringValue* added = Item().FindOrAddStringValueFromBase("New");
    EXPECT_EQ(Texts(*tomSheet), (std::vector<std::string>{"Known", "New"}));
    EXPECT_EQ(Texts(*earlier), std::vector<std::string>{"Known"});
    EXPECT_EQ(tomSheet->GetStringValues()[1], added);

    std::uint16_t reference = 0;
    Item().FindOrAddLabelValue("Label", "Selector", &reference);
    EXPECT_EQ(reference, 0);
    ASSERT_EQ(earlier->GetKcfReferences().size(), 1u);
    EXPECT_EQ(earlier->GetKcfReferences()[0]->GetName2(), "Selector");
    EXPECT_EQ(Texts(*earlier), (std::vector<std::string>{"Known", "Label"}));
    tomSheet->SetSourceCueSheet(nullptr);
}

TEST_F(KfMakeKcbLookupTest, CycleSearchEndsOnSharedAndCyclicStructures)
{
    auto* outer = Item().NewBuildObject<Tom::KfTomSynth>();
    auto* inner = Item().NewBuildObject<Tom::KfTomSynth>();
    qiv_uuid outerId;
    qiv_uuid innerId;
    qiv_uuid missing;
    qiv_uuid::Create(outerId);
    qiv_uuid::Create(innerId);
    qiv_uuid::Create(missing);
    outer->SetGuid(outerId);
    inner->SetGuid(innerId);
    // Each holds the other, twice.
    outer->SetReferenceItems({inner, inner});
    inner->SetReferenceItems({outer, inner});
    EXPECT_TRUE(Item().ContainsGuid(outer, innerId));
    EXPECT_TRUE(Item().ContainsGuid(inner, innerId));
    EXPECT_FALSE(Item().ContainsGuid(outer, missing));
}

TEST_F(KfMakeKcbLookupTest, LanguageWordsMustMatchWhole)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* japanese = Add<KfCore::KfOoLanguageSetting>(project, "ja");
    auto* partial = Add<KfCore::KfOoLanguageSetting>(project, "j");
    EXPECT_TRUE(Kcb::KfMakeKcbItemBase::IsForLanguage(cue, nullptr));
    cue->SetLanguageName("en ja");
    EXPECT_TRUE(Kcb::KfMakeKcbItemBase::IsForLanguage(cue, japanese));
    EXPECT_FALSE(Kcb::KfMakeKcbItemBase::IsForLanguage(cue, partial));
    EXPECT_FALSE(Kcb::KfMakeKcbItemBase::IsForLanguage(cue, nullptr));
}

TEST_F(KfMakeKcbLookupTest, TavensOfChildrenAndLinksAreListedOnce)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    auto* own = Add<KfCore::KfOoTaven>(cue, "Own");
    auto* global = Add<KfCore::KfOoTaven>(root_.get(), "Global");
    for (KfCore::KfOoTaven* target : {own, global, global}) {
        Add<KfCore::KfOoTavenLink>(cue, "Link")->SetLinkTaven(target);
    }
    EXPECT_EQ(Kcb::KfMakeKcbItemBase::CollectTavens(cue, cue), (std::vector<KfCore::KfOoTaven*>{own, global}));
    EXPECT_EQ(Kcb::KfMakeKcbItemBase::CollectTavens(nullptr, cue), (std::vector<KfCore::KfOoTaven*>{own, global}));
}

TEST_F(KfMakeKcbLookupTest, WorkSizesByType)
{
    auto* cue = AddCue(sheet, "Cue", 1);
    EXPECT_EQ(Item().GetSequenceWorkSize(2, 3, cue), 28);
    EXPECT_EQ(Item().GetSequenceWorkSize(4, 3, cue), 16);
    EXPECT_EQ(Item().GetSequenceWorkSize(0, 3, cue), 0);
    cue->SetComboLoopBack(3);
    EXPECT_EQ(Item().GetSequenceWorkSize(6, 3, cue), 16);
    EXPECT_FALSE(Succeeded());
    EXPECT_EQ(errors, std::vector<std::string>{"ERR#The ComboLoopBack value in this KWB is out of the valid range."});
}

} // namespace
} // namespace KcbTest
