#include "profiler/meters/ProfilerMeterSettingDialog.h"

#include "views/widgets/IgnoreWheelWidgets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QModelIndex>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace Qivx::Zel2::Profiler {

namespace {

QString Text(const char* text) { return QCoreApplication::translate("ProfilerMeterSettingDialog", text); }

QString Name(const char* prefix, const char* name) { return QLatin1String(prefix) + QLatin1String(name); }

SprockQt::SpinBoxIgnoreWheel* SpinBox(const QString& name, int minimum, int maximum, QWidget* parent)
{
    auto* box = new SprockQt::SpinBoxIgnoreWheel(parent);
    box->setObjectName(name);
    box->setMaximumSize(80, 16777215);
    box->setRange(minimum, maximum);
    return box;
}

QCheckBox* CheckBox(const QString& name, const char* text, QWidget* parent)
{
    auto* box = new QCheckBox(Text(text), parent);
    box->setObjectName(name);
    return box;
}

QLabel* Label(const QString& name, const char* text, QWidget* parent)
{
    auto* label = new QLabel(Text(text), parent);
    label->setObjectName(name);
    return label;
}

int ToSpin(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::trunc(std::clamp(value, -1.0e6, 1.0e6)));
}

} // namespace

ProfilerMeterSettingDialog::ProfilerMeterSettingDialog(StringPool& pool) : QDialog(nullptr), pool_(pool)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ProfilerMeterSettingDialog"));
    setWindowTitle(Text("MeterSetting"));
    resize(370, 500);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setMinimumSize(0, 500);
    setMaximumSize(370, 500);
    setWindowFlags(Qt::Tool);

    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setContentsMargins(4, 4, 4, 4);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabWidget"));
    tabs_->addTab(BuildTab("loudness_tab", "loudness_", true), Text("Loudness"));
    tabs_->addTab(BuildTab("peakRMS_tab", "peakRMS_", false), Text("Peak / RMS"));
    vertical->addWidget(tabs_);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (const auto& [name, text] : {std::pair{"ok_button", "OK"}, {"cancel_button", "Cancel"}, {"apply_button", "Apply"}}) {
        auto* button = new QPushButton(Text(text), this);
        button->setObjectName(QLatin1String(name));
        button->setAutoDefault(false);
        buttons->addWidget(button);
        if (QLatin1String(name) == QLatin1String("ok_button"))
            connect(button, &QPushButton::clicked, this, [this] { emit accepted(); });
        else if (QLatin1String(name) == QLatin1String("cancel_button"))
            connect(button, &QPushButton::clicked, this, [this] { emit rejected(); });
        else
            connect(button, &QPushButton::clicked, this, [this] { emit applied(); });
    }
    vertical->addLayout(buttons);
    tabs_->setCurrentIndex(1);

    connect(isShowMoment_, &QCheckBox::clicked, this, [this](bool on) { loudness_.isShowMoment = on; });
    connect(isShowShortTerm_, &QCheckBox::clicked, this, [this](bool on) { loudness_.isShowShortTerm = on; });
    connect(isShowIntegrated_, &QCheckBox::clicked, this, [this](bool on) { loudness_.isShowIntegrated = on; });
    Connect(loudnessControls_, loudness_);
    Connect(peakRmsControls_, bus_);
    connect(busTable_, &QTableWidget::doubleClicked, this, &ProfilerMeterSettingDialog::OnBusTableDoubleClicked);
    connect(busTable_, &QTableWidget::itemChanged, this, &ProfilerMeterSettingDialog::OnBusTableItemChanged);
    busTable_->setColumnWidth(0, 40);
}

QWidget* ProfilerMeterSettingDialog::BuildTab(const char* tabName, const char* prefix, bool loudness)
{
    auto* tab = new QWidget();
    tab->setObjectName(QLatin1String(tabName));
    auto* grid = new QGridLayout(tab);
    grid->setObjectName(QLatin1String(loudness ? "gridLayout" : "gridLayout_2"));
    grid->setVerticalSpacing(12);
    DisplayControls& controls = loudness ? loudnessControls_ : peakRmsControls_;

    if (loudness) {
        auto* group = new QGroupBox(Text("Graph"), tab);
        group->setObjectName(QStringLiteral("groupBox"));
        auto* column = new QVBoxLayout(group);
        column->setObjectName(QStringLiteral("verticalLayout_2"));
        isShowMoment_ = CheckBox(QStringLiteral("isShowMoment"), "Moment", group);
        isShowShortTerm_ = CheckBox(QStringLiteral("isShowShortTerm"), "ShortTerm", group);
        isShowIntegrated_ = CheckBox(QStringLiteral("isShowIntegrated"), "Integrated", group);
        for (QCheckBox* box : {isShowMoment_, isShowShortTerm_, isShowIntegrated_})
            column->addWidget(box);
        grid->addWidget(group, 0, 0);
    } else {
        busTable_ = new QTableWidget(0, 3, tab);
        busTable_->setObjectName(QStringLiteral("busSettingTable"));
        busTable_->setHorizontalHeaderLabels({Text("No"), Text("Bus Name"), Text("Color")});
        busTable_->setMaximumHeight(180);
        busTable_->horizontalHeader()->setCascadingSectionResizes(true);
        busTable_->horizontalHeader()->setMinimumSectionSize(30);
        busTable_->horizontalHeader()->setDefaultSectionSize(80);
        busTable_->horizontalHeader()->setStretchLastSection(true);
        busTable_->verticalHeader()->setVisible(false);
        grid->addWidget(busTable_, 0, 0);
    }

    auto* range = new QHBoxLayout();
    range->setObjectName(QLatin1String(loudness ? "horizontalLayout_2" : "horizontalLayout_7"));
    range->addWidget(Label(QLatin1String(loudness ? "loudness_label" : "label"), "Y-axis Display Range", tab));
    controls.yAxisMin = SpinBox(Name(prefix, "yAxisMin"), -96, 0, tab);
    controls.yAxisMin->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    controls.yAxisMin->setMinimumWidth(20);
    controls.yAxisMin->setValue(-48);
    range->addWidget(controls.yAxisMin);
    QLabel* dash = Label(QLatin1String(loudness ? "loudness_label_2" : "label_5"), "-", tab);
    dash->setMaximumWidth(20);
    dash->setAlignment(Qt::AlignCenter);
    range->addWidget(dash);
    controls.yAxisMax = SpinBox(Name(prefix, "yAxisMax"), -96, 96, tab);
    range->addWidget(controls.yAxisMax);
    grid->addLayout(range, 1, 0);

    auto* divisions = new QHBoxLayout();
    divisions->setObjectName(QLatin1String(loudness ? "horizontalLayout_3" : "horizontalLayout_6"));
    divisions->addWidget(Label(QLatin1String(loudness ? "label_3" : "label_4"), "Divide Count by Ruler", tab));
    controls.yDivNum = SpinBox(Name(prefix, "yDivNum"), 1, 20, tab);
    controls.yDivNum->setValue(4);
    divisions->addWidget(controls.yDivNum);
    grid->addLayout(divisions, 2, 0);

    auto* limits = new QGroupBox(Text("Emphasize when exceeds specified limit"), tab);
    limits->setObjectName(QLatin1String(loudness ? "groupBox_2" : "groupBox_4"));
    auto* rows = new QVBoxLayout(limits);
    rows->setObjectName(QLatin1String(loudness ? "verticalLayout_3" : "verticalLayout_5"));
    auto* upper = new QHBoxLayout();
    upper->setObjectName(QLatin1String(loudness ? "horizontalLayout_5" : "horizontalLayout_9"));
    controls.isHilightMax = CheckBox(Name(prefix, "isHilightMax"), "Higher Limit Value", limits);
    controls.limitMaxVal = SpinBox(Name(prefix, "limitMaxVal"), -95, 96, limits);
    upper->addWidget(controls.isHilightMax);
    upper->addWidget(controls.limitMaxVal);
    auto* lower = new QHBoxLayout();
    lower->setObjectName(QLatin1String(loudness ? "horizontalLayout_4" : "horizontalLayout_8"));
    controls.isHilightMin = CheckBox(Name(prefix, "isHilightMin"), "Lower Limit Value", limits);
    controls.limitMinVal = SpinBox(Name(prefix, "limitMinVal"), -96, 95, limits);
    controls.limitMinVal->setValue(-48);
    lower->addWidget(controls.isHilightMin);
    lower->addWidget(controls.limitMinVal);
    rows->addLayout(upper);
    rows->addLayout(lower);
    grid->addWidget(limits, 3, 0);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Expanding, QSizePolicy::Minimum), 4, 0);
    return tab;
}

void ProfilerMeterSettingDialog::Connect(const DisplayControls& c, MeterDisplaySettings& s)
{
    const auto changed = qOverload<int>(&QSpinBox::valueChanged);
    connect(c.yAxisMax, changed, this, [c, &s](int value) {
        s.yMaxValue = value;
        c.yAxisMin->setMaximum(value - 1);
    });
    connect(c.yAxisMin, changed, this, [c, &s](int value) {
        s.yMinValue = value;
        c.yAxisMax->setMinimum(value + 1);
    });
    connect(c.yDivNum, changed, this, [&s](int value) { s.yTicCount = value; });
    connect(c.isHilightMax, &QCheckBox::clicked, this, [c, &s](bool on) {
        c.limitMaxVal->setEnabled(on);
        s.isEnableHighlightMaxValue = on;
    });
    connect(c.limitMaxVal, changed, this, [&s](int value) { s.highlightMaxValue = value; });
    connect(c.isHilightMin, &QCheckBox::clicked, this, [c, &s](bool on) {
        c.limitMinVal->setEnabled(on);
        s.isEnableHighlightMinValue = on;
    });
    connect(c.limitMinVal, changed, this, [&s](int value) { s.highlightMinValue = value; });
}

void ProfilerMeterSettingDialog::SetSettings(const BusMeterSettings& bus, const LoudnessMeterSettings& loudness)
{
    bus_ = bus;
    loudness_ = loudness;
}

void ProfilerMeterSettingDialog::Show(const DisplayControls& c, const MeterDisplaySettings& s)
{
    // Copied first: each value change writes back into the working copy.
    const MeterDisplaySettings shown = s;
    c.yAxisMax->setValue(ToSpin(shown.yMaxValue));
    c.yAxisMin->setValue(ToSpin(shown.yMinValue));
    c.yDivNum->setValue(shown.yTicCount);
    c.isHilightMax->setChecked(shown.isEnableHighlightMaxValue);
    c.limitMaxVal->setValue(ToSpin(shown.highlightMaxValue));
    c.limitMaxVal->setEnabled(shown.isEnableHighlightMaxValue);
    c.isHilightMin->setChecked(shown.isEnableHighlightMinValue);
    c.limitMinVal->setValue(ToSpin(shown.highlightMinValue));
    c.limitMinVal->setEnabled(shown.isEnableHighlightMinValue);
}

void ProfilerMeterSettingDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    isShowMoment_->setChecked(loudness_.isShowMoment);
    isShowShortTerm_->setChecked(loudness_.isShowShortTerm);
    isShowIntegrated_->setChecked(loudness_.isShowIntegrated);
    Show(loudnessControls_, loudness_);
    Show(peakRmsControls_, bus_);
}

void ProfilerMeterSettingDialog::AddBus(int busNumber, TextId name)
{
    const TextId masterOut = pool_.Intern(std::string_view("MasterOut"));
    if (bus_.busColors.find(name) == bus_.busColors.end())
        bus_.busColors[name] = name == masterOut || bus_.busColors.empty() ? QColor(96, 240, 100) : QColor(0, 217, 255);
    bus_.busVisible[name] = true;

    // A row per bus, told by the bus its number cell holds, not by any text.
    for (int row = 0; row < busTable_->rowCount(); ++row)
        if (const QTableWidgetItem* number = busTable_->item(row, 0);
            number != nullptr && number->data(Qt::UserRole).toULongLong() == name)
            return;
    const QString text = pool_.GetQString(name);
    const int row = busTable_->rowCount();
    const QSignalBlocker quiet(busTable_);
    busTable_->insertRow(row);
    auto* number = new QTableWidgetItem(QString::number(busNumber));
    number->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(name));
    number->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    number->setCheckState(Qt::Checked);
    busTable_->setItem(row, 0, number);
    auto* label = new QTableWidgetItem(text);
    label->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    busTable_->setItem(row, 1, label);
    SetBusColorCell(row, bus_.busColors[name]);
    busTable_->resizeColumnToContents(1);
    update();
}

QColor ProfilerMeterSettingDialog::GetBusColor(TextId name) const
{
    const auto found = bus_.busColors.find(name);
    return found == bus_.busColors.end() ? QColor() : found->second;
}

bool ProfilerMeterSettingDialog::IsBusVisible(TextId name) const
{
    const auto found = bus_.busVisible.find(name);
    return found == bus_.busVisible.end() || found->second;
}

void ProfilerMeterSettingDialog::SetBusColorCell(int row, const QColor& color)
{
    busTable_->removeCellWidget(row, 2);
    auto* container = new QWidget();
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* swatch = new QWidget(container);
    swatch->setFixedSize(120, 20);
    swatch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(color.name()));
    layout->addWidget(swatch);
    busTable_->setCellWidget(row, 2, container);
    auto* item = new QTableWidgetItem();
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setData(Qt::UserRole, color);
    busTable_->setItem(row, 2, item);
}

void ProfilerMeterSettingDialog::OnBusTableDoubleClicked(const QModelIndex& index)
{
    if (index.column() != 2)
        return;
    QTableWidgetItem* item = busTable_->item(index.row(), 2);
    QTableWidgetItem* number = busTable_->item(index.row(), 0);
    if (item == nullptr || number == nullptr)
        return;
    const QVariant data = item->data(Qt::UserRole);
    const QColor initial = data.userType() == QMetaType::QColor ? data.value<QColor>() : QColor();
    const QColor chosen = QColorDialog::getColor(initial, this, Text("Select Bus Meter Value Color"));
    if (chosen.isValid()) {
        const TextId name = number->data(Qt::UserRole).toULongLong();
        bus_.busColors[name] = chosen;
        SetBusColorCell(index.row(), chosen);
    }
    raise();
    update();
}

void ProfilerMeterSettingDialog::OnBusTableItemChanged(QTableWidgetItem* item)
{
    if (item == nullptr || item->tableWidget() == nullptr || item->column() != 0)
        return;
    const TextId name = item->data(Qt::UserRole).toULongLong();
    const auto found = bus_.busVisible.find(name);
    if (found == bus_.busVisible.end())
        return;
    const bool visible = item->checkState() != Qt::Unchecked;
    if (visible == found->second)
        return;
    found->second = visible;
    raise();
    update();
}

} // namespace Qivx::Zel2::Profiler
