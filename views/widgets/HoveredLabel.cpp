#include "views/widgets/HoveredLabel.h"

#include <QEvent>

namespace Qivx::SprockQt {

HoveredLabel::HoveredLabel(QWidget* parent) : QLabel(parent, Qt::WindowFlags())
{
    installEventFilter(this);
}

bool HoveredLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Enter) {
        emit enter(this);
        return true;
    }
    if (watched == this && event->type() == QEvent::Leave) {
        emit leave(this);
        return true;
    }
    return QLabel::eventFilter(watched, event);
}

} // namespace Qivx::SprockQt
