#include <gtest/gtest.h>

#include "model/KfLanguageMaterialResolver.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoTrack.h"
#include "model/KfOoUserSettings.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::AddNode;

// Root/Info/Voice with the language sub folders en and ja; P = /Root/Info.
struct Languages {
    QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoGlobalFolder* global = AddNode<KfOoGlobalFolder>(tree.get(), "Global");
    KfOoLanguageSettingFolder* languageFolder = AddNode<KfOoLanguageSettingFolder>(global, "Languages");
    KfOoLanguageSetting* en = AddNode<KfOoLanguageSetting>(languageFolder, "English");
    KfOoLanguageSetting* ja = AddNode<KfOoLanguageSetting>(languageFolder, "Japanese");
    KfOoUserSettings* user = AddNode<KfOoUserSettings>(tree.get(), "User");
    KfOoMaterialInfoFile* info = AddNode<KfOoMaterialInfoFile>(tree.get(), "Info");
    KfOoWaveformFolder* voice = AddNode<KfOoWaveformFolder>(info, "Voice");
    KfOoWaveformSubFolder* enFolder = AddNode<KfOoWaveformSubFolder>(voice, "en");
    KfOoWaveformSubFolder* jaFolder = AddNode<KfOoWaveformSubFolder>(voice, "ja");
    KfOoWaveform* helloJa = AddNode<KfOoWaveform>(jaFolder, "hello_ja.wav");
    KfOoWaveform* common = AddNode<KfOoWaveform>(voice, "hello.wav");
    KfOoWaveformFolder* sfx = AddNode<KfOoWaveformFolder>(info, "Sfx");
    KfOoWaveform* shot = AddNode<KfOoWaveform>(sfx, "shot.wav");

    Languages()
    {
        en->SetReferenceFolderName("en");
        en->SetSuffix("_en");
        ja->SetReferenceFolderName("ja");
        ja->SetSuffix("_ja");
        for (KfOoWaveformFolder* folder : {static_cast<KfOoWaveformFolder*>(voice),
                                           static_cast<KfOoWaveformFolder*>(enFolder),
                                           static_cast<KfOoWaveformFolder*>(jaFolder)}) {
            folder->SetLanguageUseFlag(true);
        }
        helloJa->SetSrcFileAbsolutePath("/m/Voice/ja/hello_ja.wav");
        user->SetCurrentLanguageSetting(en);
    }
};

TEST(LanguageMaterials, LocalizedPathsSwapFolderAndDecoration)
{
    Languages l;
    KfLanguageMaterialResolver resolver(l.shot);
    EXPECT_EQ(resolver.GetCurrentLanguage(), l.en);
    EXPECT_EQ(resolver.GetLocalizedMaterialPath(l.helloJa, l.en), "/Root/Info/Voice/en/hello_en.wav");
    EXPECT_EQ(resolver.GetLocalizedMaterialPath(l.common, l.en), "/Root/Info/Voice/en/hello_en.wav");
    EXPECT_EQ(resolver.GetLocalizedMaterialPath(l.shot, l.en), "");
    EXPECT_EQ(resolver.GetCommonMaterialPath("/Root/Info/Voice/ja/hello_ja.wav"), "/Root/Info/Voice/hello_ja.wav");

    l.en->SetIgnoredSuffix("_male _female");
    auto* male = AddNode<KfOoWaveform>(l.voice, "hello_male.wav");
    EXPECT_EQ(resolver.GetLocalizedMaterialPath(male, l.en), "/Root/Info/Voice/en/hello_en.wav");
    l.en->SetPrefix("EN_");
    EXPECT_EQ(resolver.GetLocalizedMaterialPath(l.helloJa, l.en), "/Root/Info/Voice/en/EN_hello_en.wav");
}

TEST(LanguageMaterials, ResolutionFallsBackToTheReplacementLanguage)
{
    Languages l;
    KfLanguageMaterialResolver resolver(l.shot);
    EXPECT_EQ(resolver.ResolveWaveformWithKind(l.shot), (std::pair<int, KfOoWaveform*>{0, l.shot}));
    EXPECT_EQ(resolver.ResolveWaveformWithKind(l.common), (std::pair<int, KfOoWaveform*>{1, nullptr}));

    l.en->SetReplaceLanguage(l.ja);
    KfLanguageMaterialResolver withReplacement(l.en, {l.en, l.ja});
    EXPECT_EQ(withReplacement.ResolveWaveformWithKind(l.common), (std::pair<int, KfOoWaveform*>{2, l.helloJa}));
    EXPECT_EQ(withReplacement.GetResolvedSourcePath(l.common),
              (std::pair<std::string, bool>{"/m/Voice/ja/hello_ja.wav", true}));

    auto* helloEn = AddNode<KfOoWaveform>(l.enFolder, "HELLO_EN.WAV");
    EXPECT_EQ(withReplacement.ResolveWaveformWithKind(l.helloJa), (std::pair<int, KfOoWaveform*>{1, helloEn}))
        << "paths are looked up without case";
}

TEST(LanguageMaterials, LanguageBuildsAreNeededForLocalizedRegionsAndTracks)
{
    Languages l;
    auto* cue = AddNode<KfOoCueSynthTrack>(l.tree.get(), "Track");
    EXPECT_FALSE(NeedsLanguageBuild(cue));
    auto* region = AddNode<KfOoCueSynthWaveform>(cue, "Region");
    region->SetLinkWaveform(l.shot);
    EXPECT_FALSE(NeedsLanguageBuild(l.tree.get()));
    region->SetLinkWaveform(l.common);
    EXPECT_TRUE(NeedsLanguageBuild(l.tree.get()));
    region->SetOmit(true);
    EXPECT_FALSE(NeedsLanguageBuild(l.tree.get()));
    auto* inner = AddNode<KfOoCueSynthTrack>(cue, "Inner");
    inner->SetLanguageName("en");
    EXPECT_TRUE(NeedsLanguageBuild(l.tree.get()));

    EXPECT_EQ(JoinMaterialPath("/a", "", "b.wav"), "/a/b.wav");
    EXPECT_EQ(GetToolVersionText(), "Ver.3.54.08");
}

} // namespace
