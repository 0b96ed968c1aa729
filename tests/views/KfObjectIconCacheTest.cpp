#include "views/KfObjectIconCache.h"

#include <gtest/gtest.h>

#include <QPixmap>

#include "editing/KfObjectIcons.h"
#include "tests/editing/EditingTestTree.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;

TEST(KfObjectIconCacheTest, EveryImageTheTableNamesIsBuiltIn)
{
    for (const std::string& path : KfCore::GetAllObjectIconPaths()) {
        const QPixmap image(QStringLiteral(":/") + QString::fromStdString(path));
        EXPECT_FALSE(image.isNull()) << path;
        EXPECT_FALSE(KfView::GetCachedIcon(QStringLiteral(":/") + QString::fromStdString(path)).isNull()) << path;
    }
}

TEST(KfObjectIconCacheTest, OnePathGivesOneCachedIcon)
{
    QivTest::CueSheetTree tree;
    const QIcon& first = KfView::GetObjectIcon(tree.cue);
    EXPECT_EQ(&first, &KfView::GetObjectIcon(tree.cue));
    EXPECT_EQ(&first, &KfView::GetCachedIcon(":/kestoobjects/images/icon_cuesynthcue.png"));
    EXPECT_FALSE(first.pixmap(16, 16).isNull());

    // A class without an image: the empty icon of ":/", cached as well.
    auto* effect = tree.tree.Add<KfCore::KfOoDspFxReverb>(tree.tree.Global(), "Reverb");
    const QIcon& none = KfView::GetObjectIcon(effect);
    EXPECT_TRUE(none.pixmap(16, 16).isNull());
    EXPECT_EQ(&none, &KfView::GetCachedIcon(":/"));
}

} // namespace
