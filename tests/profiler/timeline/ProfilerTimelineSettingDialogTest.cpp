#include "profiler/timeline/ProfilerTimelineSettingDialog.h"
#include "profiler/window/ProfilerSettings.h"
#include "views/widgets/IgnoreWheelWidgets.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QVariant>

#include <gtest/gtest.h>

namespace Qivx::Zel2::Profiler {
namespace {

using Dialog = ProfilerTimelineSettingDialog;

class TimelineSettingDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Store([](QSettings&) {}); }
    // Writes group "timeline" of the panes' store afresh.
    template <typename Write>
    static void Store(Write write)
    {
        auto store = OpenProfilerSettings();
        store->remove("timeline");
        store->beginGroup("timeline");
        write(*store);
        store->endGroup();
        store->sync();
    }
    static QVariant Stored(const QString& key) { return OpenProfilerSettings()->value("timeline/" + key); }
};

TEST_F(TimelineSettingDialogTest, AnEmptyOrJunkStoreGivesTheDefaults)
{
    const auto expectDefaults = [](const char* label) {
        Dialog dialog;
        const Dialog::TimelineSettings& s = dialog.GetSettings();
        EXPECT_EQ(s.trackType, Dialog::kCueTracks) << label;
        EXPECT_FALSE(s.moveUpdatedTrack) << label;
        EXPECT_TRUE(s.tavenControlColors.empty()) << label;
        EXPECT_EQ(s.cueListOrder, Dialog::SameAsTimeline) << label;
        EXPECT_EQ(s.cueSheetOrder, Dialog::NotSpecified) << label;
        EXPECT_EQ(dialog.TavenTable()->rowCount(), 0) << label;
    };
    expectDefaults("empty");
    Store([](QSettings& s) {
        s.setValue("trackType", "cue please");
        s.setValue("moveUpdatedTrack", "sometimes");
        s.setValue("tavenControlColor-Pitch", 42);
        s.setValue("tavenControlColor-Speed", QVariantList{QColor(Qt::red)});
        s.setValue("tavenControlColor-Gain", QVariantList{"not a colour", true});
        s.setValue("cueListOrder", 77);
        s.setValue("cuesheetListOrder", "x");
    });
    expectDefaults("junk");
    Store([](QSettings& s) { s.setValue("trackType", 7); });
    expectDefaults("an unknown track type");
}

TEST_F(TimelineSettingDialogTest, StoredSettingsAndTheSingleColourKey)
{
    Store([](QSettings& s) {
        s.setValue("trackType", 1);
        s.setValue("moveUpdatedTrack", true);
        s.setValue("tavenControlColor-Pitch", QColor(10, 20, 30));
        s.setValue("tavenControlColor-Speed", QVariantList{QColor(40, 50, 60), false});
        s.setValue("cueListOrder", 3);
        s.setValue("cuesheetListOrder", 2);
    });
    Dialog dialog;
    const Dialog::TimelineSettings& s = dialog.GetSettings();
    EXPECT_EQ(s.trackType, Dialog::kPlayerTracks);
    EXPECT_TRUE(s.moveUpdatedTrack);
    EXPECT_EQ(s.cueListOrder, Dialog::CueSheetNameAscending);
    EXPECT_EQ(s.cueSheetOrder, Dialog::NameDescending);
    EXPECT_TRUE(dialog.IsTavenControlEnabled("Pitch")) << "a single colour counts as enabled";
    EXPECT_EQ(dialog.GetTavenControlColor("Pitch"), QColor(10, 20, 30));
    EXPECT_TRUE(dialog.HasTavenControl("Speed"));
    EXPECT_FALSE(dialog.IsTavenControlEnabled("Speed"));

    // Listing a stored control keeps its colour and switch; listing it again adds nothing.
    dialog.AddTavenControl("Speed");
    dialog.AddTavenControl("Speed");
    ASSERT_EQ(dialog.TavenTable()->rowCount(), 1);
    EXPECT_EQ(dialog.TavenTable()->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(dialog.IsTavenControlEnabled("Speed")) << "the curve and its check box agree";
    EXPECT_EQ(dialog.RowColor(0), QColor(40, 50, 60));

    dialog.show();
    EXPECT_TRUE(dialog.PlayerTrackButton()->isChecked());
    EXPECT_TRUE(dialog.MoveUpdatedTracksBox()->isChecked());
    EXPECT_EQ(dialog.CueListOrderBox()->currentIndex(), 3);
    EXPECT_EQ(dialog.CueSheetListOrderBox()->currentIndex(), 2);
    dialog.close();
}

TEST_F(TimelineSettingDialogTest, NewControlsGetSeededRandomColoursAndAreDrawn)
{
    Dialog::SeedRandomColors(7);
    const QColor first = Dialog::RandomColor();
    const QColor second = Dialog::RandomColor();
    Dialog::SeedRandomColors(7);
    Dialog dialog;
    dialog.AddTavenControl("Pitch");
    EXPECT_EQ(dialog.RowColor(0), first) << "the seed repeats the colours";
    EXPECT_EQ(dialog.GetTavenControlColor("Pitch"), first);
    EXPECT_TRUE(dialog.IsTavenControlEnabled("Pitch"));
    EXPECT_EQ(dialog.TavenTable()->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog.TavenTable()->rowHeight(0), 30);
    // Unknown names: a fresh colour on every call, nothing stored.
    EXPECT_EQ(dialog.GetTavenControlColor("Other"), second);
    EXPECT_NE(dialog.GetTavenControlColor("Other"), second);
    EXPECT_FALSE(dialog.HasTavenControl("Other"));
    EXPECT_LT(first.hue(), 255);
}

TEST_F(TimelineSettingDialogTest, ApplyOkAndCancel)
{
    Dialog dialog;
    dialog.AddTavenControl("Pitch");
    dialog.SetColorChooser([](const QColor&, QWidget*) { return QColor(1, 2, 3); });
    int applied = 0, accepted = 0, rejected = 0;
    QObject::connect(&dialog, &Dialog::applied, [&] { ++applied; });
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });
    QObject::connect(&dialog, &QDialog::rejected, [&] { ++rejected; });
    dialog.show();

    dialog.PlayerTrackButton()->click();
    dialog.MoveUpdatedTracksBox()->click();
    dialog.CueListOrderBox()->setCurrentIndex(2);
    emit dialog.TavenTable()->cellDoubleClicked(0, 1);
    dialog.TavenTable()->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialog.GetSettings().trackType, Dialog::kCueTracks) << "only the working copy changed";
    dialog.ApplyButton()->click();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(dialog.GetSettings().trackType, Dialog::kPlayerTracks);
    EXPECT_TRUE(dialog.GetSettings().moveUpdatedTrack);
    EXPECT_EQ(dialog.GetSettings().cueListOrder, 2);
    EXPECT_EQ(dialog.GetTavenControlColor("Pitch"), QColor(1, 2, 3));
    EXPECT_FALSE(dialog.IsTavenControlEnabled("Pitch"));
    EXPECT_EQ(Stored("trackType").toInt(), 1);
    EXPECT_EQ(Stored("cuesheetListOrder").toInt(), 0);

    // Cancel after Apply keeps what was applied and shows it again.
    dialog.CueTrackButton()->click();
    dialog.TavenTable()->item(0, 0)->setCheckState(Qt::Checked);
    dialog.CancelButton()->click();
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(dialog.GetSettings().trackType, Dialog::kPlayerTracks);
    EXPECT_TRUE(dialog.PlayerTrackButton()->isChecked());
    EXPECT_EQ(dialog.TavenTable()->item(0, 0)->checkState(), Qt::Unchecked);

    // A control met while the dialog is open stays in effect through OK.
    dialog.hide();
    dialog.show();
    dialog.AddTavenControl("Speed");
    dialog.CueSheetListOrderBox()->setCurrentIndex(1);
    dialog.OkButton()->click();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(dialog.GetSettings().cueSheetOrder, 1);
    EXPECT_TRUE(dialog.IsTavenControlEnabled("Speed"));
    dialog.close();

    // What OK saved is what the next dialog loads.
    Dialog reloaded;
    EXPECT_EQ(reloaded.GetSettings().trackType, Dialog::kPlayerTracks);
    EXPECT_EQ(reloaded.GetSettings().cueSheetOrder, 1);
    EXPECT_EQ(reloaded.GetTavenControlColor("Pitch"), QColor(1, 2, 3));
    EXPECT_FALSE(reloaded.IsTavenControlEnabled("Pitch"));
    EXPECT_TRUE(reloaded.IsTavenControlEnabled("Speed"));
}

} // namespace
} // namespace Qivx::Zel2::Profiler
