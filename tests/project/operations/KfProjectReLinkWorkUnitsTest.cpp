#include <gtest/gtest.h>

#include "framework/objects/Selka2Object.h"

#include "tests/project/operations/ReLinkPassTest.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using QivTest::FileValue;
using QivTest::MakePlaceholder;
using Lines = std::vector<std::string>;

// Work unit A links to the cue sheet and cue of work unit B: an external
// synth link, an action track and a stop action.
class ReLinkBetweenWorkUnitsTest : public QivTest::ReLinkPassTest {
protected:
    ReLinkBetweenWorkUnitsTest()
    {
        a = tree.AddWorkUnit("A");
        b = tree.AddWorkUnit("B");
        sheetB = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(b), "SheetB");
        cueB = tree.Add<KfOoCueSynthCue>(sheetB, "CueB");
        auto* cueA = tree.Add<KfOoCueSynthCue>(
            tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(a), "SheetA"), "CueA");
        link = tree.Add<KfOoCueSynthExternalSynthLink>(cueA, "Link");
        track = tree.Add<KfOoCueSynthActionTrack>(cueA, "Track");
        inner = tree.Add<KfOoCueSynthActionTrack>(cueB, "Inner");
        inner->SetTargetObject(cueB);
    }

    // Takes the object out of the tree, as a load takes out an entry.
    static Qivx::Selka::Selka2Object* TakeOut(Qivx::Selka::Selka2Object* object)
    {
        Qivx::Selka::Detach(object);
        object->SetParent(nullptr);
        object->SetNextSibling(nullptr);
        return object;
    }

    void StorePaths()
    {
        link->SetLinkCueSheet(MakePlaceholder<KfOoCueSheet>(sheetB->GetPath()));
        track->SetTargetObject(MakePlaceholder<KfOoBase>("/P/WorkUnits/B/CueSheetFolder/SheetB/CueB"));
    }

    KfOoWorkUnit* a = nullptr;
    KfOoWorkUnit* b = nullptr;
    KfOoCueSheet* sheetB = nullptr;
    KfOoCueSynthCue* cueB = nullptr;
    KfOoCueSynthExternalSynthLink* link = nullptr;
    KfOoCueSynthActionTrack* track = nullptr;
    KfOoCueSynthActionTrack* inner = nullptr;
};

TEST_F(ReLinkBetweenWorkUnitsTest, StoredPathsResolveAcrossWorkUnitsAndAMissingOneWaitsSilently)
{
    StorePaths();
    auto* lost = MakePlaceholder<KfOoCueSheet>("/P/WorkUnits/C/CueSheetFolder/Gone");
    auto* other = tree.Add<KfOoCueSynthExternalSynthLink>(link->GetParent(), "Other");
    other->SetLinkCueSheet(lost);

    EXPECT_TRUE(relink.RelinkWorkUnitsWithObjectReferenceDifferentWorkUnit(false));
    EXPECT_EQ(link->GetLinkCueSheet(), sheetB);
    EXPECT_EQ(track->GetTargetObject(), cueB);
    EXPECT_EQ(other->GetLinkCueSheet(), lost);
    EXPECT_TRUE(relink.IsIdle());
    EXPECT_TRUE(tree.Context().Lines().empty());

    // With reporting, the one left is named with the link's local path.
    EXPECT_FALSE(relink.RelinkWorkUnitsWithObjectReferenceDifferentWorkUnit(true));
    ASSERT_EQ(tree.Errors().size(), 1u);
    EXPECT_EQ(tree.Errors()[0].rfind("[ReLink] Not found Refferd CueSheet \"/P/WorkUnits/C/CueSheetFolder/Gone\" from ",
                                     0),
              0u);
}

TEST_F(ReLinkBetweenWorkUnitsTest, ExcludingBTurnsLinksIntoItBackIntoPathsAndLeavesBAsItWas)
{
    StorePaths();
    ASSERT_TRUE(relink.RelinkWorkUnitsWithObjectReferenceDifferentWorkUnit(false));
    const std::string sheetPath = sheetB->GetPath();

    EXPECT_TRUE(relink.UnlinkObjectReferenceOfDifferentWorkUnit(b));
    EXPECT_EQ(FileValue(link, "LinkCueSheet"), sheetPath);
    EXPECT_EQ(FileValue(track, "TargetObject"), cueB->GetPath());
    // A reference inside B into B stays an object; B's objects are unchanged.
    EXPECT_EQ(inner->GetTargetObject(), cueB);
    EXPECT_EQ(sheetB->GetPath(), sheetPath);
    // Loading B again resolves them.
    EXPECT_TRUE(relink.RelinkWorkUnitsWithObjectReferenceDifferentWorkUnit(false));
    EXPECT_EQ(link->GetLinkCueSheet(), sheetB);
}

TEST_F(ReLinkBetweenWorkUnitsTest, BookmarksIntoTheObjectBecomePathsOthersStay)
{
    auto* marks = tree.Add<KfOoBookMarkFolder>(tree.Root(), "BookMarks");
    auto* intoB = tree.Add<KfOoBookMark>(marks, "IntoB");
    intoB->SetBookMarkObject(cueB);
    auto* intoA = tree.Add<KfOoBookMark>(marks, "IntoA");
    intoA->SetBookMarkObject(a);

    EXPECT_TRUE(relink.UnlinkBookMarksInto(b));
    EXPECT_EQ(FileValue(intoB, "BookMarkObject"), cueB->GetPath());
    EXPECT_EQ(intoA->GetBookMarkObject(), a);
}

TEST_F(ReLinkBetweenWorkUnitsTest, AnIdentitySharedWithAnotherWorkUnitIsRenewedWithOneLine)
{
    auto* sheetA = dynamic_cast<KfOoCueSheet*>(link->GetParent()->GetParent());
    auto* twin = tree.Add<KfOoCueSheet>(QivTest::ProjectTreeBuilder::CueSheetFolderOf(a), "Twin");
    twin->SetOoUniqId(sheetA->GetOoUniqId());
    sheetB->SetOoUniqId(sheetA->GetOoUniqId());
    const qiv_uuid shared = sheetA->GetOoUniqId();

    // Loading B: its sheet clashes with A's; A's two equal ones are not compared.
    EXPECT_TRUE(relink.ChangeDuplicateCueSheetUniqId(b));
    EXPECT_NE(sheetB->GetOoUniqId(), shared);
    EXPECT_EQ(sheetA->GetOoUniqId(), shared);
    EXPECT_EQ(twin->GetOoUniqId(), shared);
    EXPECT_EQ(relink.GetPendingLogs(),
              (std::vector<KfProjectReLink::LogEntry>{
                  {"[ReLink] Change CueSheet UniqID \"" + sheetB->GetPath() + "\"", KfLogInfo}}));
}

// A load places B where its entry stood: the one walk before drops what
// held the entry and notes A's links still stored as paths; after it, links
// both ways resolve and B's clashing identity is renewed once, as the
// separate passes do.
TEST_F(ReLinkBetweenWorkUnitsTest, TheLoadsOneWalkLinksBothWaysAndRenewsAClashingIdentity)
{
    StorePaths();
    auto* sheetA = dynamic_cast<KfOoCueSheet*>(link->GetParent()->GetParent());
    sheetB->SetOoUniqId(sheetA->GetOoUniqId());
    const qiv_uuid shared = sheetA->GetOoUniqId();
    auto* back = tree.Add<KfOoCueSynthActionTrack>(cueB, "Back");
    back->SetTargetObject(MakePlaceholder<KfOoBase>(link->GetParent()->GetPath()));
    Qivx::Selka::Selka2Object* folder = b->GetParent();
    TakeOut(b);
    auto* entry = tree.Add<KfOoWorkUnitFile>(folder, "B");
    auto* marks = tree.Add<KfOoBookMarkFolder>(tree.Root(), "BookMarks");
    auto* mark = tree.Add<KfOoBookMark>(marks, "Entry");
    mark->SetBookMarkObject(entry);

    KfProjectReLink::LoadedWorkUnitScan scan;
    relink.DropReferencesAndScanWorkUnits(entry, scan);
    EXPECT_EQ(mark->GetBookMarkObject(), nullptr);
    ASSERT_EQ(scan.workUnits, std::vector<KfOoWorkUnit*>{a});
    EXPECT_EQ(scan.cueSheets[0], std::vector<KfOoCueSheet*>{sheetA});
    EXPECT_EQ(scan.references[0].links, std::vector<KfOoCueSynthExternalSynthLink*>{link});
    Qivx::Selka::InsertBefore(entry, b);
    Qivx::Selka::DeleteTree(TakeOut(entry));

    relink.LinkLoadedWorkUnit(b, nullptr, scan);
    EXPECT_EQ(link->GetLinkCueSheet(), sheetB);
    EXPECT_EQ(track->GetTargetObject(), cueB);
    EXPECT_EQ(back->GetTargetObject(), link->GetParent());
    EXPECT_EQ(sheetA->GetOoUniqId(), shared);
    EXPECT_NE(sheetB->GetOoUniqId(), shared);
    EXPECT_EQ(relink.GetPendingLogs(),
              (std::vector<KfProjectReLink::LogEntry>{
                  {"[ReLink] Change CueSheet UniqID \"" + sheetB->GetPath() + "\"", KfLogInfo}}));
}

// The next load of the series walks neither A nor B: what of theirs held the
// entry of C was noted as each came in; the bookmark outside the work units
// is walked again.
TEST_F(ReLinkBetweenWorkUnitsTest, ASeriesOfLoadsDropsReferencesToALaterEntryWithoutWalkingTheUnitsAgain)
{
    Qivx::Selka::Selka2Object* folder = b->GetParent();
    TakeOut(b);
    auto* entryB = tree.Add<KfOoWorkUnitFile>(folder, "B");
    auto* entryC = tree.Add<KfOoWorkUnitFile>(folder, "C");
    track->SetTargetObject(entryC);
    auto* fromB = tree.Add<KfOoCueSynthActionTrack>(cueB, "FromB");
    fromB->SetTargetObject(entryC);
    auto* marks = tree.Add<KfOoBookMarkFolder>(tree.Root(), "BookMarks");
    auto* mark = tree.Add<KfOoBookMark>(marks, "Entry");

    KfProjectReLink::LoadedWorkUnitScan scan;
    relink.DropReferencesAndScanWorkUnits(entryB, scan);
    ASSERT_EQ(scan.workUnits, std::vector<KfOoWorkUnit*>{a});
    Qivx::Selka::InsertBefore(entryB, b);
    Qivx::Selka::DeleteTree(TakeOut(entryB));
    relink.LinkLoadedWorkUnit(b, nullptr, scan);
    EXPECT_EQ(scan.workUnits, (std::vector<KfOoWorkUnit*>{a, b}));
    EXPECT_EQ(scan.cueSheets[1], std::vector<KfOoCueSheet*>{sheetB});

    // Set after B came in, outside every work unit.
    mark->SetBookMarkObject(entryC);
    relink.DropReferencesAndScanWorkUnits(entryC, scan);
    EXPECT_EQ(track->GetTargetObject(), nullptr);
    EXPECT_EQ(fromB->GetTargetObject(), nullptr);
    EXPECT_EQ(mark->GetBookMarkObject(), nullptr);
    EXPECT_EQ(inner->GetTargetObject(), cueB);
}

} // namespace
