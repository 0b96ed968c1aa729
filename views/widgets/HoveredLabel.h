#pragma once

#include <QLabel>

namespace Qivx::SprockQt {

// A label that tells when the mouse pointer enters and leaves it, with
// itself as the sender. It takes those two events for itself: the label's
// own enter and leave handling does not run.
class HoveredLabel : public QLabel {
    Q_OBJECT
public:
    explicit HoveredLabel(QWidget* parent = nullptr);

Q_SIGNALS:
    void enter(QWidget* sender);
    void leave(QWidget* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace Qivx::SprockQt
