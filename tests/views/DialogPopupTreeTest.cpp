#include "views/DialogPopupTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include "tests/views/DialogShotRunner.h"

namespace {

using Qivx::Zel2::QivKestoForge::KfView::DialogPopupTree;

// Cue_01, cue_02 and Folder with its child Cue_03.
class DialogPopupTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.appendRow(new QStandardItem("Cue_01"));
        model.appendRow(new QStandardItem("cue_02"));
        auto* folder = new QStandardItem("Folder");
        folder->appendRow(new QStandardItem("Cue_03"));
        model.appendRow(folder);
    }

    QStringList Shown(DialogPopupTree& popup)
    {
        QStringList texts;
        const QAbstractItemModel* view = popup.TreeView()->model();
        for (int row = 0; row < view->rowCount(); ++row) {
            const QModelIndex index = view->index(row, 0);
            texts << index.data().toString();
            for (int child = 0; child < view->rowCount(index); ++child)
                texts << "  " + view->index(child, 0, index).data().toString();
        }
        return texts;
    }

    QStandardItemModel model;
};

TEST_F(DialogPopupTreeTest, FiltersWithLetterCaseAndAFailingParentHidesItsChildren)
{
    DialogPopupTree popup(&model, nullptr);
    popup.FilterLine()->setText("Cue");
    // Folder lacks "Cue", so its matching child goes with it.
    EXPECT_EQ(Shown(popup), QStringList{"Cue_01"});
    popup.FilterLine()->setText("cue");
    EXPECT_EQ(Shown(popup), QStringList{"cue_02"});
    popup.FilterLine()->clear();
    EXPECT_EQ(Shown(popup), (QStringList{"Cue_01", "cue_02", "Folder", "  Cue_03"}));
}

TEST_F(DialogPopupTreeTest, ReturnWithoutACurrentItemPicksAnInvalidIndexOnce)
{
    DialogPopupTree popup(&model, nullptr);
    popup.show();
    QSignalSpy picks(&popup, &DialogPopupTree::selectedItem);
    // The tree makes its first row current when it takes the focus.
    popup.TreeView()->setCurrentIndex(QModelIndex());
    QTest::keyClick(popup.FilterLine(), Qt::Key_Return);
    ASSERT_EQ(picks.count(), 1);
    EXPECT_FALSE(picks.front().front().value<QModelIndex>().isValid());

    // In the tree, the current item is picked once, by the tree itself.
    picks.clear();
    popup.TreeView()->setFocus();
    popup.TreeView()->setCurrentIndex(popup.TreeView()->model()->index(1, 0));
    QTest::keyClick(popup.TreeView(), Qt::Key_Return);
    ASSERT_EQ(picks.count(), 1);
    EXPECT_EQ(picks.front().front().value<QModelIndex>().data().toString(), "cue_02");
}

TEST_F(DialogPopupTreeTest, SelectRowCountsTheRowsTheFilterLeaves)
{
    DialogPopupTree popup(&model, nullptr);
    QItemSelectionModel* selection = popup.TreeView()->selectionModel();
    popup.selectRow(1);
    ASSERT_EQ(selection->selectedRows().size(), 1);
    EXPECT_EQ(selection->selectedRows().front().data().toString(), "cue_02");
    popup.selectRow(-1);
    EXPECT_EQ(selection->selectedRows().front().data().toString(), "cue_02");

    popup.FilterLine()->setText("_0");
    popup.selectRow(1);
    ASSERT_EQ(selection->selectedRows().size(), 1);
    EXPECT_EQ(selection->selectedRows().front().data().toString(), "cue_02");
    popup.FilterLine()->setText("Cue");
    popup.selectRow(1);
    EXPECT_TRUE(selection->selectedRows().isEmpty());
}

TEST_F(DialogPopupTreeTest, APressOutsideHidesItAndTheTitleDragsIt)
{
    DialogPopupTree popup(&model, nullptr);
    popup.move(100, 100);
    popup.show();
    ASSERT_TRUE(popup.isVisible());
    // A press on the tree keeps it; a right press on the title starts no drag.
    QTest::mousePress(popup.TreeView()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(popup.isVisible());
    const QPoint start = popup.pos();
    QTest::mousePress(&popup, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QMouseEvent rightMove(QEvent::MouseMove, QPoint(30, 30), popup.mapToGlobal(QPoint(30, 30)), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&popup, &rightMove);
    EXPECT_EQ(popup.pos(), start);
    QTest::mouseRelease(&popup, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));

    QTest::mousePress(&popup, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPoint(35, 25), popup.mapToGlobal(QPoint(35, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&popup, &move);
    EXPECT_EQ(popup.pos(), start + QPoint(30, 20));
    QTest::mouseRelease(&popup, Qt::LeftButton, Qt::NoModifier, QPoint(35, 25));

    QTest::mousePress(&popup, Qt::LeftButton, Qt::NoModifier, QPoint(-10, -10));
    EXPECT_FALSE(popup.isVisible());
}

TEST_F(DialogPopupTreeTest, ShowingKeepsItOnThePrimaryScreen)
{
    DialogPopupTree popup(&model, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    popup.move(screen.width() - 10, 50);
    popup.show();
    EXPECT_EQ(popup.x(), screen.width() - popup.sizeHint().width());
    EXPECT_NEAR(popup.y(), 50, 2);
    EXPECT_TRUE(popup.TreeView()->hasFocus());
}

TEST(DialogPopupTreeDefaultsTest, WithoutAModelItIsEmptyAndBuiltAsItsForm)
{
    DialogPopupTree popup(nullptr, nullptr);
    EXPECT_EQ(popup.TreeView()->model()->rowCount(), 0);
    popup.FilterLine()->setText("x");
    EXPECT_EQ(popup.TreeView()->model()->rowCount(), 0);
    EXPECT_EQ(popup.objectName(), "DialogPopupTree");
    EXPECT_EQ(popup.size(), QSize(235, 372));
    EXPECT_TRUE(popup.windowFlags() & Qt::Popup);
    EXPECT_EQ(popup.TitleLabel()->objectName(), "dialogType_label");
    EXPECT_EQ(popup.TitleLabel()->styleSheet(), "background-color: #393939; padding 2px;");
    EXPECT_TRUE(popup.FilterLine()->isClearButtonEnabled());
    EXPECT_FALSE(popup.TreeView()->rootIsDecorated());
    EXPECT_EQ(popup.TreeView()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(popup.inputMethodQuery(Qt::ImEnabled).toBool(), true);
}

TEST(DialogPopupTreeShotTest, TypingTheFilterShowsTheMatchingRows)
{
    const QJsonObject script = QivTest::Script(R"({"dialogs": {"DialogPopupTree": {"steps": [
        {"type": "preset_searchbox", "text": "Cue"},
        {"key": "Return", "object": "preset_searchbox"}]}}})");
    const QivTest::DialogShot shot = QivTest::RunDialogShot("DialogPopupTree", script);
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    const QJsonObject tree = shot.Tree("DialogPopupTree");
    const QJsonArray rows = QivTest::FindNode(tree, "treeView").value("items").toArray();
    ASSERT_EQ(rows.size(), 1) << shot.Describe();
    EXPECT_EQ(rows.at(0).toObject().value("text").toString(), "Cue_01");
    EXPECT_EQ(QivTest::FindNode(tree, "filter_label").value("text").toString(), "Filter");
    // Return in the filter line picks the tree's current item, the first row.
    EXPECT_EQ(shot.Output("picks").toArray(), QJsonArray{"Cue_01"});
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("DialogPopupTree")), 4);
}

} // namespace
