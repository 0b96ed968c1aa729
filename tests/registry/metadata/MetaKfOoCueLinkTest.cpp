#include "registry/metadata/MetaKfOoCueLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfFieldEditorAttribute.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/registry/metadata/MetaKfOoCueSynthTestSupport.h"
#include "tests/support/TreeBuilder.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace QivTest;
using Qivx::TypeInfoOf;
using Qivx::Selka::Selka2Object;

namespace {

const KfClassKeysRows kCueLinkKeys{
    // The sequence type is written as the cue synth's own record says.
    {&TypeInfoOf<KfOoCueSynthLinkBase>, {"SynthType"}},
    {&TypeInfoOf<KfOoCueSynthLink>, {}},
    {&TypeInfoOf<KfOoCueSynthExternalSynthLink>, {}},
};

class MetaKfOoCueLinkTest : public KfMetaTest {};

} // namespace

TEST_F(MetaKfOoCueLinkTest, LinkBaseSavesOnlyTheFirstBusSendSwitch)
{
    const Qivx::TypeInfo& b = Qivx::TypeInfoOfBool();
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthLinkBase>(),
                  Concatenated({
                      {"BusMap", TypeInfoOf<KfOoBusMap*>(), kNotSaved, "- read-only"},
                      {"BusSendExUseFlag0", b, kSavedOmit},
                      {"CueID", Qivx::TypeInfoOfUInt(), kNotSaved},
                      {"UserData", Qivx::TypeInfoOfStdString(), kOmitOnly},
                      {"PlaybackRatio", Qivx::TypeInfoOfDouble(), kOmitOnly},
                      {"MuteFlag", b, kOmitOnly},
                      {"CategoryObjects", TypeInfoOf<CategoryList>(), kOmitOnly},
                      {"TrackType", TypeInfoOf<KfOoCueSynth::TrackType>(), kOmitOnly},
                      {"LanguageName", Qivx::TypeInfoOfStdString(), kOmitOnly},
                      {"FixedAngleZeroWithinMinDistance", b, kOmitOnly},
                      {"RandomWeight", F(), kOmitOnly},
                      {"SwitchVariable", TypeInfoOf<KfOoSwitchVariable*>(), kOmitOnly},
                      {"SwitchRange", F(), kOmitOnly},
                      {"DefaultSelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kOmitOnly},
                      {"SelectorLabel", TypeInfoOf<KfOoSelectorLabel*>(), kOmitOnly},
                      {"ComboInterval", F(), kOmitOnly},
                      {"ComboLoopBack", Qivx::TypeInfoOfInt(), kOmitOnly},
                      {"PlaybackMode", TypeInfoOf<KfOoCueSynth::PlaybackMode>(), kOmitOnly},
                      {"IgnoreKestoExPlayer", b, kOmitOnly},
                      {"ScopeType", TypeInfoOf<ScopeType>(), kOmitOnly},
                      {"MultiplePlaybackProhibitionTime", TypeInfoOf<unsigned short>(), kOmitOnly},
                  }, UnlistedVoiceLimitAndFilterRows()));
    EXPECT_EQ(ShortClassNames(ClassOf(TypeInfoOf<KfOoCueSynthLinkBase>()).GetRecord().baseTypes),
              SynthBaseNames(nullptr));
}

TEST_F(MetaKfOoCueLinkTest, LinkAndExternalLinkRows)
{
    const KeyRow synthType{"SynthType", TypeInfoOf<KfOoCueSynth::SynthType>(), kGetterOnly};
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthLink>(), {synthType, {"LinkCueSynth", TypeInfoOf<KfOoCueSynthCue*>(), kSaved}});
    ExpectOwnKeys(TypeInfoOf<KfOoCueSynthExternalSynthLink>(),
                  {synthType,
                   {"ExternalLinkCueName", Qivx::TypeInfoOfStdString(), kOmitOnly},
                   {"ExternalLinkCueId", Qivx::TypeInfoOfUInt(), kSavedOmit, "0 .. 2147483646"},
                   {"LinkCueSheet", TypeInfoOf<KfOoCueSheet*>(), kSavedOmit},
                   {"IsLinkCueSheetRestored", Qivx::TypeInfoOfBool(), kGetterOnly},
                   {"ExternalLinkCueLengthMS", Qivx::TypeInfoOfDouble(), kSavedOmit, "0.0000 .. 3600000.0000"}});
    for (const Qivx::TypeInfo* type : {&TypeInfoOf<KfOoCueSynthLink>(), &TypeInfoOf<KfOoCueSynthExternalSynthLink>()}) {
        SCOPED_TRACE(ClassOf(*type).GetName());
        EXPECT_EQ(ShortClassNames(ClassOf(*type).GetRecord().baseTypes), SynthBaseNames("KfOoCueSynthLinkBase"));
        EXPECT_TRUE(CreateEntries(*type).empty());
        EXPECT_EQ(DisplayName(*type, "SynthType"), "Sequence Type");
        // Keys a link does not register are the link base's.
        EXPECT_EQ(DisplayName(*type, "BusMap"), "BusMap");
        EXPECT_EQ(DisplayName(*type, "UserData"), "");
        const auto* editor = Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldEditorAttribute(ClassOf(*type),
                                                                                             "BusSendExUseFlag0");
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->EditorKind, 5);
    }
    EXPECT_EQ(OwnCategoryOf(TypeInfoOf<KfOoCueSynthExternalSynthLink>(), "SynthType"), "External Cue");
    EXPECT_EQ(OwnCategoryOf(TypeInfoOf<KfOoCueSynthLink>(), "SynthType"), "(none)");
}

TEST_F(MetaKfOoCueLinkTest, LinkedCueIsWrittenAsItsPathAndNothingElseOfTheBase)
{
    OwnedTree root(AddNode<KfOoBase>(nullptr, "Root"));
    auto* cue = AddNode<KfOoCueSynthCue>(root.get(), "Cue");
    auto* link = AddNode<KfOoCueSynthLink>(root.get(), "Link");
    auto* external = AddNode<KfOoCueSynthExternalSynthLink>(root.get(), "Outside");
    auto* sheet = AddNode<KfOoCueSheet>(root.get(), "Sheet");
    auto* map = AddNode<KfOoBusMap>(root.get(), "Map");
    EXPECT_EQ(WrittenKeyList(link), "");

    link->SetLinkCueSynth(cue);
    link->SetVolume(0.5f);
    link->SetUserData("note");
    link->SetBusSendExUseFlag0(true);
    link->SetCueID(7);
    // A link shows its bus map but never saves it.
    link->SetBusMap(map);
    external->SetLinkCueSheet(sheet);
    external->SetExternalLinkCueId(42);
    EXPECT_EQ(WrittenKeyList(link), "BusSendExUseFlag0 LinkCueSynth");
    EXPECT_EQ(WrittenKeyList(external), "ExternalLinkCueId LinkCueSheet");

    ReadFile read(WrittenFile(root.get()));
    ASSERT_NE(read.Top(), nullptr) << read.Reports();
    EXPECT_EQ(read.Reports(), "");
    Selka2Object* linkRead = Qivx::Selka::FindObjectByPath(read.Top(), "Link");
    ASSERT_NE(linkRead, nullptr);
    const Selka2Object* placeholder =
        Qivx::Selka::GetReferencedObject(linkRead, ClassOf(TypeInfoOf<KfOoCueSynthLink>()).GetField("LinkCueSynth"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetName(), cue->GetPath());
    Selka2Object* copy = Qivx::Selka::FindObjectByPath(read.Top(), placeholder->GetName());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeInfo(), TypeInfoOf<KfOoCueSynthCue>());
}

TEST_F(MetaKfOoCueLinkTest, ClassAttributesThatOperationsActOn)
{
    EXPECT_EQ(BehaviourAttributes(TypeInfoOf<KfOoCueSynthLinkBase>()),
              (std::vector<std::string>{"CategoryDisplay 20", "CategoryDisplay 11", "CategoryDisplay 12",
                                        "CategoryDisplay 14", "CategoryDisplay 21", "CategoryDisplay 29"}));
    EXPECT_EQ(BehaviourAttributes(TypeInfoOf<KfOoCueSynthLink>()),
              (std::vector<std::string>{"DragDrop 23", "CategoryDisplay 28"}));
    EXPECT_EQ(BehaviourAttributes(TypeInfoOf<KfOoCueSynthExternalSynthLink>()),
              (std::vector<std::string>{"DragDrop 24", "CategoryDisplay 34", "CategoryDisplay 28"}));
}
