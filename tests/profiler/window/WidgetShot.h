#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace QivTest {

// Grabs the widget, writes it as <name>.png into the folder QIV_SCREENSHOT_DIR
// names (else a temporary one) and returns the picture.
QImage SaveWidgetShot(QWidget& widget, const QString& name);
// How many different colours the picture holds.
int DistinctColours(const QImage& image);

} // namespace QivTest
