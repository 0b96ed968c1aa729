#include <memory>

#include <gtest/gtest.h>

#include "editing/KfColor.h"
#include "project/KfModelIncludes.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Graphics::QivColor;

TEST(KfColorTest, DefaultsComeFromTheClass)
{
    const KfOoBlock block;
    const KfOoCueSheet sheet;
    const KfOoDspBusMaster master;
    const KfOoCueSynthMIDITrack track;
    EXPECT_EQ(Utils::GetDefaultColor(&block), QivColor(255, 173, 216, 230));
    EXPECT_EQ(Utils::GetDefaultColor(&sheet), QivColor::GetEmpty());
    EXPECT_EQ(Utils::GetDefaultColor(&master), QivColor(255, 112, 48, 57));
    EXPECT_EQ(Utils::GetDefaultColor(&track), QivColor(200, 40, 120, 200));
    // No colour at all.
    const KfOoCategoryGroup group;
    EXPECT_EQ(Utils::GetDefaultColor(&group), QivColor::GetEmpty());
    EXPECT_FALSE(Utils::IsColorEditable(&group));
}

TEST(KfColorTest, WithoutCoreManagerTheSetterIsUsedAndFixedColoursStay)
{
    KfOoBlock block;
    Utils::SetColor(&block, QivColor(1, 2, 3), nullptr, nullptr);
    EXPECT_EQ(block.GetObjectColor(), QivColor(1, 2, 3));

    KfOoEventLoop event;
    const QivColor before = event.GetObjectColor();
    EXPECT_FALSE(Utils::IsColorEditable(&event));
    Utils::SetColor(&event, QivColor(1, 2, 3), nullptr, nullptr);
    EXPECT_EQ(event.GetObjectColor(), before);
    EXPECT_EQ(Utils::GetDefaultColor(&event), QivColor::GetEmpty());
}

} // namespace
