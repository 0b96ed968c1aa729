// The preview-setting editor opened for one preset edits that preset, even
// where another preset of its kind has the same name (as a project file may
// hold them).
#include <string>

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "editing/KfProjectObjectCreators.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "views/DialogEditPreviewSetting.h"

namespace {

namespace Kf = Qivx::Zel2::QivKestoForge;
namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::TypeInfoOf;

TEST(DialogEditPreviewSettingTest, ASameNamedPresetDoesNotTakeThePlaceOfTheOneOpened)
{
    QivTest::InitializeMetaOnce();
    KfCore::KfCoreManager manager;
    manager.Initialize();
    manager.SetCommandLineMode(false);
    auto* folder = new KfCore::KfOoTargetPreviewSettingFolder();
    manager.SetPreviewSettings(folder);
    KfCore::KfOoTargetPreviewSettingDefault* presets[2] = {};
    for (int i = 0; i < 2; ++i) {
        presets[i] =
            KfCore::Utils::CreateObject_KfOoTargetPreviewSetting(folder, TypeInfoOf<KfCore::KfOoTargetPreviewSettingPc>(), "Same");
        ASSERT_NE(presets[i], nullptr);
        presets[i]->SetIpAddress("10.0.0." + std::to_string(i + 1));
    }
    {
        Kf::DialogEditPreviewSetting dialog(&manager, TypeInfoOf<KfCore::KfOoTargetConfigPc>(), presets[0], nullptr);
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("comboBox_presets"));
        auto* address = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_IPAddress"));
        ASSERT_TRUE(combo && address);
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_EQ(address->text(), QStringLiteral("10.0.0.1"));
        address->setText(QStringLiteral("10.0.0.9"));
        emit address->editingFinished();
    }
    EXPECT_EQ(presets[0]->GetIpAddress(), "10.0.0.9");
    EXPECT_EQ(presets[1]->GetIpAddress(), "10.0.0.2");
    manager.SetPreviewSettings(nullptr);
    Qivx::Selka::DeleteTree(folder);
    manager.Shutdown();
}

} // namespace
