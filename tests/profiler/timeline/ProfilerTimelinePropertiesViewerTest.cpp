#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/timeline/ProfilerTimelinePropertiesViewer.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerViewManager.h"
#include "tests/profiler/window/WindowRecords.h"
#include "tests/support/NumberedName.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

using Settings = ProfilerTimelineSettingDialog;

struct ViewerSelections : ProfilerViewEventInterface {
    std::vector<std::uint64_t> logIds;
    void LogSelected(ProfilerViewEventInterface*, std::uint64_t logId) override { logIds.push_back(logId); }
};

class PropertiesViewerTest : public ::testing::Test {
protected:
    PropertiesViewerTest()
    {
        // Ids 1 to 9 are "n1" to "n9".
        for (int i = 1; i <= 9; ++i)
            pool.Intern(QivTest::Numbered("n", i));
        hub.AddListener(&listener);
        viewer.show();
    }
    ~PropertiesViewerTest() override { hub.RemoveListener(&listener); }

    static TimelineLogItem Item(std::uint8_t type, std::uint64_t logId)
    {
        TimelineLogItem item;
        item.object = QivProfilerTest::MakeCommand<Objects::CommandBaseObject>(86, logId, 0);
        item.itemType = type;
        return item;
    }
    static TimelineLogItem Playback(std::uint64_t logId, TextId cue, TextId sheet, std::uint64_t playbackId)
    {
        TimelineLogItem item = Item(kLogItemCue, logId);
        item.name = cue;
        item.cueNameId = cue;
        item.cueSheetNameId = sheet;
        item.playbackId = playbackId;
        return item;
    }
    static TimelineLogItem Voice(std::uint64_t logId, TextId name, std::uint64_t playbackId)
    {
        TimelineLogItem item = Item(kLogItemVoice, logId);
        item.name = name;
        item.playbackId = playbackId;
        return item;
    }
    void Set(std::vector<TimelineLogItem> items, int cueOrder = 0, int sheetOrder = 0)
    {
        viewer.SetData(Settings::CueListOrder(cueOrder), Settings::CueSheetOrder(sheetOrder), std::move(items));
    }
    static QStringList TopTexts(QTreeWidget* tree, int column = 0)
    {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(column);
        return texts;
    }

    ProfilerViewManager hub{nullptr};
    StringPool pool;
    ViewerSelections listener;
    ProfilerTimelinePropertiesViewer viewer{&hub, &pool};
};

TEST_F(PropertiesViewerTest, TreesOfPlayersPlaybacksWithTheirVoicesAndCueSheets)
{
    TimelineLogItem player = Item(kLogItemPlayer, 1);
    player.name = 1;
    player.playerHandle = 0x1a2b;
    TimelineLogItem sheet = Item(kLogItemCueSheet, 2);
    sheet.cueSheetNameId = 4;
    sheet.value.Set(std::int32_t(2048));
    Set({player, sheet, Playback(10, 2, 4, 0xab), Voice(11, 7, 0xab), Voice(12, 8, 0xab), Playback(20, 3, 4, 0xcd),
         Item(kLogItemError, 30)});

    EXPECT_EQ(TopTexts(viewer.PlayerTree()), QStringList{"n1"});
    EXPECT_EQ(TopTexts(viewer.PlayerTree(), 1), QStringList{"1a2b"});
    EXPECT_EQ(TopTexts(viewer.CueSheetTree()), QStringList{"n4"});
    EXPECT_EQ(TopTexts(viewer.CueSheetTree(), 1), QStringList{"2.0KB"});

    QTreeWidget* cues = viewer.CueTree();
    ASSERT_EQ(TopTexts(cues), (QStringList{"n2", "n3"}));
    EXPECT_EQ(cues->topLevelItem(0)->text(1), "n4");
    QTreeWidgetItem* withVoices = cues->topLevelItem(0);
    ASSERT_EQ(withVoices->childCount(), 1) << "one playback-id row for both voices";
    EXPECT_TRUE(withVoices->isExpanded());
    QTreeWidgetItem* id = withVoices->child(0);
    EXPECT_EQ(id->text(0), "ExPlaybackID : 0xab");
    EXPECT_TRUE(id->isExpanded());
    ASSERT_EQ(id->childCount(), 2);
    EXPECT_EQ(id->child(0)->text(0), "n7");
    EXPECT_EQ(id->child(1)->text(0), "n8");
    EXPECT_EQ(cues->topLevelItem(1)->childCount(), 0) << "a playback without voices";
    EXPECT_FALSE(cues->topLevelItem(1)->isExpanded());

    // Rows select their records everywhere: a voice its own, the id row its playback's.
    cues->setCurrentItem(id->child(1));
    cues->setCurrentItem(id);
    viewer.PlayerTree()->setCurrentItem(viewer.PlayerTree()->topLevelItem(0));
    EXPECT_EQ(listener.logIds, (std::vector<std::uint64_t>{12, 10, 1}));

    Set({});
    EXPECT_EQ(cues->topLevelItemCount(), 0);
    EXPECT_EQ(viewer.PlayerTree()->topLevelItemCount(), 0);
    EXPECT_EQ(viewer.CueSheetTree()->topLevelItemCount(), 0);
}

TEST_F(PropertiesViewerTest, ListOrdersFollowThePoolIds)
{
    const std::vector<TimelineLogItem> playbacks{Playback(1, 5, 6, 1), Playback(2, 2, 9, 2), Playback(3, 9, 3, 3)};
    const struct {
        int order;
        QStringList cues;
    } cases[] = {
        {0, {"n5", "n2", "n9"}}, {1, {"n9", "n5", "n2"}}, {2, {"n2", "n5", "n9"}},
        {3, {"n2", "n5", "n9"}}, {4, {"n9", "n5", "n2"}}, {9, {"n5", "n2", "n9"}},
    };
    for (const auto& c : cases) {
        Set(playbacks, c.order);
        EXPECT_EQ(TopTexts(viewer.CueTree()), c.cues) << c.order;
    }
    std::vector<TimelineLogItem> sheets;
    for (TextId name : {4, 8, 6}) {
        sheets.push_back(Item(kLogItemCueSheet, name));
        sheets.back().cueSheetNameId = name;
    }
    Set(sheets, 0, 1);
    EXPECT_EQ(TopTexts(viewer.CueSheetTree()), (QStringList{"n8", "n6", "n4"}));
    Set(sheets, 0, 2);
    EXPECT_EQ(TopTexts(viewer.CueSheetTree()), (QStringList{"n4", "n6", "n8"}));
}

TEST_F(PropertiesViewerTest, DataSentWhileHiddenIsShownLater)
{
    viewer.hide();
    viewer.PlayerTree()->clear();
    TimelineLogItem player = Item(kLogItemPlayer, 1);
    player.name = 1;
    Set({player});
    EXPECT_EQ(viewer.PlayerTree()->topLevelItemCount(), 0);
    viewer.show();
    EXPECT_EQ(TopTexts(viewer.PlayerTree()), QStringList{"n1"});
}

} // namespace
} // namespace Qivx::Zel2::Profiler
