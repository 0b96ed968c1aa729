#pragma once

#include <QJsonObject>

class QWidget;

namespace QivDialogShot {

// The widget and its named descendants as JSON: object name, class, title,
// text, tool tip, geometry (x, y, width, height in the parent), enabled and
// visible states, and what the kind of widget holds (the items of a list,
// combo box or tree, the value and range of a bar or spin box, the checked
// state of a button, the coloured paragraphs of a text area). Children that
// Qt makes for itself ("qt_" names) are left out.
QJsonObject DescribeWidgetTree(const QWidget* widget);

} // namespace QivDialogShot
