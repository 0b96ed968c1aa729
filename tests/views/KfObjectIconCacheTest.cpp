#include "views/KfObjectIconCache.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <QDirIterator>
#include <QFile>
#include <QImage>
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

// One plain member of each family: a user tells families apart by outline
// before colour, so no two may share one.
TEST(KfObjectIconCacheTest, FamiliesDifferInOutline)
{
    const char* const members[] = {
        "icon_actionstart.png",   "icon_cuesynthcue.png",     "icon_cuesheet.png",
        "icon_cuesynthtrack.png", "icon_cuesynthwaveform.png", "icon_waveform.png",
        "icon_cuesynthlink.png",  "icon_taven.png",            "icon_category.png",
        "icon_userfolder.png",    "icon_workunit.png",         "icon_materialinfofile.png",
        "icon_dspbus.png",        "icon_dspsetting.png",       "icon_busmap.png",
        "icon_block.png",         "icon_bookmark.png",         "icon_marker.png",
        "icon_beatsynctrack.png", "icon_selector.png",         "icon_soundprogram.png",
        "icon_targetconfig_pc.png", "icon_kestoforgev2root.png", "icon_projectv2.png",
        "icon_usersettings.png",  "icon_encodejob.png",        "icon_voicepool.png",
        "icon_gamevariable.png",  "icon_cuesynthsoundgenerator.png", "icon_kavun.png",
    };
    std::vector<std::vector<bool>> outlines;
    for (const char* member : members) {
        const QImage image =
            QImage(QStringLiteral(":/kestoobjects/images/") + QString::fromLatin1(member)).convertToFormat(
                QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << member;
        std::vector<bool> outline;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                outline.push_back(qAlpha(image.pixel(x, y)) != 0);
        for (std::size_t other = 0; other < outlines.size(); ++other)
            EXPECT_NE(outline, outlines[other]) << member << " and " << members[other];
        outlines.push_back(std::move(outline));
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
