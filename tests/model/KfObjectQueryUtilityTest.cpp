#include "model/KfObjectQueryUtility.h"

#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoPreset.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTrack.h"
#include "model/KfOoUserSettings.h"
#include "model/KfOoWaveformRegion.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;
using QivTest::AddNode;
using QivTest::OwnedTree;

TEST(ObjectQueryUtility, OmissionFollowsOmittableAncestorsOnly)
{
    OwnedTree sheet{AddNode<KfOoCueSheet>(nullptr, "Sheet")};
    auto* folder = AddNode<KfOoCueFolder>(sheet.get(), "Folder");
    auto* cue = AddNode<KfOoCueSynthCue>(folder, "Cue");
    auto* track = AddNode<KfOoCueSynthTrack>(cue, "Track");
    auto* region = AddNode<KfOoCueSynthWaveform>(track, "Region");

    EXPECT_FALSE(IsOmittedInHierarchy(region));
    track->SetOmit(true);
    EXPECT_TRUE(IsOmittedInHierarchy(region));
    EXPECT_FALSE(IsOmittedInHierarchy(cue));
    track->SetOmit(false);
    cue->SetOmit(true);
    EXPECT_TRUE(IsOmittedInHierarchy(region));
    cue->SetOmit(false);
    // Folders and cue sheets carry no omission of their own.
    EXPECT_EQ(dynamic_cast<IKfOoOmitable*>(folder), nullptr);
    EXPECT_EQ(dynamic_cast<IKfOoOmitable*>(sheet.get()), nullptr);
    EXPECT_FALSE(IsOmittedInHierarchy(region));
    EXPECT_FALSE(IsOmittedInHierarchy(nullptr));
}

TEST(ObjectQueryUtility, TrackLanguageListsAcceptTheirNamesExactly)
{
    OwnedTree cue{AddNode<KfOoCueSynthCue>(nullptr, "Cue")};
    auto* track = AddNode<KfOoCueSynthTrack>(cue.get(), "Track");
    track->SetLanguageName("en ja");
    for (const char* accepted : {"en", "ja"})
        EXPECT_TRUE(IsTrackForLanguage(track, accepted)) << accepted;
    for (const char* refused : {"e", "EN", "en ja", ""})
        EXPECT_FALSE(IsTrackForLanguage(track, refused)) << refused;
    track->SetLanguageName("");
    EXPECT_TRUE(IsTrackForLanguage(track, "fr"));
    EXPECT_TRUE(IsTrackForLanguage(nullptr, "fr"));

    // A track of a sub-synth on a track: the enclosing track decides too.
    auto* subSynth = AddNode<KfOoCueSynthSubSynth>(track, "Sub");
    auto* inner = AddNode<KfOoCueSynthTrack>(subSynth, "Inner");
    inner->SetLanguageName("ja");
    EXPECT_TRUE(IsTrackForLanguage(inner, "ja"));
    track->SetLanguageName("en");
    EXPECT_FALSE(IsTrackForLanguage(inner, "ja"));
    inner->SetLanguageName("");
    EXPECT_FALSE(IsTrackForLanguage(inner, "ja"));
    EXPECT_TRUE(IsTrackForLanguage(inner, "en"));
}

TEST(ObjectQueryUtility, LockedStreamRootFoldersAboveAnObject)
{
    OwnedTree root{AddNode<KfOoWaveformFolder>(nullptr, "MaterialRootFolder")};
    auto* outer = AddNode<KfOoWaveformSubFolder>(root.get(), "Outer");
    auto* inner = AddNode<KfOoWaveformSubFolder>(outer, "Inner");
    auto* waveform = AddNode<KfOoWaveform>(inner, "a.wav");

    EXPECT_FALSE(HasLockedMaterialFolderAncestor(waveform));
    outer->SetLockEditMaterial(true);
    EXPECT_FALSE(HasLockedMaterialFolderAncestor(waveform)) << "locked, but no stream root";
    outer->SetStreamKwbRoot(true);
    EXPECT_TRUE(HasLockedMaterialFolderAncestor(waveform));
    EXPECT_TRUE(HasLockedMaterialFolderAncestor(inner));
    EXPECT_FALSE(HasLockedMaterialFolderAncestor(outer)) << "the folder itself does not count";
    EXPECT_TRUE(IsInLockedMaterialFolder(outer));
    EXPECT_TRUE(IsInLockedMaterialFolder(waveform));
    EXPECT_FALSE(IsInLockedMaterialFolder(root.get()));
    EXPECT_FALSE(HasLockedMaterialFolderAncestor(nullptr));
    EXPECT_FALSE(IsInLockedMaterialFolder(nullptr));
}

TEST(ObjectQueryUtility, NamesTargetKindsAndExtensions)
{
    OwnedTree named{AddNode<KfOoBase>(nullptr, "Cue")};
    EXPECT_TRUE(HasRelativeName(named.get()));
    named->SetName("/Sheet/Cue");
    EXPECT_FALSE(HasRelativeName(named.get()));
    named->SetName("");
    EXPECT_FALSE(HasRelativeName(named.get()));

    KfOoTargetConfigPublic open;
    KfOoTargetConfigPc pc;
    EXPECT_TRUE(IsPublicTargetConfig(&open));
    EXPECT_FALSE(IsPublicTargetConfig(&pc));
    EXPECT_FALSE(IsPublicTargetConfig(nullptr));

    for (const char* audio : {"wav", "WAV", "Wav", "aif", "AIFF", "xpa", "xpamx", "zel"}) {
        EXPECT_TRUE(IsAudioFileExtension(audio)) << audio;
        EXPECT_TRUE(IsMaterialFileExtension(audio)) << audio;
        EXPECT_FALSE(IsMidiFileExtension(audio)) << audio;
    }
    for (const char* midi : {"mid", "MIDI"}) {
        EXPECT_TRUE(IsMidiFileExtension(midi)) << midi;
        EXPECT_TRUE(IsMaterialFileExtension(midi)) << midi;
    }
    for (const char* other : {".wav", "wave", "", "mp3", ".mid"})
        EXPECT_FALSE(IsMaterialFileExtension(other)) << other;
}

// A project tree whose user settings map targets to preview settings.
class PreviewTree {
public:
    KfOoTargetPreviewSettingBase* Map(const KfOoTargetConfigBase& target, KfOoTargetPreviewSettingBase* setting)
    {
        auto* map = AddNode<KfOoTargetPreviewSettingMap>(folder, "Map");
        map->SetTargetConfigUniqId(target.GetOoUniqId());
        map->SetPreviewSettings(setting);
        if (setting)
            Qivx::Selka::AppendChild(settings, setting);
        return setting;
    }

    OwnedTree root{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    Selka2Object* settings = AddNode<KfOoUserSettings>(root.get(), "User");
    Selka2Object* folder = AddNode<KfOoTargetPreviewSettingMapFolder>(settings, "Maps");
};

TEST(ObjectQueryUtility, InteriorLibraryComesFromTheTargetsPreviewSettingOfItsKind)
{
    PreviewTree tree;
    KfOoTargetConfigPc pc;
    KfOoTargetConfigPublic open;
    KfOoTargetConfigSwitch other;
    EXPECT_THROW(IsConnectInteriorLibrary(tree.root.get(), &pc), std::runtime_error);

    auto* pcSetting = static_cast<KfOoTargetPreviewSettingPc*>(tree.Map(pc, new KfOoTargetPreviewSettingPc()));
    EXPECT_TRUE(IsConnectInteriorLibrary(tree.root.get(), &pc));
    pcSetting->SetIsConnectInteriorLibrary(false);
    EXPECT_FALSE(IsConnectInteriorLibrary(tree.root.get(), &pc));

    // The Public target mapped to a setting of the PC kind.
    tree.Map(open, new KfOoTargetPreviewSettingPc());
    try {
        IsConnectInteriorLibrary(tree.root.get(), &open);
        ADD_FAILURE() << "a setting of another kind is refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Invalid Preview Setting");
    }
    // Other kinds of target are not looked at.
    EXPECT_FALSE(IsConnectInteriorLibrary(tree.root.get(), &other));
    EXPECT_FALSE(IsConnectInteriorLibrary(tree.root.get(), nullptr));
}

TEST(ObjectQueryUtility, RenewedIdsStopAtTheFirstChildThatIsNoProjectObject)
{
    OwnedTree tree{AddNode<KfOoCueSynthCue>(nullptr, "Cue")};
    auto* cue = static_cast<KfOoCueSynthCue*>(tree.get());
    auto* first = AddNode<KfOoCueSynthTrack>(cue, "First");
    auto* below = AddNode<KfOoCueSynthWaveform>(first, "Region");
    AddNode<Selka2Object>(cue, "Plain");
    auto* after = AddNode<KfOoCueSynthTrack>(cue, "After");
    const qiv_uuid cueId = cue->GetOoUniqId(), firstId = first->GetOoUniqId(), belowId = below->GetOoUniqId(),
                   afterId = after->GetOoUniqId();

    RenewUniqIds(cue, false);
    EXPECT_NE(qiv_uuid::Compare(cue->GetOoUniqId(), cueId), 0);
    EXPECT_EQ(qiv_uuid::Compare(first->GetOoUniqId(), firstId), 0);

    RenewUniqIds(cue, true);
    EXPECT_NE(qiv_uuid::Compare(first->GetOoUniqId(), firstId), 0);
    EXPECT_NE(qiv_uuid::Compare(below->GetOoUniqId(), belowId), 0);
    EXPECT_EQ(qiv_uuid::Compare(after->GetOoUniqId(), afterId), 0);
    RenewUniqIds(nullptr, true);
}

TEST(ObjectQueryUtility, WaveBankHashesAreDrawnOnlyWhenMissingOrForced)
{
    OwnedTree unit{AddNode<KfOoBase>(nullptr, "Unit")};
    auto* kept = AddNode<KfOoCueSheet>(unit.get(), "Kept");
    kept->SetKwbHash(7);
    EXPECT_FALSE(UpdateKwbHash(kept, false));
    EXPECT_EQ(kept->GetKwbHash(), 7);
    EXPECT_FALSE(UpdateKwbHash(nullptr, true));

    // Forced draws change the hash, except the one in 65536 that draws 7 again.
    std::set<unsigned short> drawn;
    for (int draw = 0; draw < 8; ++draw) {
        const unsigned short before = kept->GetKwbHash();
        const bool changed = UpdateKwbHash(kept, true);
        EXPECT_EQ(changed, kept->GetKwbHash() != before);
        drawn.insert(kept->GetKwbHash());
    }
    EXPECT_GT(drawn.size(), 1u);

    auto* missing = AddNode<KfOoCueSheet>(AddNode<KfOoCueSheetFolder>(unit.get(), "Folder"), "Missing");
    const unsigned short keptHash = kept->GetKwbHash();
    bool changed = AssignMissingKwbHashes(unit.get());
    EXPECT_EQ(changed, missing->GetKwbHash() != 0);
    EXPECT_EQ(kept->GetKwbHash(), keptHash);
    EXPECT_FALSE(AssignMissingKwbHashes(nullptr));
}

TEST(ObjectQueryUtility, OldEncryptionKeyTypesMoveDownByTwo)
{
    KfOoCueSheet sheet;
    const struct {
        int stored, expected;
        bool converted;
    } cases[] = {{3, 1, true}, {4, 2, true}, {0, 0, false}, {1, 1, false}, {2, 2, false}, {5, 5, false}};
    for (const auto& c : cases) {
        sheet.SetEncryptionKeyType(static_cast<EncryptionKeyType>(c.stored));
        EXPECT_EQ(ConvertOldEncryptionKeyType(&sheet), c.converted) << c.stored;
        EXPECT_EQ(static_cast<int>(sheet.GetEncryptionKeyType()), c.expected) << c.stored;
    }
    EXPECT_FALSE(ConvertOldEncryptionKeyType(nullptr));
}

TEST(ObjectQueryUtility, MaterialRootIsDerivedFromTheFilesFolder)
{
    OwnedTree file{AddNode<KfOoMaterialInfoFile>(nullptr, "Info")};
    auto* info = static_cast<KfOoMaterialInfoFile*>(file.get());
    auto* rootFolder = AddNode<KfOoWaveformFolder>(info, "MaterialRootFolder");
    const struct {
        const char* rootPath;
        const char* filePath;
        const char* expected;
    } cases[] = {
        {"Materials", "/p/Game.materialinfo", "/p/Materials"},
        {"/data/Shared", "/p/Game.materialinfo", "/data/Shared"},
        {"../Shared", "/p/q/Game.materialinfo", "/p/Shared"},
        {"Sounds", "/p/Game.materialinfo", "/p/Sounds"},
        {"Materials", "", "Materials"},
    };
    for (const auto& c : cases) {
        info->SetMaterialRootPath(c.rootPath);
        SetMaterialInfoFilePath(info, c.filePath);
        EXPECT_EQ(info->GetMaterialInfoPathAbsolutePath(), c.filePath);
        EXPECT_EQ(info->GetMaterialRootAbsolutePath(), c.expected) << c.rootPath << " " << c.filePath;
        EXPECT_EQ(rootFolder->GetSrcFileAbsolutePath(), c.expected);
        EXPECT_EQ(rootFolder->GetMaterialAbsolutePath(), c.expected);
    }
    SetMaterialInfoFilePath(nullptr, "/p/x");
}

TEST(ObjectQueryUtility, LinkTargetsBecomePlaceholdersNamedInTheirCueSheet)
{
    // An imported cue sheet stands alone until it is placed.
    OwnedTree imported{AddNode<KfOoCueSheet>(nullptr, "Sheet")};
    auto* sheet = static_cast<KfOoCueSheet*>(imported.get());
    auto* target = AddNode<KfOoCueSynthCue>(AddNode<KfOoCueFolder>(sheet, "Folder"), "Target");
    auto* cue = AddNode<KfOoCueSynthCue>(sheet, "Cue");
    auto* link = AddNode<KfOoCueSynthLink>(AddNode<KfOoCueSynthTrack>(cue, "Track"), "Link");
    auto* actionTrack = AddNode<KfOoCueSynthActionTrack>(cue, "Actions");

    EXPECT_EQ(MakeCueSheetRelativeLinkPath(target, sheet), "/Sheet/Folder/Target");
    OwnedTree other{AddNode<KfOoCueSheet>(nullptr, "Other")};
    EXPECT_EQ(MakeCueSheetRelativeLinkPath(target, other.get()), "/Other/Sheet/Folder/Target");

    link->SetLinkCueSynth(target);
    ReplaceLinkTargetWithPathObject(link);
    KfOoCueSynthCue* placeholder = link->GetLinkCueSynth();
    ASSERT_NE(placeholder, target);
    EXPECT_EQ(placeholder->GetParent(), nullptr);
    EXPECT_EQ(placeholder->GetName(), "/Sheet/Folder/Target");
    // A placeholder has no cue sheet: it is not replaced again.
    ReplaceLinkTargetWithPathObject(link);
    EXPECT_EQ(link->GetLinkCueSynth(), placeholder);
    link->SetLinkCueSynth(nullptr);
    delete placeholder;

    actionTrack->SetTargetObject(target);
    ReplaceLinkTargetWithPathObject(actionTrack);
    KfOoBase* actionPlaceholder = actionTrack->GetTargetObject();
    ASSERT_NE(actionPlaceholder, target);
    EXPECT_EQ(typeid(*actionPlaceholder), typeid(KfOoBase));
    EXPECT_EQ(actionPlaceholder->GetName(), "/Sheet/Folder/Target");
    actionTrack->SetTargetObject(nullptr);
    delete actionPlaceholder;

    // A target in a cue sheet that is itself a stored path stays.
    sheet->SetName("/Elsewhere");
    link->SetLinkCueSynth(target);
    ReplaceLinkTargetWithPathObject(link);
    EXPECT_EQ(link->GetLinkCueSynth(), target);
    ReplaceLinkTargetWithPathObject(cue);
}

} // namespace
