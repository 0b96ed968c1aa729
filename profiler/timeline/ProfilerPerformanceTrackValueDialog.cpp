#include "profiler/timeline/ProfilerPerformanceTrackValueDialog.h"

#include "views/widgets/IgnoreWheelWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Qivx::Zel2::Profiler {

namespace {

// Integer boxes take doubles truncated toward zero, kept inside int.
int ToBoxInt(double value)
{
    if (std::isnan(value))
        return 0;
    return int(std::trunc(std::clamp(value, double(std::numeric_limits<int>::min()),
                                     double(std::numeric_limits<int>::max()))));
}

// Sets minimum, maximum and value in this order, so the box clamps the value.
void SetupBox(QAbstractSpinBox* box, double minimum, double maximum, double value)
{
    if (auto* real = qobject_cast<QDoubleSpinBox*>(box)) {
        real->setMinimum(minimum);
        real->setMaximum(maximum);
        real->setValue(value);
    } else if (auto* whole = qobject_cast<QSpinBox*>(box)) {
        whole->setMinimum(ToBoxInt(minimum));
        whole->setMaximum(ToBoxInt(maximum));
        whole->setValue(ToBoxInt(value));
    }
}

void SetBoxMinimum(QAbstractSpinBox* box, double value)
{
    if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
        real->setMinimum(value);
    else if (auto* whole = qobject_cast<QSpinBox*>(box))
        whole->setMinimum(ToBoxInt(value));
}

void SetBoxMaximum(QAbstractSpinBox* box, double value)
{
    if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
        real->setMaximum(value);
    else if (auto* whole = qobject_cast<QSpinBox*>(box))
        whole->setMaximum(ToBoxInt(value));
}

template <typename Handler>
void OnBoxValue(QAbstractSpinBox* box, QObject* context, Handler handler)
{
    if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
        QObject::connect(real, qOverload<double>(&QDoubleSpinBox::valueChanged), context, handler);
    else if (auto* whole = qobject_cast<QSpinBox*>(box))
        QObject::connect(whole, qOverload<int>(&QSpinBox::valueChanged), context,
                         [handler](int value) { handler(double(value)); });
}

} // namespace

ProfilerPerformanceTrackValueDialog::ProfilerPerformanceTrackValueDialog(ProfilerPerformanceTrackPropertyManager* manager,
                                                                         std::shared_ptr<TrackProperties> record,
                                                                         QWidget* parent)
    : QDialog(parent), manager_(manager), record_(std::move(record)), working_(*record_)
{
    setObjectName("ProfilerPerformanceTrackValueDialog");
    setWindowTitle(tr("Graph Setting"));
    resize(360, 180);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumSize(360, 180);
    setWindowFlag(Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName("verticalLayout");
    QString title = tr("Graph Name :") + QString::fromStdString(working_.name);
    if (working_.unit != 0)
        title += QStringLiteral(" [") + QString::fromUtf8(working_.UnitText()) + QStringLiteral("]");
    graphName_ = new QLabel(title, this);
    graphName_->setObjectName("graphName");
    vertical->addWidget(graphName_);
    auto* group = new QGroupBox(tr("Y-axis Display Range"), this);
    group->setObjectName("groupBox");
    vertical->addWidget(group, 1);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setObjectName("verticalLayout_2");
    fullRange_ = new QRadioButton(tr("Full Range"), group);
    fullRange_->setObjectName("fullRangeButton");
    groupLayout->addWidget(fullRange_);
    auto* fixRow = new QHBoxLayout();
    fixRow->setObjectName("fixButtonLayout");
    fix_ = new QRadioButton(tr("Fix"), group);
    fix_->setObjectName("fixButton");
    fix_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fix_->setMaximumWidth(120);
    fixRow->addWidget(fix_);
    groupLayout->addLayout(fixRow);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName("horizontalLayout");
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ok_ = new QPushButton(tr("OK"), this);
    ok_->setObjectName("ok_button");
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName("cancel_button");
    apply_ = new QPushButton(tr("Apply"), this);
    apply_->setObjectName("apply_button");
    for (QPushButton* button : {ok_, cancel_, apply_})
        buttons->addWidget(button);
    vertical->addLayout(buttons);

    if (working_.valuePrecision != 0) {
        lowerBox_ = new SprockQt::DoubleSpinBoxIgnoreWheel(group);
        upperBox_ = new SprockQt::DoubleSpinBoxIgnoreWheel(group);
    } else {
        lowerBox_ = new SprockQt::SpinBoxIgnoreWheel(group);
        upperBox_ = new SprockQt::SpinBoxIgnoreWheel(group);
    }
    const double top = working_.rangeSteps.empty()
                           ? working_.rangeMax
                           : *std::max_element(working_.rangeSteps.begin(), working_.rangeSteps.end());
    SetupBox(lowerBox_, working_.rangeMin, working_.upper, working_.lower);
    SetupBox(upperBox_, working_.lower, top, working_.upper);
    // Connected after the set-up, so the working copy keeps the record's
    // values even where a box clamped what it shows.
    OnBoxValue(lowerBox_, this, [this](double value) {
        working_.lower = value;
        SetBoxMinimum(upperBox_, value);
    });
    OnBoxValue(upperBox_, this, [this](double value) {
        working_.upper = value;
        SetBoxMaximum(lowerBox_, value);
    });
    fixRow->addWidget(lowerBox_);
    fixRow->addWidget(new QLabel(QStringLiteral(" - "), group));
    fixRow->addWidget(upperBox_);
    lowerBox_->setEnabled(!working_.fullRange);
    upperBox_->setEnabled(!working_.fullRange);
    connect(fix_, &QRadioButton::toggled, lowerBox_, &QWidget::setEnabled);
    connect(fix_, &QRadioButton::toggled, upperBox_, &QWidget::setEnabled);
    (working_.fullRange ? fullRange_ : fix_)->setChecked(true);
    connect(fullRange_, &QRadioButton::clicked, this, [this] { working_.fullRange = fullRange_->isChecked(); });
    connect(fix_, &QRadioButton::clicked, this, [this] { working_.fullRange = !fix_->isChecked(); });
    fixRow->setStretch(0, 1);
    fixRow->setStretch(1, 1);
    fixRow->setStretch(2, 0);
    fixRow->setStretch(3, 1);

    connect(ok_, &QPushButton::clicked, this, [this] {
        Commit();
        emit accepted();
    });
    connect(apply_, &QPushButton::clicked, this, [this] {
        Commit();
        emit applied();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

ProfilerPerformanceTrackValueDialog::~ProfilerPerformanceTrackValueDialog() = default;

// Only the range can differ from the record; copying those fields alone keeps
// what the filter dialog changed meanwhile (the shown flag).
void ProfilerPerformanceTrackValueDialog::Commit()
{
    record_->fullRange = working_.fullRange;
    record_->lower = working_.lower;
    record_->upper = working_.upper;
}

} // namespace Qivx::Zel2::Profiler
