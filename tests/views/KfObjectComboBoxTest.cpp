#include "views/KfObjectComboBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "project/KfModelIncludes.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/views/DialogShotRunner.h"
#include "views/DialogPopupTree.h"
#include "views/KfObjectIconCache.h"
#include "views/KfViewsStartup.h"
#include "views/widgets/PushButtonWithArrow.h"

namespace {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
namespace KfView = Qivx::Zel2::QivKestoForge::KfView;
using KfCore::KfOoBase;
using KfView::KfObjectComboBox;

// Three TAVEN controls; each test records the combo box's signals in order.
class KfObjectComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KfView::InitializeViews();
        for (const char* name : {"Volume", "Pitch", "Filter"}) {
            auto* control = new KfCore::KfOoTavenControl();
            control->SetName(name);
            controls.emplace_back(control);
            objects.push_back(control);
        }
        QObject::connect(&combo, &KfObjectComboBox::changeSelectedObject, [this](KfOoBase* object) {
            events.push_back("changeSelectedObject " + (object ? object->GetName() : std::string("null")));
        });
        QObject::connect(&combo, &KfObjectComboBox::currentIndexChanged,
                         [this](int row) { events.push_back("currentIndexChanged " + std::to_string(row)); });
    }

    // Picks the row of the pop-up's tree as a click would.
    void Pick(int row)
    {
        QTreeView* tree = combo.Popup()->TreeView();
        emit tree->clicked(tree->model()->index(row, 0));
    }

    std::vector<std::unique_ptr<KfCore::KfOoTavenControl>> controls;
    std::vector<KfOoBase*> objects;
    KfObjectComboBox combo;
    std::vector<std::string> events;
};

TEST_F(KfObjectComboBoxTest, ANewComboBoxShowsItsPlaceholderAndAnswersItsFirstObject)
{
    combo.SetObjects(objects);
    EXPECT_EQ(combo.Button()->text(), "Select an item");
    EXPECT_TRUE(combo.Button()->icon().isNull());
    EXPECT_EQ(combo.CurrentObject(), objects[0]);
    EXPECT_EQ(combo.CurrentIndex(), 0);
}

TEST_F(KfObjectComboBoxTest, SettingTheIndexShowsTheObjectAndEmitsNothing)
{
    combo.SetObjects(objects);
    combo.SetCurrentIndex(2);
    EXPECT_EQ(combo.Button()->text(), "Filter");
    EXPECT_EQ(combo.Button()->icon().cacheKey(), KfView::GetObjectIcon(objects[2]).cacheKey());
    EXPECT_EQ(combo.CurrentObject(), objects[2]);
    const QModelIndexList selected = combo.Popup()->TreeView()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 2);
    EXPECT_TRUE(events.empty());
    // A row outside the list changes nothing.
    combo.SetCurrentIndex(3);
    combo.SetCurrentIndex(-1);
    EXPECT_EQ(combo.CurrentObject(), objects[2]);
    EXPECT_EQ(combo.Button()->text(), "Filter");
}

TEST_F(KfObjectComboBoxTest, APickShowsTheObjectThenTellsItAndItsRow)
{
    combo.SetObjects(objects);
    combo.show();
    combo.Button()->click();
    ASSERT_TRUE(combo.Popup()->isVisible());
    Pick(1);
    EXPECT_EQ(events, (std::vector<std::string>{"changeSelectedObject Pitch", "currentIndexChanged 1"}));
    EXPECT_EQ(combo.Button()->text(), "Pitch");
    EXPECT_EQ(combo.CurrentObject(), objects[1]);
    EXPECT_FALSE(combo.Popup()->isVisible());
}

TEST_F(KfObjectComboBoxTest, ReturnWithoutACurrentItemTellsNullAndNothingElse)
{
    combo.SetObjects(objects);
    combo.show();
    combo.Button()->click();
    combo.Popup()->TreeView()->setCurrentIndex(QModelIndex());
    QTest::keyClick(combo.Popup()->FilterLine(), Qt::Key_Return);
    EXPECT_EQ(events, std::vector<std::string>{"changeSelectedObject null"});
    EXPECT_EQ(combo.Button()->text(), "Select an item");
    EXPECT_FALSE(combo.Popup()->isVisible());
}

TEST_F(KfObjectComboBoxTest, ATextFunctionFormatsTheButtonButNotTheList)
{
    combo.SetTextFunction([](KfOoBase* object) { return QString::fromStdString("7: " + object->GetName()); });
    combo.SetObjects(objects);
    combo.SetCurrentIndex(0);
    EXPECT_EQ(combo.Button()->text(), "7: Volume");
    const QAbstractItemModel* list = combo.Popup()->TreeView()->model();
    EXPECT_EQ(list->index(0, 0).data().toString(), "Volume");
    EXPECT_EQ(list->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(247, 247, 247, 255));
}

// With a filter typed in the pop-up, the current object is marked where the
// filter shows it, and nothing is marked where the filter hides it.
TEST_F(KfObjectComboBoxTest, AFilteredPopUpMarksTheCurrentObjectNotItsRow)
{
    combo.SetObjects(objects);
    combo.Popup()->FilterLine()->setText("i"); // Pitch and Filter
    struct Case {
        int row;
        QStringList marked;
    };
    for (const Case& c : std::vector<Case>{{2, {"Filter"}}, {1, {"Pitch"}}, {0, {}}}) {
        SCOPED_TRACE(c.row);
        combo.SetCurrentIndex(c.row);
        QStringList marked;
        for (const QModelIndex& index : combo.Popup()->TreeView()->selectionModel()->selectedRows())
            marked << index.data().toString();
        EXPECT_EQ(marked, c.marked);
    }
}

TEST_F(KfObjectComboBoxTest, ANewListKeepsTheButtonAndAShorterOneLosesTheCurrentObject)
{
    combo.SetObjects(objects);
    combo.SetCurrentIndex(2);
    combo.SetObjects({objects[0]});
    EXPECT_EQ(combo.Button()->text(), "Filter");
    EXPECT_EQ(combo.CurrentObject(), nullptr);
}

TEST_F(KfObjectComboBoxTest, TheListFollowsAWiderComboBox)
{
    combo.SetObjects(objects);
    combo.resize(600, 30);
    QResizeEvent resize(QSize(600, 30), QSize(100, 30));
    QApplication::sendEvent(&combo, &resize);
    EXPECT_EQ(combo.Popup()->baseSize().width(), std::max(600, combo.Popup()->width()));
}

TEST(KfObjectComboBoxShotTest, OverTheSampleProjectsCueSheets)
{
    QTemporaryDir folder;
    const std::string project = QivTest::CopySampleProject(folder);
    const QJsonObject script = QivTest::Script(R"({"dialogs": {"KfObjectComboBox": {"steps": [
        {"click": "pushButtonWithArrow"}, {"capture": "open"},
        {"select": "treeView", "index": 1}, {"key": "Return", "object": "treeView"}]}}})");
    const QivTest::DialogShot shot = QivTest::RunDialogShot("KfObjectComboBox", script, {}, project);
    ASSERT_EQ(shot.exitCode, 0) << shot.Describe();
    ASSERT_GE(shot.Output("objects").toInt(), 2) << shot.Describe();
    const QJsonArray emitted = shot.Output("signals").toArray();
    ASSERT_EQ(emitted.size(), 2) << shot.Describe();
    EXPECT_TRUE(emitted.at(0).toString().startsWith("changeSelectedObject:"));
    EXPECT_EQ(emitted.at(1).toString(), "currentIndexChanged:1");
    const QString picked = emitted.at(0).toString().section(':', 1);
    EXPECT_EQ(shot.Output("currentObject").toString(), picked);
    EXPECT_EQ(QivTest::FindNode(shot.Tree("KfObjectComboBox"), "pushButtonWithArrow").value("text").toString(),
              picked);
    // While open, the pop-up listed every cue sheet.
    const QJsonObject open = QivTest::FindNode(shot.Tree("KfObjectComboBox-open"), "treeView");
    EXPECT_EQ(open.value("items").toArray().size(), shot.Output("objects").toInt());
    EXPECT_GT(QivTest::DistinctColours(shot.Screenshot("KfObjectComboBox")), 4);
}

} // namespace
