#include "profiler/window/ProfilerButtons.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QPaintEvent>
#include <QPalette>
#include <QRect>
#include <QSizePolicy>

#include <utility>

namespace Qivx::Zel2::Profiler {

DialogButtonRow AddDialogButtonRow(QWidget* dialog, QBoxLayout* into, const QString& ok, const QString& cancel,
                                   const QString& apply)
{
    auto* row = new QHBoxLayout();
    row->setObjectName("horizontalLayout");
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    DialogButtonRow buttons{new QPushButton(ok, dialog), new QPushButton(cancel, dialog), new QPushButton(apply, dialog)};
    buttons.ok->setObjectName("ok_button");
    buttons.cancel->setObjectName("cancel_button");
    buttons.apply->setObjectName("apply_button");
    for (QPushButton* button : {buttons.ok, buttons.cancel, buttons.apply})
        row->addWidget(button);
    into->addLayout(row);
    return buttons;
}

ProfilerPushButton::ProfilerPushButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    ApplyPushLook();
    QFont buttonFont = font();
    buttonFont.setPointSize(12);
    setFont(buttonFont);
    // Measured once: a later text change keeps the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setMinimumWidth(QFontMetrics(buttonFont).horizontalAdvance(text) + 8);
    setMaximumWidth(200);
}

ProfilerPushButton::ProfilerPushButton(QWidget* parent) : ProfilerPushButton(QString(), parent) {}

void ProfilerPushButton::ApplyPushLook()
{
    const QColor base = QApplication::palette().color(QPalette::Base);
    setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid %2;")
                      .arg(base.name(), base.lighter(150).name()));
}

ProfilerSwitchButton::ProfilerSwitchButton(PaintHook paintHook, const QString& text, QWidget* parent)
    : ProfilerPushButton(text, parent), paintHook_(std::move(paintHook))
{
    setCheckable(true);
    setChecked(false);
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            emit On();
        else
            emit Off();
    });
    connect(this, &ProfilerSwitchButton::On, this, [this] {
        setStyleSheet(QStringLiteral("background-color: %1; border: none;")
                          .arg(QApplication::palette().color(QPalette::Highlight).name()));
    });
    connect(this, &ProfilerSwitchButton::Off, this, &ProfilerPushButton::ApplyPushLook);
}

ProfilerSwitchButton::ProfilerSwitchButton(const QString& text, QWidget* parent)
    : ProfilerSwitchButton(PaintHook(), text, parent)
{
}

ProfilerSwitchButton::ProfilerSwitchButton(QWidget* parent) : ProfilerSwitchButton(PaintHook(), QString(), parent) {}

ProfilerSwitchButton::ProfilerSwitchButton(PaintHook paintHook, QWidget* parent)
    : ProfilerSwitchButton(std::move(paintHook), QString(), parent)
{
}

void ProfilerSwitchButton::paintEvent(QPaintEvent* event)
{
    ProfilerPushButton::paintEvent(event);
    if (!paintHook_)
        return;
    QPainter painter(this);
    paintHook_(&painter, rect());
}

ProfilerSettingsButton::ProfilerSettingsButton(const QString& text, QWidget* parent) : QToolButton(parent)
{
    setText(text);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setStyleSheet(QStringLiteral("border: 1px solid #4e5050;"));
    setIcon(QIcon(QStringLiteral(":/images/images/button_settings.png")));
}

} // namespace Qivx::Zel2::Profiler
