#pragma once

#include <QPushButton>
#include <QString>
#include <QToolButton>

#include <functional>

class QBoxLayout;
class QPainter;
class QPaintEvent;
class QRect;
class QWidget;

namespace Qivx::Zel2::Profiler {

// A dialog's OK, Cancel and Apply buttons, right-aligned in a row added to
// `into` (object names "ok_button", "cancel_button", "apply_button").
struct DialogButtonRow {
    QPushButton* ok;
    QPushButton* cancel;
    QPushButton* apply;
};
DialogButtonRow AddDialogButtonRow(QWidget* dialog, QBoxLayout* into, const QString& ok, const QString& cancel,
                                   const QString& apply);

// The flat push button of the tool bar and the panes, in the palette's base
// colour with a lighter border and a 12-point font.
class ProfilerPushButton : public QPushButton {
    Q_OBJECT
public:
    ProfilerPushButton(const QString& text, QWidget* parent);
    explicit ProfilerPushButton(QWidget* parent = nullptr);

    // The look a switch takes again when it goes off.
    void ApplyPushLook();
};

// A push button with an on look (the palette's highlight) and an off look.
// The argument of toggled(bool) decides which, and fires On or Off: an owner
// may emit toggled on the button to change the look without changing the
// checked state.
class ProfilerSwitchButton : public ProfilerPushButton {
    Q_OBJECT
public:
    // Draws over the button after it painted itself.
    using PaintHook = std::function<void(QPainter* painter, const QRect& rect)>;

    ProfilerSwitchButton(PaintHook paintHook, const QString& text, QWidget* parent);
    ProfilerSwitchButton(const QString& text, QWidget* parent);
    explicit ProfilerSwitchButton(QWidget* parent = nullptr);
    ProfilerSwitchButton(PaintHook paintHook, QWidget* parent);

signals:
    void On();
    void Off();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintHook paintHook_;
};

// The panes' "Settings..." buttons: text beside the settings icon.
class ProfilerSettingsButton : public QToolButton {
    Q_OBJECT
public:
    ProfilerSettingsButton(const QString& text, QWidget* parent);
};

} // namespace Qivx::Zel2::Profiler
