#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace QivTest {

// Where the tests' screenshots go: the folder QIV_SCREENSHOT_DIR names, else
// one of the test program's own (which goes when it ends).
QString ScreenshotFolder();
// Grabs the widget, writes it as <name>.png into that folder and returns
// the picture.
QImage SaveWidgetShot(QWidget& widget, const QString& name);
// How many different colours the picture holds.
int DistinctColours(const QImage& image);

} // namespace QivTest
