#pragma once

#include <QLineEdit>

class QFocusEvent;
class QWidget;

namespace Qivx::SprockQt {

// A line edit that only announces gaining and losing the keyboard focus:
// its receivers decide about selection and read-only state, so the line
// edit's own focus handling is not run.
class LineEditNotifyFocus : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEditNotifyFocus(QWidget* parent = nullptr);

signals:
    void focusIn();
    void focusOut();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace Qivx::SprockQt
