#include "profiler/window/ProfilerMasterBusPropertyDialog.h"

#include "profiler/window/ProfilerSettings.h"
#include "views/widgets/IgnoreWheelWidgets.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Qivx::Zel2::Profiler {

namespace {

QString DialogText(const char* text) { return QCoreApplication::translate("ProfilerMasterBusPropertyDialog", text); }

SprockQt::SpinBoxIgnoreWheel* SpinBox(const char* name, int minimum, int maximum, QWidget* parent)
{
    auto* box = new SprockQt::SpinBoxIgnoreWheel(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    return box;
}

QPushButton* Button(const char* name, const char* text, QWidget* parent)
{
    auto* button = new QPushButton(DialogText(text), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

ProfilerMasterBusPropertyDialog::ProfilerMasterBusPropertyDialog(ProfilerViewManager* viewManager, QWidget* parent,
                                                                 StoreOpener openStore)
    : QDialog(parent), viewManager_(viewManager),
      openStore_(openStore ? std::move(openStore) : StoreOpener(&OpenProfilerSettings))
{
    setObjectName(QStringLiteral("ProfilerMasterBusPropertyDialog"));
    setWindowTitle(DialogText("MasterBus Settings"));
    resize(330, 160);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(2);
    layout->setContentsMargins(6, 0, 6, 0);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    minValue_ = SpinBox("minValue", -96, 96, this);
    maxValue_ = SpinBox("maxValue", -96, 96, this);
    yTic_ = SpinBox("yTic", 1, 100, this);
    numCh_ = SpinBox("numCh", 1, 16, this);
    numCh_->setValue(8);
    auto* dash = new QLabel(DialogText("-"), this);
    dash->setObjectName(QStringLiteral("label_4"));
    dash->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    grid->addWidget(new QLabel(DialogText("Y-axis Display Range"), this), 0, 0);
    grid->addWidget(minValue_, 0, 1);
    grid->addWidget(dash, 0, 2);
    grid->addWidget(maxValue_, 0, 3);
    grid->addWidget(new QLabel(DialogText("Devide Count by Ruler"), this), 1, 0);
    grid->addWidget(yTic_, 1, 3);
    grid->addWidget(new QLabel(DialogText("Display Channel Count"), this), 2, 0);
    grid->addWidget(numCh_, 2, 3);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid, 1);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okButton_ = Button("ok_button", "OK", this);
    cancelButton_ = Button("cancel_button", "Cancel", this);
    applyButton_ = Button("apply_button", "Apply", this);
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(applyButton_);
    layout->addLayout(buttons);
    setWindowFlags(Qt::Tool);

    maxValue_->setValue(0);
    minValue_->setMinimum(-96);
    minValue_->setValue(-48);

    connect(okButton_, &QPushButton::clicked, this, [this] {
        committed_ = editing_;
        Save();
        emit accepted();
    });
    connect(applyButton_, &QPushButton::clicked, this, [this] {
        committed_ = editing_;
        Save();
        emit applied();
    });
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        ShowValues(committed_);
        emit rejected();
    });
    connect(maxValue_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        editing_.maxValue = value;
        minValue_->setMaximum(value - 1);
    });
    connect(minValue_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        editing_.minValue = value;
        maxValue_->setMinimum(value + 1);
    });
    connect(yTic_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) { editing_.yTic = value; });
    connect(numCh_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) { editing_.numCh = value; });

    const std::unique_ptr<QSettings> store = openStore_();
    store->beginGroup(QStringLiteral("MasterBus"));
    // "min" holds the upper end and "max" the lower one.
    committed_.maxValue = store->value(QStringLiteral("min"), 12).toInt();
    committed_.minValue = store->value(QStringLiteral("max"), -48).toInt();
    committed_.yTic = store->value(QStringLiteral("yTic"), 6).toInt();
    committed_.numCh = store->value(QStringLiteral("channel"), 6).toInt();
    store->endGroup();
}

void ProfilerMasterBusPropertyDialog::ShowValues(const MasterBusViewSettings& values)
{
    // Free the two range boxes first: a committed range wholly below the
    // shown one would otherwise be clamped by the old lower end.
    maxValue_->setMinimum(-96);
    minValue_->setMaximum(96);
    maxValue_->setValue(values.maxValue);
    minValue_->setMaximum(maxValue_->value() - 1);
    minValue_->setValue(values.minValue);
    maxValue_->setMinimum(minValue_->value() + 1);
    yTic_->setValue(values.yTic);
    numCh_->setValue(values.numCh);
}

void ProfilerMasterBusPropertyDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    editing_ = committed_;
    ShowValues(committed_);
    raise();
}

void ProfilerMasterBusPropertyDialog::Save()
{
    const std::unique_ptr<QSettings> store = openStore_();
    store->beginGroup(QStringLiteral("MasterBus"));
    store->setValue(QStringLiteral("min"), committed_.maxValue);
    store->setValue(QStringLiteral("max"), committed_.minValue);
    store->setValue(QStringLiteral("yTic"), committed_.yTic);
    store->setValue(QStringLiteral("channel"), committed_.numCh);
    store->endGroup();
    store->sync();
}

} // namespace Qivx::Zel2::Profiler
