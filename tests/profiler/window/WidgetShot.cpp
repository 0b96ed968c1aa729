#include "tests/profiler/window/WidgetShot.h"

#include <QDir>
#include <QPixmap>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/OwnHome.h"

namespace QivTest {

QString ScreenshotFolder()
{
    const QString named = qEnvironmentVariable("QIV_SCREENSHOT_DIR");
    return named.isEmpty() ? QString::fromStdString(OwnFolder("shots")) : named;
}

QImage SaveWidgetShot(QWidget& widget, const QString& name)
{
    const QString folder = ScreenshotFolder();
    QDir().mkpath(folder);
    const QImage image = widget.grab().toImage();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return image;
}

int DistinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            colours.insert(pixels.pixel(x, y));
    return colours.size();
}

} // namespace QivTest
