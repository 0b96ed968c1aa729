#include "profiler/window/LineEditNotifyFocus.h"

#include <QFocusEvent>

namespace Qivx::SprockQt {

LineEditNotifyFocus::LineEditNotifyFocus(QWidget* parent) : QLineEdit(parent) {}

void LineEditNotifyFocus::focusInEvent(QFocusEvent* /*event*/) { emit focusIn(); }

void LineEditNotifyFocus::focusOutEvent(QFocusEvent* /*event*/) { emit focusOut(); }

} // namespace Qivx::SprockQt
