#include <gtest/gtest.h>

#include <string>

#include <QString>

#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoDspFxBuiltin.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoUserSettings.h"
#include "script/KfApiMessage.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/registry/ScopedTranslator.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using KfApi::KfApiMessage;

// A class that the registry does not know.
class UnlabelledClass {};

class KfApiMessageTest : public ::testing::Test {
protected:
    void SetUp() override { QivTest::InitializeMetaOnce(); }
};

TEST_F(KfApiMessageTest, WithoutTranslatorTextsAreTheEnglishSource)
{
    EXPECT_EQ(KfApiMessage::TargetNotFound(), "Target is not found.");
    EXPECT_EQ(KfApiMessage::NotSpecified(KfApiMessage::LabelObjectName()), "Object name is not specified.");
    EXPECT_EQ(KfApiMessage::FailedToParse(KfApiMessage::LabelMessage()), "Failed to parse [message].");
    EXPECT_EQ(KfApiMessage::CannotUseAsName("a/b"), "Cannot use [a/b] as Name.");
    EXPECT_EQ(KfApiMessage::DestinationAlreadySendsTo("BusA", "BusB"),
              "The send destination Bus BusA already has a send to BusB.");
    EXPECT_EQ(KfApiMessage::NotFound(Qivx::TypeInfoOf<KfCore::KfOoUserSettings>()), "UserSettings is not found.");
    EXPECT_EQ(KfApiMessage::TooManyResponseObjects(), "Too many response objects.");
    EXPECT_EQ(KfApiMessage::ProjectRootFolderMissing(), "Project root folder does not exists.");
}

TEST_F(KfApiMessageTest, PlaceholdersFillOneAfterAnotherAsQStringArgDoes)
{
    // "%1" is filled first, so a "%2" inside it takes the second value too.
    EXPECT_EQ(KfApiMessage::CannotCopyUnder("cue%2", "Folder"), "Cannot copy cueFolder under Folder.");
    EXPECT_EQ(KfApiMessage::CannotCopyUnder("cue", "%1"), "Cannot copy cue under %1.");
    // Filled in one call, a "%2" in the first value stays.
    EXPECT_EQ(KfApiMessage::CannotCreateInRegion(Qivx::TypeInfoOf<KfCore::KfOoDspSetting>(), "/Music/r"),
              "Cannot create [Mixer] in the region if language or encode-job is specified. /Music/r");
    EXPECT_EQ(KfApiMessage::NotSpecified("日本語"), "日本語 is not specified.");
}

TEST_F(KfApiMessageTest, TypeLabelsFollowExactClass)
{
    EXPECT_EQ(KfApiMessage::SpecifiedObjectIsNot(Qivx::TypeInfoOf<KfCore::KfOoDspSetting>()),
              "Specified object is not Mixer.");
    EXPECT_EQ(KfApiMessage::GetTypeLabel(Qivx::TypeInfoOf<KfCore::KfOoKestoForgeV2Root>()), "Root");
    EXPECT_EQ(KfApiMessage::GetTypeLabel(Qivx::TypeInfoOf<KfCore::KfOoDspBusMaster>()), "MasterOut Bus");
    EXPECT_EQ(KfApiMessage::GetTypeLabel(Qivx::TypeInfoOf<KfCore::KfOoTargetConfigBase>()), "Target Config");
    EXPECT_EQ(KfApiMessage::GetTypeLabel(Qivx::TypeInfoOf<KfCore::KfOoDspFxBase>()), "Bus Effect");
    // A subclass is named by its own localized class name, not its base's label.
    const auto* effect = Qivx::SprockQt::Attributes::GetLocalizeTextAttribute(
        Qivx::TypeInfoOf<KfCore::KfOoDspFxComp>());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(KfApiMessage::GetTypeLabel(Qivx::TypeInfoOf<KfCore::KfOoDspFxComp>()),
              effect->GetSystemLocaleText().toStdString());
    EXPECT_NE(KfApiMessage::GetTypeLabel(Qivx::TypeInfoOf<KfCore::KfOoDspFxComp>()), "Bus Effect");

    EXPECT_EQ(KfApiMessage::GetTypeLabel(Qivx::TypeInfoOf<UnlabelledClass>()), "");
    EXPECT_EQ(KfApiMessage::SpecifiedObjectIsNot(Qivx::TypeInfoOf<UnlabelledClass>()), "Specified object is not .");
}

TEST_F(KfApiMessageTest, TextsAreLookedUpBeforeFillingAndLabelsKeepTheirFirstTranslation)
{
    KfApiMessage::BuildTypeLabels();
    QivTest::ScopedTranslator translator([](const char* context, const char* source) {
        if (std::string(context) != "KfApiMessage")
            return QString();
        if (std::string(source) == "%1 is not found.")
            return QString::fromUtf8("%1 が見つかりません。");
        if (std::string(source) == "Mixer")
            return QString::fromUtf8("ミキサー");
        return QString();
    });
    EXPECT_EQ(KfApiMessage::NotFound("Bus (send source)"), "Bus (send source) が見つかりません。");
    // The label table was built before this translator came.
    EXPECT_EQ(KfApiMessage::NotFound(Qivx::TypeInfoOf<KfCore::KfOoDspSetting>()), "Mixer が見つかりません。");
    EXPECT_EQ(KfApiMessage::TargetNotFound(), "Target is not found.");
}

} // namespace
