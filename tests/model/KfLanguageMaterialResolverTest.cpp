#include "model/KfLanguageMaterialResolver.h"

#include <string>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Tree.h"
#include "model/KfOoProject.h"
#include "model/KfOoUserSettings.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

// Languages en (suffix _en) and ja (suffix _ja); the material folder Voice
// and its sub-folders en and ja are language folders, SE is not.
class LanguageResolverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = new KfOoKestoForgeV2Root();
        root_->SetName("Root");
        auto* languages = QivTest::AddNode<KfOoLanguageSettingFolder>(
            QivTest::AddNode<KfOoGlobalFolder>(root_, "GlobalSettings"), "Languages");
        en_ = Language(languages, "English", "en", "_en");
        ja_ = Language(languages, "Japanese", "ja", "_ja");
        settings_ = QivTest::AddNode<KfOoUserSettings>(root_, "UserSettings");
        auto* materials = QivTest::AddNode<KfOoWaveformFolder>(QivTest::AddNode<KfOoMaterialInfoFile>(root_, "Sample"),
                                                               "MaterialRootFolder");
        voice_ = QivTest::AddNode<KfOoWaveformSubFolder>(materials, "Voice");
        voice_->SetLanguageUseFlag(true);
        for (const char* folder : {"en", "ja"})
            QivTest::AddNode<KfOoWaveformSubFolder>(voice_, folder)->SetLanguageUseFlag(true);
        helloEn_ = QivTest::AddNode<KfOoWaveform>(At("Voice/en"), "hello_en.wav");
        helloJa_ = QivTest::AddNode<KfOoWaveform>(At("Voice/ja"), "hello_ja.wav");
        hello_ = QivTest::AddNode<KfOoWaveform>(voice_, "hello.wav");
        step_ = QivTest::AddNode<KfOoWaveform>(QivTest::AddNode<KfOoWaveformSubFolder>(materials, "SE"), "step.wav");
    }
    void TearDown() override { Qivx::Selka::DeleteTree(root_); }

    KfOoLanguageSetting* Language(Selka2Object* folder, const std::string& name, const std::string& reference,
                                  const std::string& suffix)
    {
        auto* language = QivTest::AddNode<KfOoLanguageSetting>(folder, name);
        language->SetReferenceFolderName(reference);
        language->SetSuffix(suffix);
        return language;
    }
    Selka2Object* At(const std::string& path)
    {
        return Qivx::Selka::FindObjectByPath(root_, "Sample/MaterialRootFolder/" + path);
    }
    std::string Voice() { return voice_->GetPath(); }

    KfOoKestoForgeV2Root* root_ = nullptr;
    KfOoLanguageSetting* en_ = nullptr;
    KfOoLanguageSetting* ja_ = nullptr;
    KfOoUserSettings* settings_ = nullptr;
    KfOoWaveformSubFolder* voice_ = nullptr;
    KfOoWaveform* helloEn_ = nullptr;
    KfOoWaveform* helloJa_ = nullptr;
    KfOoWaveform* hello_ = nullptr;
    KfOoWaveform* step_ = nullptr;
};

TEST_F(LanguageResolverTest, LocalizedPathsSwapTheLanguageFolderAndDecorations)
{
    const KfLanguageMaterialResolver resolver(en_, {en_, ja_});
    // From another language's folder, and from the language root itself.
    EXPECT_EQ(resolver.GetLocalizedMaterialPath(helloJa_, en_), Voice() + "/en/hello_en.wav");
    EXPECT_EQ(resolver.GetLocalizedMaterialPath(hello_, en_), Voice() + "/en/hello_en.wav");
    EXPECT_EQ(resolver.GetLocalizedMaterialPath(helloEn_, ja_), Voice() + "/ja/hello_ja.wav");
    EXPECT_EQ(resolver.GetLocalizedMaterialPath(step_, en_), "");

    // Ignored suffixes go before the language's own decorations are added.
    en_->SetIgnoredSuffix("_male _female");
    en_->SetPrefix("v_");
    auto* male = QivTest::AddNode<KfOoWaveform>(voice_, "hello_male.wav");
    EXPECT_EQ(resolver.GetLocalizedMaterialPath(male, en_), Voice() + "/en/v_hello_en.wav");
}

TEST_F(LanguageResolverTest, ResolvesForTheCurrentLanguageThenItsReplacement)
{
    const KfLanguageMaterialResolver english(en_, {en_, ja_});
    EXPECT_EQ(english.ResolveWaveformWithKind(helloJa_), std::make_pair(1, static_cast<KfOoWaveform*>(helloEn_)));
    EXPECT_EQ(english.ResolveWaveformWithKind(step_), std::make_pair(0, step_));
    EXPECT_EQ(KfLanguageMaterialResolver(nullptr, {en_, ja_}).ResolveWaveformWithKind(helloJa_),
              std::make_pair(0, helloJa_));

    // The English material is missing: none, or the replacement's.
    Qivx::Selka::Detach(helloEn_);
    Qivx::Selka::DeleteTree(helloEn_);
    EXPECT_EQ(english.ResolveWaveformWithKind(hello_), std::make_pair(1, static_cast<KfOoWaveform*>(nullptr)));
    en_->SetReplaceLanguage(ja_);
    EXPECT_EQ(english.ResolveWaveformWithKind(hello_), std::make_pair(2, helloJa_));
}

TEST_F(LanguageResolverTest, ProjectResolverPlaysTheUsersCurrentLanguage)
{
    KfOoCueSynthWaveform* region = QivTest::AddNode<KfOoCueSynthWaveform>(root_, "Region");
    region->SetLinkWaveform(helloEn_);
    EXPECT_EQ(KfObjectQueries::GetPlayedWaveform(region, KfLanguageMaterialResolver(region)), helloEn_);
    settings_->SetCurrentLanguageSetting(ja_);
    EXPECT_EQ(KfObjectQueries::GetPlayedWaveform(region, KfLanguageMaterialResolver(region)), helloJa_);
}

} // namespace
