#include "views/KfComboBoxUtility.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>

#include "tests/editing/EditingTestTree.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;

TEST(KfComboBoxUtilityTest, PopupIsWidenedToTheWidestItem)
{
    QComboBox box;
    Utils::FitComboBoxPopupWidth(&box);
    EXPECT_EQ(box.view()->minimumWidth(), 60);

    const QString widest = QStringLiteral("A rather long cue sheet name / with its folder path");
    box.addItem(QStringLiteral("Short"));
    box.addItem(widest);
    box.addItem(QStringLiteral("Middle length"));
    Utils::FitComboBoxPopupWidth(&box);
    const int text = QFontMetrics(box.font()).boundingRect(widest).width();
    EXPECT_EQ(box.view()->minimumWidth(), text + 60);
    EXPECT_GT(box.view()->minimumWidth(), QFontMetrics(box.font()).boundingRect("Middle length").width() + 60);
}

TEST(KfComboBoxUtilityTest, SelectsTheRowOfTheObjectsPath)
{
    QivTest::CueSheetTree tree;
    auto* other = tree.tree.Add<KfOoCueSynthCue>(tree.sheet, "Other");
    auto* missing = tree.tree.Add<KfOoCueSynthCue>(tree.sheet, "Missing");
    QComboBox box;
    box.addItem(QStringLiteral("None"));
    box.addItem(QStringLiteral("Cue"), QString::fromStdString(tree.cue->GetPath()));
    box.addItem(QStringLiteral("Other"), QString::fromStdString(other->GetPath()));

    Utils::SelectComboBoxItemByPath(&box, other);
    EXPECT_EQ(box.currentIndex(), 2);
    // Not listed: the selection stays.
    Utils::SelectComboBoxItemByPath(&box, missing);
    EXPECT_EQ(box.currentIndex(), 2);
    Utils::SelectComboBoxItemByPath(&box, tree.cue);
    EXPECT_EQ(box.currentIndex(), 1);
    Utils::SelectComboBoxItemByPath(&box, nullptr);
    EXPECT_EQ(box.currentIndex(), 0);
}

} // namespace
