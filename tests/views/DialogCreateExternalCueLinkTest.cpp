// The cue sheet an external cue link is made for is the one picked in the
// list, even where a sibling of another class has its name (and so its path).
#include <QComboBox>

#include <gtest/gtest.h>

#include "project/KfModelIncludes.h"
#include "tests/project/ProjectTreeBuilder.h"
#include "views/DialogCreateExternalCueLink.h"

namespace {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
namespace KfView = Qivx::Zel2::QivKestoForge::KfView;

TEST(DialogCreateExternalCueLinkTest, ThePickedCueSheetIsTheOneListedNotTheFirstOfItsPath)
{
    QivTest::ProjectTreeBuilder tree;
    auto* project = tree.Add<KfCore::KfOoProjectV2>(tree.Root(), "Project");
    KfCore::KfOoCueSheetFolder* sheets = QivTest::ProjectTreeBuilder::CueSheetFolderOf(tree.AddWorkUnit("Unit"));
    tree.Add<KfCore::KfOoCueSheetSubFolder>(sheets, "Sounds");
    auto* sheet = tree.Add<KfCore::KfOoCueSheet>(sheets, "Sounds");
    tree.Add<KfCore::KfOoCueSynthCue>(sheet, "LinkCue")->SetCueID(0);

    KfView::DialogCreateExternalCueLink dialog(project, false, nullptr);
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("comboBoxLinkCueSheet"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2); // "None" and the sheet
    list->setCurrentIndex(1);
    EXPECT_EQ(dialog.GetLinkCueSheet(), sheet);
    list->setCurrentIndex(0);
    EXPECT_EQ(dialog.GetLinkCueSheet(), nullptr);
}

} // namespace
