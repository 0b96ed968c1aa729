#include "registry/metadata/MetaKfOoCueSheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/QivColor.h"
#include "framework/reflection/QivUuid.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "registry/KfAttributeLookups.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfEditRange.h"
#include "tests/registry/KfMetaTables.h"
#include "tests/registry/metadata/KfClassKeys.h"
#include "tests/support/TreeBuilder.h"
#include "tests/support/XmlRoundTrip.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;
using QivTest::AddNode;
using QivTest::kGetterOnly;
using QivTest::kOmitOnly;
using QivTest::kSaved;
using QivTest::kSavedOmit;
using QivTest::OwnedTree;

// A new cue sheet always writes its GUID and start cue ID; the folders write
// nothing until a value changes.
const QivTest::KfClassKeysRows kCueSheetKeys{
    {&TypeInfoOf<KfOoCueSheet>, {"OoUniqId", "StartCueId"}},
    {&TypeInfoOf<KfOoCueFolder>, {"StartCueId"}},
    {&TypeInfoOf<KfOoCueFolderPrivate>, {"StartCueId"}},
    {&TypeInfoOf<KfOoCueSheetFolder>, {}},
    {&TypeInfoOf<KfOoCueSheetSubFolder>, {}},
};

namespace {

const Qivx::ClassTypeInfo& ClassOf(const Qivx::TypeInfo& type)
{
    return Qivx::GetClassTypeInfo(type);
}

std::vector<std::string> BaseNames(const Qivx::TypeInfo& type)
{
    return QivTest::ShortClassNames(ClassOf(type).GetRecord().baseTypes);
}

// The synth type that each create entry gives the new object, -1 for none.
std::vector<int> CreateKinds(const Qivx::TypeInfo& type)
{
    using Qivx::Zel2::QivKestoForge::KfAttributes::KfCreateAttribute;
    std::vector<int> kinds;
    for (const Qivx::Attribute* attribute : ClassOf(type).GetRecord().attributes) {
        if (const auto* create = dynamic_cast<const KfCreateAttribute*>(attribute))
            kinds.push_back(create->InitialKind);
    }
    return kinds;
}

const std::vector<std::string> kCueEntries = {"KfOoCueSynthCue", "KfOoCueSynthCue", "KfOoCueSynthCue",
                                              "KfOoCueSynthCue", "KfOoCueSynthCue", "KfOoCueSynthCue",
                                              "KfOoCueSynthCue", "KfOoCueSynthCue"};
const std::vector<int> kCueKinds = {0, 1, 3, 4, 5, 2, 6, 7};

std::vector<std::string> CueEntriesThen(std::vector<std::string> more)
{
    std::vector<std::string> entries = kCueEntries;
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

std::vector<int> CueKindsThen(int noKindCount)
{
    std::vector<int> kinds = kCueKinds;
    kinds.insert(kinds.end(), noKindCount, -1);
    return kinds;
}

class MetaKfOoCueSheetTest : public QivTest::KfMetaTest {};

} // namespace

TEST_F(MetaKfOoCueSheetTest, CueSheetKeysFlagsAndRanges)
{
    const auto& uint = Qivx::TypeInfoOfUInt();
    const auto& boolean = Qivx::TypeInfoOfBool();
    const auto& text = Qivx::TypeInfoOfStdString();
    QivTest::ExpectOwnKeys(
        TypeInfoOf<KfOoCueSheet>(),
        {{"OoUniqId", TypeInfoOf<qiv_uuid>(), kSaved, "- read-only"},
         {"Volume", Qivx::TypeInfoOfFloat(), kSavedOmit, "0.00000 .. 5.00000"},
         {"PlaybackLimitEnableFlag", boolean, kSavedOmit},
         {"PlaybackLimits", uint, kSavedOmit, "1 .. 255"},
         {"CuePriorityType", TypeInfoOf<KfOoCueSheet::PriorityType>(), kSavedOmit},
         {"StartCueId", uint, kSaved, "0 .. 2147483646"},
         {"KcbOutputDirectory", text, kOmitOnly},
         {"KwbOutputPath", text, kOmitOnly},
         {"KwbStreamFilePath", text, kOmitOnly},
         {"KwbHash", Qivx::TypeInfoOfUShort(), kSavedOmit},
         {"SkipKwbBuild", boolean, kOmitOnly},
         {"EncryptionKeyType", TypeInfoOf<EncryptionKeyType>(), kSavedOmit},
         {"KeyCode", Qivx::TypeInfoOfUInt64(), kSavedOmit, "0 .. 18446744073709551615"},
         {"IncludesCueNameToKcb", boolean, kSavedOmit},
         {"EmbedLinkCue", boolean, kSavedOmit},
         {"LastOutputCueSheetSize", uint, kSavedOmit, "- read-only"},
         {"IngamePreviewUpdateFlag", boolean, kSavedOmit},
         {"InGamePreviewMaxSizeReservationType", TypeInfoOf<KfOoCueSheet::InGamePreviewMaxSizeReservationType>(),
          kSavedOmit},
         {"Divisor4RoundUpSetting", uint, kSavedOmit, "0 .. 2147483646"},
         {"MaxSize4ManualSetting", uint, kSavedOmit, "0 .. 2147483646"},
         {"ObjectColor", TypeInfoOf<Qivx::Graphics::QivColor>(), kSavedOmit},
         {"CanEditColor", boolean, kGetterOnly},
         {"SortType", TypeInfoOf<SortType>(), kSavedOmit},
         {"BusMap", TypeInfoOf<KfOoBusMap*>(), kSavedOmit},
         {"CueSheetLimitSize", uint, kOmitOnly},
         {"CueSheetPaddingSizeEnableFlag", boolean, kOmitOnly},
         {"CueSheetPaddingSize", uint, kOmitOnly}});
    EXPECT_EQ(BaseNames(TypeInfoOf<KfOoCueSheet>()),
              (std::vector<std::string>{"KfOoBase", "IKfOoFolder", "IKfOoColor", "IKfOoBusMapReferenceObject"}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<KfOoCueSheet::InGamePreviewMaxSizeReservationType>()),
              (std::vector<std::string>{"0 Automatic adjustment \"Automatic adjustment\"",
                                        "1 Manual Setting \"Manual Setting\""}));
    EXPECT_EQ(QivTest::DescribeEnum(TypeInfoOf<KfOoCueSheet::PriorityType>()),
              (std::vector<std::string>{"0 LastPriority \"Last Priority\"", "1 FirstPriority \"First Priority\""}));
}

TEST_F(MetaKfOoCueSheetTest, FoldersOwnFewKeysAndReachTheRestThroughTheirBases)
{
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoCueFolder>(),
                           {{"StartCueId", Qivx::TypeInfoOfUInt(), kSaved, "0 .. 2147483646"},
                            {"ObjectColor", TypeInfoOf<Qivx::Graphics::QivColor>(), kSavedOmit},
                            {"CanEditColor", Qivx::TypeInfoOfBool(), kGetterOnly},
                            {"BusMap", TypeInfoOf<KfOoBusMap*>(), kSavedOmit}});
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoCueSheetFolder>(),
                           {{"EncryptionKeyType", TypeInfoOf<EncryptionKeyType>(), kSavedOmit},
                            {"KeyCode", Qivx::TypeInfoOfUInt64(), kSavedOmit, "0 .. 18446744073709551615"},
                            {"BusMap", TypeInfoOf<KfOoBusMap*>(), kSavedOmit}});
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoCueFolderPrivate>(), {});
    QivTest::ExpectOwnKeys(TypeInfoOf<KfOoCueSheetSubFolder>(), {});

    EXPECT_EQ(BaseNames(TypeInfoOf<KfOoCueFolderPrivate>()),
              (std::vector<std::string>{"KfOoCueFolder", "KfOoBase", "IKfOoFolder", "IKfOoColor",
                                        "IKfOoBusMapReferenceObject"}));
    EXPECT_EQ(BaseNames(TypeInfoOf<KfOoCueSheetSubFolder>()),
              (std::vector<std::string>{"KfOoCueSheetFolder", "KfOoBaseFolder", "KfOoBase", "IKfOoFolder",
                                        "IKfOoBusMapReferenceObject"}));
    // The variants answer with the first base that registers the key.
    EXPECT_EQ(&ClassOf(TypeInfoOf<KfOoCueFolderPrivate>()).GetField("StartCueId"),
              &ClassOf(TypeInfoOf<KfOoCueFolder>()).GetField("StartCueId"));
    EXPECT_EQ(&ClassOf(TypeInfoOf<KfOoCueSheetSubFolder>()).GetField("KeyCode"),
              &ClassOf(TypeInfoOf<KfOoCueSheetFolder>()).GetField("KeyCode"));

    OwnedTree folder(AddNode<KfOoCueSheetFolder>(nullptr, "CueSheets"));
    auto* sub = AddNode<KfOoCueSheetSubFolder>(folder.get(), "Voices");
    auto* sheet = AddNode<KfOoCueSheet>(sub, "Dialogue");
    auto* cues = AddNode<KfOoCueFolder>(sheet, "Cues");
    auto* internal = AddNode<KfOoCueFolderPrivate>(cues, "Internal");
    sub->SetKeyCode(77);
    internal->SetStartCueId(300);
    EXPECT_TRUE(QivTest::WritesAttribute(QivTest::WrittenElement(sub), "KeyCode"));
    EXPECT_NE(QivTest::WrittenElement(internal).find(" StartCueId=\"300\""), std::string::npos);
    EXPECT_TRUE(QivTest::XmlRoundTrip(folder.get()));
}

TEST_F(MetaKfOoCueSheetTest, CreateMenusOfferCuesInMenuOrderThenFolders)
{
    struct Case {
        Qivx::TypeInfo type;
        std::vector<std::string> entries;
        std::vector<int> kinds;
    };
    const Case cases[] = {
        {TypeInfoOf<KfOoCueSheet>(), CueEntriesThen({"KfOoCueFolder", "KfOoCueFolderPrivate"}), CueKindsThen(2)},
        {TypeInfoOf<KfOoCueFolder>(), CueEntriesThen({"KfOoCueFolder", "KfOoCueFolderPrivate", "KfOoParamPallet"}),
         CueKindsThen(3)},
        // A private folder offers no plain cue folder.
        {TypeInfoOf<KfOoCueFolderPrivate>(), CueEntriesThen({"KfOoCueFolderPrivate", "KfOoParamPallet"}),
         CueKindsThen(2)},
        {TypeInfoOf<KfOoCueSheetFolder>(), {"KfOoCueSheet", "KfOoCueSheetSubFolder"}, {-1, -1}},
        {TypeInfoOf<KfOoCueSheetSubFolder>(), {"KfOoCueSheet", "KfOoCueSheetSubFolder"}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ClassOf(c.type).GetName());
        EXPECT_EQ(QivTest::CreateEntries(c.type), c.entries);
        EXPECT_EQ(CreateKinds(c.type), c.kinds);
    }
    // A sheet names the external links that refer to it; the sub-folder's
    // create processing differs from the cue folder's.
    const std::vector<std::string> sheet = QivTest::DescribeClassAttributes(TypeInfoOf<KfOoCueSheet>());
    const std::string externalLinks = "LinkedField 2 KfOoCueSynthExternalSynthLink false [LinkCueSheet] 2 0";
    EXPECT_NE(std::find(sheet.begin(), sheet.end(), externalLinks), sheet.end());
    const std::vector<std::string> sub = QivTest::DescribeClassAttributes(TypeInfoOf<KfOoCueSheetSubFolder>());
    EXPECT_NE(std::find(sub.begin(), sub.end(), "PreviewCreate 0"), sub.end());
}

// The encryption key is a whole 64-bit number from the file to the field and
// back: no value above 2^53 may lose its last digits on the way.
TEST_F(MetaKfOoCueSheetTest, KeyCodeKeepsEvery64BitValueExactly)
{
    const unsigned long long kLargest = std::numeric_limits<unsigned long long>::max();
    for (const unsigned long long key : {kLargest, 9007199254740993ull, 1ull}) {
        SCOPED_TRACE(key);
        OwnedTree folder(AddNode<KfOoCueSheetFolder>(nullptr, "CueSheets"));
        static_cast<KfOoCueSheetFolder*>(folder.get())->SetKeyCode(key);
        AddNode<KfOoCueSheet>(folder.get(), "Dialogue")->SetKeyCode(key);
        const std::string file = QivTest::WrittenFile(folder.get());
        EXPECT_NE(file.find(" KeyCode=\"" + std::to_string(key) + "\""), std::string::npos) << file;

        QivTest::ReadFile read(file);
        ASSERT_NE(read.Top(), nullptr);
        EXPECT_EQ(read.Reports(), "");
        EXPECT_EQ(static_cast<KfOoCueSheetFolder*>(read.Top())->GetKeyCode(), key);
        EXPECT_EQ(static_cast<KfOoCueSheet*>(read.Top()->GetFirstChild())->GetKeyCode(), key);
    }

    // The editor's range is checked as an integer up to the largest value.
    using Qivx::Zel2::QivKestoForge::KfAttributes::GetFieldEditorAttribute;
    using Qivx::Zel2::QivKestoForge::KfAttributes::KfEditRange;
    const Qivx::ClassTypeInfo& sheet = ClassOf(TypeInfoOf<KfOoCueSheet>());
    const std::optional<KfEditRange> range =
        KfEditRange::ForField(sheet.GetField("KeyCode"), *GetFieldEditorAttribute(sheet, "KeyCode"));
    ASSERT_TRUE(range.has_value());
    EXPECT_FALSE(range->IsFloatingPoint());
    EXPECT_TRUE(range->Contains(kLargest));
    EXPECT_FALSE(range->Contains(-1LL));
}

TEST_F(MetaKfOoCueSheetTest, AKeyBeyond64BitsIsNeitherRoundedNorEchoed)
{
    QivTest::ReadFile read(QivTest::ProjectFile(R"(<Selka SelkaName="Dialogue" KeyCode="18446744073709551616" )"
                                                R"(SelkaType="Qivx.QivKestoForge.KfCore.KfOoCueSheet"/>)"));
    ASSERT_NE(read.Top(), nullptr);
    EXPECT_NE(static_cast<KfOoCueSheet*>(read.Top())->GetKeyCode(), std::numeric_limits<unsigned long long>::max());
    EXPECT_EQ(read.Reports().find("1844674407370955161"), std::string::npos) << read.Reports();
}
