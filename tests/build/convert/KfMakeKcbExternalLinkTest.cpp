#include "build/convert/KfMakeKcbStageSet.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/convert/KfMakeKcbSynth.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoTrack.h"
#include "tests/build/convert/KcbConversionFixture.h"

namespace {

using namespace KcbTest;
using Link = KfCore::KfOoCueSynthExternalSynthLink;

class KfMakeKcbExternalLinkTest : public KcbConversionTest {
protected:
    KfMakeKcbExternalLinkTest()
    {
        Kcb::InstallKcbStages();
        auto* units = QivTest::AddNode(root_.get(), "WorkUnits");
        other = Add<KfCore::KfOoCueSheet>(QivTest::AddNode(units, "Unit1"), "Other");
        target = AddCue(other, "Target", 7);
        Add<KfCore::KfOoCueSynthTrack>(target, "Track");
        main = AddCue(sheet, "Main", 10);
        track = Add<KfCore::KfOoCueSynthTrack>(main, "Track");
    }
    ~KfMakeKcbExternalLinkTest() override { Kcb::KfMakeKcbStages::Installed() = {}; }

    Link* AddLink(const std::string& name, KfCore::KfOoCueSheet* linked, unsigned int id)
    {
        auto* link = Add<Link>(track, name);
        link->SetLinkCueSheet(linked);
        link->SetExternalLinkCueId(id);
        return link;
    }
    bool Reported(const std::string& fragment) const
    {
        return std::any_of(errors.begin(), errors.end(),
                           [&](const std::string& text) { return text.find(fragment) != std::string::npos; });
    }

    KfCore::KfOoCueSheet* other;
    KfCore::KfOoCueSynthCue* target;
    KfCore::KfOoCueSynthCue* main;
    KfCore::KfOoCueSynthTrack* track;
};

TEST_F(KfMakeKcbExternalLinkTest, OutsideLinksAreSharedPerCueAndCueSheet)
{
    for (const std::int32_t byName : {1, 0}) {
        SCOPED_TRACE(byName);
        Kcb::KfMakeKcbItemBase& item = Item();
        tomSheet->SetOutsideLinks({});
        tomSheet->SetStringValues({});
        auto* linkA = AddLink("Target", other, 7);
        auto* linkB = AddLink("Target", other, 7);
        auto* sheetless = AddLink("Target", nullptr, 7);
        auto* another = AddLink("Another", other, 8);
        item.GetProperties()->IdentifyLinksByName = byName;
        Kcb::KfMakeKcbTomSynth converter(item);
        Tom::KfTomOutsideLink* first = converter.ConvertExternalLink(linkA);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(converter.ConvertExternalLink(linkB), first);
        Tom::KfTomOutsideLink* withoutSheet = converter.ConvertExternalLink(sheetless);
        EXPECT_NE(withoutSheet, first);
        EXPECT_EQ(withoutSheet->GetKcbNameString(), nullptr);
        Tom::KfTomOutsideLink* second = converter.ConvertExternalLink(another);
        EXPECT_NE(second, first);
        EXPECT_EQ(second->GetKcbNameString(), first->GetKcbNameString());
        ASSERT_NE(first->GetKcbNameString(), nullptr);
        EXPECT_EQ(first->GetKcbNameString()->GetStringValue(), "Other");
        EXPECT_EQ(tomSheet->GetOutsideLinks().size(), 3u);
        if (byName != 0) {
            EXPECT_EQ(withoutSheet->GetId(), -1);
            EXPECT_EQ(first->GetCueNameString()->GetStringValue(), "Target");
        } else {
            EXPECT_EQ(first->GetId(), 7);
            EXPECT_EQ(first->GetCueNameString(), nullptr);
        }
        for (Link* link : {linkA, linkB, sheetless, another}) {
            link->SetOmit(true);
        }
    }
}

TEST_F(KfMakeKcbExternalLinkTest, EmbeddedCueBecomesAHiddenCueUnderItsPathName)
{
    Link* link = AddLink("Target", other, 7);
    Kcb::KfMakeKcbItemBase& item = Item();
    auto& state = *item.GetProperties();
    auto* earlier = item.NewBuildObject<Tom::KfTomCue>();
    earlier->SetCueId(11);
    state.ExtraCues.push_back(earlier);
    // What the cue being converted has gathered so far stays its own.
    state.ControlMapAccumulator.assign(32, 0);
    state.ControlMapAccumulator[3] = 0x40;
    state.WorkSizeSum = 9;

    auto* synth = item.NewBuildObject<Tom::KfTomSynth>();
    std::int64_t length = 0;
    Tom::KfTomObjectBase* played = Kcb::KfMakeKcbTomSynth(item).EmbedExternalLink(link, *synth, length);
    ASSERT_NE(played, nullptr) << ::testing::PrintToString(errors);
    EXPECT_EQ(target->GetName(), "Target");
    ASSERT_EQ(state.ExtraCues.size(), 2u);
    const Tom::KfTomCue& hidden = *state.ExtraCues[1];
    EXPECT_EQ(hidden.GetCueId(), 12);
    EXPECT_EQ(hidden.GetHeaderVisibility(), 0);
    EXPECT_EQ(hidden.GetTarget(), played);
    ASSERT_EQ(tomSheet->GetCueNames().size(), 1u);
    EXPECT_EQ(tomSheet->GetCueNames()[0]->GetCueName(), "Unit1/Other/Target");
    EXPECT_EQ(synth->GetLinkName(), "Unit1/Other/Target");
    EXPECT_EQ(state.WorkSizeSum, 9);
    EXPECT_EQ(state.ControlMapAccumulator[3], 0x40);
}

TEST_F(KfMakeKcbExternalLinkTest, EmbeddingWithoutItsTargetIsReported)
{
    struct Case {
        const char* what;
        std::int32_t byName;
        KfCore::KfOoCueSheet* linked;
        unsigned int id;
        std::string reported;
    };
    for (const Case& c : {Case{"no cue sheet", 0, nullptr, 7, "Not found reference CueSheet."},
                          Case{"no cue of the id", 0, other, 99, "CueID:99"},
                          Case{"no cue of the name", 1, other, 7, "CueName:Elsewhere"}}) {
        errors.clear();
        Link* link = AddLink("Elsewhere", c.linked, c.id);
        link->SetExternalLinkCueName("Elsewhere");
        Item().GetProperties()->IdentifyLinksByName = c.byName;
        Item().GetProperties()->Succeeded = true;
        auto* synth = Item().NewBuildObject<Tom::KfTomSynth>();
        std::int64_t length = 0;
        EXPECT_EQ(Kcb::KfMakeKcbTomSynth(Item()).EmbedExternalLink(link, *synth, length), nullptr) << c.what;
        EXPECT_TRUE(Reported(c.reported)) << c.what << ": " << ::testing::PrintToString(errors);
        EXPECT_FALSE(Succeeded()) << c.what;
    }
}

TEST_F(KfMakeKcbExternalLinkTest, CueSheetEmbeddingItsLinksBuildsTheHiddenCue)
{
    sheet->SetEmbedLinkCue(true);
    AddLink("Target", other, 7);
    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    ASSERT_EQ(result->GetCues().size(), 2u);
    EXPECT_EQ(result->GetCues()[1]->GetCueId(), 11);
    EXPECT_EQ(target->GetName(), "Target");
}

// One more than the highest cue id is the id of the conversion's own cues,
// whose rows a game's binary leaves out: past it embedded cues take free ids
// from 0.
TEST_F(KfMakeKcbExternalLinkTest, EmbeddedCueAfterTheHighestIdTakesAFreeOne)
{
    sheet->SetEmbedLinkCue(true);
    main->SetCueID(0);
    AddCue(sheet, "Top", 2147483646u);
    Add<KfCore::KfOoCueSynthTrack>(AddCue(other, "Second", 8), "Track");
    AddLink("Target", other, 7);
    AddLink("Second", other, 8);
    auto result = Build();
    ASSERT_TRUE(result) << ::testing::PrintToString(errors);
    std::vector<std::int32_t> ids;
    for (const Tom::KfTomCue* cue : result->GetCues())
        ids.push_back(cue->GetCueId());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 2, 2147483646}));
}

} // namespace
