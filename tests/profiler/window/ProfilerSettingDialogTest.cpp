#include "profiler/window/ProfilerSettingDialog.h"

#include "tests/profiler/window/WidgetShot.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace Qivx::Zel2::Profiler {
namespace {

class RecordSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        Reopen();
    }
    // A store read back from its file, as at the next start.
    void Reopen()
    {
        settings_.reset();
        settings_ = std::make_unique<QSettings>(folder_.filePath(QStringLiteral("ProfilerViewer_v101.ini")),
                                                QSettings::IniFormat);
    }
    QCheckBox* Box(ProfilerSettingDialog& dialog, const char* name)
    {
        return dialog.findChild<QCheckBox*>(QString::fromLatin1(name));
    }

    QTemporaryDir folder_;
    std::unique_ptr<QSettings> settings_;
};

TEST_F(RecordSettings, StoredOptionsGiveTheRecordFlags)
{
    struct Case {
        std::optional<const char*> record3D;
        std::optional<const char*> voiceVolume;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0xFFFFF7FF},
        {"true", "true", 0xFFFFFFFF},
        {"false", "false", 0xFFFFF5FF},
        // Unreadable text is false, also for the key whose absent default is true.
        {"maybe", std::nullopt, 0xFFFFF5FF},
        {"1", "0", 0xFFFFF7FF},
        {"false", "yes", 0xFFFFF5FF},
    };
    for (const Case& c : cases) {
        settings_->clear();
        if (c.record3D)
            settings_->setValue(QStringLiteral("RecordSetting/enable3DRecord"), QString::fromLatin1(*c.record3D));
        if (c.voiceVolume)
            settings_->setValue(QStringLiteral("RecordSetting/enableVoiceVolumeRecord"),
                                QString::fromLatin1(*c.voiceVolume));
        settings_->sync();
        Reopen();
        ProfilerSettingDialog dialog(nullptr, *settings_, nullptr);
        EXPECT_EQ(dialog.GetRecordFlags(), c.flags) << c.record3D.value_or("-") << " " << c.voiceVolume.value_or("-");
    }
}

TEST_F(RecordSettings, OkStoresTheBoxesAndCancelUndoesThemAtTheNextShow)
{
    {
        ProfilerSettingDialog dialog(nullptr, *settings_, nullptr);
        int accepted = 0;
        QObject::connect(&dialog, &QDialog::accepted, [&] { ++accepted; });
        dialog.show();
        const QImage shot = QivTest::SaveWidgetShot(dialog, QStringLiteral("ProfilerSettingDialog"));
        EXPECT_GT(QivTest::DistinctColours(shot), 8);

        Box(dialog, "isRecordVoiceVolume")->setChecked(true);
        dialog.findChild<QPushButton*>(QStringLiteral("ok_button"))->click();
        EXPECT_EQ(accepted, 1);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.GetRecordFlags(), 0xFFFFFFFFU);

        dialog.show();
        Box(dialog, "isRecord3DPos")->setChecked(false);
        Box(dialog, "isRecordVoiceVolume")->setChecked(false);
        dialog.findChild<QPushButton*>(QStringLiteral("cancel_button"))->click();
        EXPECT_EQ(dialog.GetRecordFlags(), 0xFFFFFFFFU);
        dialog.show();
        EXPECT_TRUE(Box(dialog, "isRecord3DPos")->isChecked());
        EXPECT_TRUE(Box(dialog, "isRecordVoiceVolume")->isChecked());
    }
    Reopen();
    EXPECT_TRUE(settings_->value(QStringLiteral("RecordSetting/enable3DRecord")).toBool());
    EXPECT_TRUE(settings_->value(QStringLiteral("RecordSetting/enableVoiceVolumeRecord")).toBool());
    ProfilerSettingDialog next(nullptr, *settings_, nullptr);
    EXPECT_EQ(next.GetRecordFlags(), 0xFFFFFFFFU);
}

} // namespace
} // namespace Qivx::Zel2::Profiler
