// What the creation dialogs do that the harness cannot reach: a plug-in's
// parameters in the TAVEN dialog's menu, and the colour icons.
#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

#include "project/KfModelIncludes.h"
#include "project/core/EffectPluginManager.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/FakeEffectPlugin.h"
#include "views/DialogAddTaven.h"
#include "views/KfColorQt.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Graphics::QivColor;
using Qivx::Zel2::QivKestoForge::KfView::DialogAddTaven;

QAction* EntryAt(QMenu* menu, const QStringList& path)
{
    QAction* entry = nullptr;
    for (const QString& text : path) {
        entry = nullptr;
        for (QAction* action : menu ? menu->actions() : QList<QAction*>())
            if (action->text() == text)
                entry = action;
        menu = entry ? entry->menu() : nullptr;
    }
    return entry;
}

TEST(CreationDialogsTest, APluginParameterEntryOfTheTavenDialogGivesItsIndexAbove128)
{
    QivTest::InitializeMetaOnce();
    QivTest::ProjectTestContext context;
    EffectPluginManager& plugins = *context.Core().GetEffectPluginManager();
    auto kind = QivTest::InstallFakePluginKind(plugins);
    plugins.RegisterPlugin(QivTest::FakePluginDescription("Synth", "Maker", 3));
    kind->SetInitialParameters("Synth", {{"Cutoff", 0.5f}, {"Resonance", 0.1f}, {"Gain", 1.0f}});
    KfOoCueSynthInstrumentPluginTrack track;
    track.SetBoundPluginId(static_cast<int>(plugins.GetPluginIDWithCreatePluginIntance("Synth", "Maker", 3, "")));
    ASSERT_NE(track.GetBoundPluginId(), 0);

    DialogAddTaven dialog(&track, &context.Core(), "Automation");
    QAction* gain = EntryAt(dialog.GraphMenu(), {"Create Plugin Parameter Graph", "Gain"});
    ASSERT_NE(gain, nullptr);
    gain->trigger();
    EXPECT_EQ(dialog.GetTavenGraphType(), 55);
    EXPECT_TRUE(dialog.IsPluginParameter());
    EXPECT_EQ(dialog.GetParameterIndex(), 2);
    EXPECT_EQ(dialog.GetRawParameterIndex(), 130);

    // The graph types stand in a submenu of their own beside the plug-in's.
    QAction* volume = EntryAt(dialog.GraphMenu(), {"Create Graph", "Volume"});
    ASSERT_NE(volume, nullptr);
    volume->trigger();
    EXPECT_EQ(dialog.GetTavenGraphType(), 1);
    EXPECT_FALSE(dialog.IsPluginParameter());
    EXPECT_EQ(dialog.GetParameterIndex(), -1);
    // Without a project there is nothing to drive the TAVEN.
    EXPECT_EQ(dialog.GetControlOrVariable(), nullptr);
}

TEST(CreationDialogsTest, ColourIconsAreSixteenSquaresOfTheColourAndTransparentWithoutAlpha)
{
    const QImage red = Qivx::Zel2::QivKestoForge::KfView::MakeColorIcon(QivColor(255, 200, 10, 20))
                           .pixmap(16, 16)
                           .toImage();
    EXPECT_EQ(red.size(), QSize(16, 16));
    EXPECT_EQ(red.pixelColor(8, 8), QColor(200, 10, 20, 255));
    const QImage clear =
        Qivx::Zel2::QivKestoForge::KfView::MakeColorIcon(QivColor(0, 200, 10, 20)).pixmap(16, 16).toImage();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(clear.pixelColor(x, y).alpha(), 0) << x << "," << y;
    QAction action("Colour");
    Qivx::Zel2::QivKestoForge::KfView::SetActionColorIcon(&action, QivColor(255, 1, 2, 3));
    EXPECT_EQ(action.icon().pixmap(16, 16).toImage().pixelColor(0, 0), QColor(1, 2, 3));
    EXPECT_EQ(Utils::ColorToQColor(QivColor(7, 1, 2, 3)), QColor(1, 2, 3, 7));
}

} // namespace
