#include "views/KfObjectIconCache.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QPixmap>
#include <QRegularExpression>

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

// Every image a view's source names by its resource path (the tests run in
// their source folder, beside the views').
TEST(KfObjectIconCacheTest, EveryImageTheViewsNameIsBuiltIn)
{
    const QRegularExpression resource(QStringLiteral("\":(/[A-Za-z0-9_/]+\\.png)\""));
    int named = 0;
    QDirIterator sources(QStringLiteral("../../views"), {QStringLiteral("*.cpp")}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        QFile file(sources.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        for (auto match = resource.globalMatch(QString::fromUtf8(file.readAll())); match.hasNext(); ++named) {
            const QString path = QStringLiteral(":") + match.next().captured(1);
            EXPECT_FALSE(QPixmap(path).isNull()) << path.toStdString() << " in " << file.fileName().toStdString();
        }
    }
    EXPECT_GT(named, 0);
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
