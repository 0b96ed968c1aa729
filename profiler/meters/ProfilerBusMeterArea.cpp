#include "profiler/meters/ProfilerBusMeterArea.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/meters/MeterLevels.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMargins>
#include <QPainter>
#include <QPaintEvent>
#include <QRect>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace Qivx::Zel2::Profiler {

// --- label -----------------------------------------------------------------

ProfilerBusMeterLabelArea::ProfilerBusMeterLabelArea(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title)
{
}

QString ProfilerBusMeterLabelArea::ValueText() const
{
    // NaN compares false: it shows as no value.
    return !(value_ > kMeterSilence) ? QStringLiteral("---") : QString::number(value_, 'f', 2);
}

bool ProfilerBusMeterLabelArea::Highlighted() const
{
    return (display_.isEnableHighlightMaxValue && value_ >= display_.highlightMaxValue) ||
           (display_.isEnableHighlightMinValue && value_ <= display_.highlightMinValue);
}

void ProfilerBusMeterLabelArea::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    QFont font = painter.font();
    font.setPointSize(std::max(titlePointSize_, 1));
    painter.setFont(font);
    const int third = height() / 3;
    painter.drawText(QRect(0, 0, width(), third), Qt::AlignHCenter | Qt::AlignVCenter, title_);
    font.setPointSize(std::max(valuePointSize_, 1));
    painter.setFont(font);
    if (Highlighted())
        painter.setPen(QColor::fromHsv(10, 255, 255));
    painter.drawText(QRect(0, third, width(), height() - third), Qt::AlignHCenter | Qt::AlignVCenter, ValueText());
}

void ProfilerBusMeterLabelArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int h = event->size().height();
    titlePointSize_ = FitFontPointSize(h / 3);
    valuePointSize_ = FitFontPointSize(h - h / 3);
}

int ProfilerBusMeterLabelArea::FitFontPointSize(int target) const
{
    QFont fitted = font();
    // A font sized in pixels has no point size to grow.
    if (fitted.pointSize() <= 0)
        return titlePointSize_;
    while (QFontMetrics(fitted).height() < target && fitted.pointSize() < 400)
        fitted.setPointSize(fitted.pointSize() + 1);
    return fitted.pointSize();
}

// --- level meter with limit bands ------------------------------------------

namespace {

// The range the bands divide by, never below 1 so a flat range stays finite.
double BandRange(const MeterDisplaySettings& display)
{
    const double range = std::fabs(display.yMaxValue - display.yMinValue);
    return range > 1.0 ? range : 1.0;
}

} // namespace

QRect ProfilerBusLevelMeterWrap::UpperBand() const
{
    if (!display_.isEnableHighlightMaxValue)
        return {};
    const double d = BandRange(display_);
    const int h = height();
    const double top = display_.yMaxValue - std::min(display_.yMaxValue, display_.highlightMaxValue);
    return QRect(4, 0, width() - 8, int(std::trunc(std::fabs(h * top / d))));
}

QRect ProfilerBusLevelMeterWrap::LowerBand() const
{
    if (!display_.isEnableHighlightMinValue)
        return {};
    const double d = BandRange(display_);
    const int h = height();
    const double f =
        std::min(std::fabs(std::max(display_.yMinValue, display_.highlightMinValue) - display_.yMinValue), d) / d;
    const int top = int(std::trunc(h * (1.0 - f)));
    return QRect(4, top, width() - 8, std::abs(h - top));
}

void ProfilerBusLevelMeterWrap::paintEvent(QPaintEvent* event)
{
    LevelMeter::paintEvent(event);
    QPainter painter(this);
    const QColor band(254, 0, 0, 64);
    for (const QRect& rect : {UpperBand(), LowerBand()})
        if (rect.height() > 0 && rect.width() > 0)
            painter.fillRect(rect, band);
}

// --- column ----------------------------------------------------------------

ProfilerBusMeter::ProfilerBusMeter(StringPool& pool, TextId name, std::uint8_t busNumber, MeterType type,
                                   std::shared_ptr<ProfilerMeterSettingManager> settings, QWidget* parent)
    : QWidget(parent), name_(name), busNumber_(busNumber), type_(type), settings_(std::move(settings))
{
    const QString unit = type_ != MeterType::Loudness ? QStringLiteral("dB") : QStringLiteral("LKFS");
    label_ = new ProfilerBusMeterLabelArea(pool.GetQString(name_) + QStringLiteral(" [%1]").arg(unit), this);
    label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label_->setFixedSize(140, 55);
    meter_ = new ProfilerBusLevelMeterWrap(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    setMinimumHeight(1);
    setFixedWidth(140);
    ApplySettings();
    meter_->SetScaleVisible(false);
    meter_->SetMargins(QMargins(4, 0, 4, 0));
    meter_->SetMeterBackgroundColor(QColor(18, 18, 34));
    meter_->SetBackgroundColor(QColor(32, 32, 34));
    if (type_ == MeterType::Loudness)
        meter_->SetChannelCount(1);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(label_);
    layout_->addWidget(meter_);
    layout_->addItem(new QSpacerItem(1, 8, QSizePolicy::Fixed, QSizePolicy::Fixed));
}

void ProfilerBusMeter::ApplySettings()
{
    MeterDisplaySettings display;
    if (type_ == MeterType::Loudness) {
        display = settings_->GetLoudnessSettings();
    } else {
        if (settings_->GetBusSettings().busColors.count(name_) == 0)
            settings_->AddBusSetting(busNumber_, name_);
        const BusMeterSettings& bus = settings_->GetBusSettings();
        display = bus;
        const auto color = bus.busColors.find(name_);
        if (color != bus.busColors.end())
            SetBarColor(color->second);
    }
    meter_->SetDisplay(display);
    label_->SetDisplay(display);
    meter_->SetRange(display.yMinValue, display.yMaxValue);
    meter_->SetDivisionCount(display.yTicCount);
}

void ProfilerBusMeter::Refresh()
{
    ApplySettings();
    update();
    meter_->update();
    label_->update();
}

void ProfilerBusMeter::SetLevels(const QList<double>& levels)
{
    meter_->SetLevels(levels);
    double largest = -1000.0;
    for (const double level : levels)
        largest = std::max(largest, level);
    label_->SetValue(largest);
    update();
    label_->update();
}

void ProfilerBusMeter::ResetLevel()
{
    meter_->Reset();
    label_->SetValue(kMeterSilence);
    update();
    label_->update();
}

void ProfilerBusMeter::SetChannelCount(int count)
{
    meter_->SetChannelCount(count);
    meter_->SetBarSpacing(2);
}

void ProfilerBusMeter::SetBarColor(const QColor& color)
{
    meter_->SetBarBottomColor(color);
    meter_->SetBarTopColor(color);
}

// --- area ------------------------------------------------------------------

ProfilerBusMeterArea::ProfilerBusMeterArea(MeterType type, StringPool& pool,
                                           std::shared_ptr<ProfilerMeterSettingManager> settings, QWidget* parent)
    : QWidget(parent), type_(type), pool_(pool), settings_(std::move(settings))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    scroll_ = new QScrollArea(this);
    auto* content = new QWidget();
    row_ = new QHBoxLayout(content);
    liveUpdate_ = true;
    if (type_ == MeterType::Loudness) {
        moment_ = pool_.Intern(std::string_view("Moment"));
        shortTerm_ = pool_.Intern(std::string_view("ShortTerm"));
        integrated_ = pool_.Intern(std::string_view("Integrated"));
        AddMeter(moment_, 0, QColor(223, 223, 223));
        AddMeter(shortTerm_, 1, QColor::fromHsv(180, 255, 255));
        AddMeter(integrated_, 2, QColor::fromHsv(140, 255, 255));
    }
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    row_->addItem(new QSpacerItem(80, 32, QSizePolicy::Expanding, QSizePolicy::Minimum));
    scroll_->setWidget(content);
    scroll_->verticalScrollBar()->setEnabled(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(scroll_);
    connect(settings_.get(), &ProfilerMeterSettingManager::UpdateProperties, this, &ProfilerBusMeterArea::UpdateWidgets);
}

void ProfilerBusMeterArea::AddMeter(TextId name, std::uint32_t index, const QColor& color)
{
    auto* meter = new ProfilerBusMeter(pool_, name, std::uint8_t(index), type_, settings_, this);
    meter->SetBarColor(color);
    row_->insertWidget(int(std::min<std::uint32_t>(index, 0x7FFFFFFF)), meter);
    columns_.push_back({name, index, meter});
}

ProfilerBusMeter* ProfilerBusMeterArea::FindColumn(TextId name, std::uint32_t index) const
{
    for (const Column& column : columns_)
        if (column.name == name && column.index == index)
            return column.meter;
    return nullptr;
}

void ProfilerBusMeterArea::ApplyLogItem(const MeterLogItem& item)
{
    if (type_ != MeterType::Loudness && item.itemType == kLogItemBusPeaksAndRms) {
        ProfilerBusMeter* column = FindColumn(item.name, item.busNumber);
        if (column == nullptr) {
            settings_->AddBusSetting(item.busNumber, item.name);
            const auto& colors = settings_->GetBusSettings().busColors;
            const auto color = colors.find(item.name);
            AddMeter(item.name, item.busNumber, color != colors.end() ? color->second : QColor::fromHsv(140, 255, 255));
            column = columns_.back().meter;
        }
        settings_->UpdateBusVisible(item.name);
        column->SetChannelCount(item.channelCount);
        QList<double> levels;
        for (const auto& channel : item.channelLevels)
            levels << AmplitudeToDecibels(type_ == MeterType::Peak ? channel.peakLevel : channel.rmsLevel);
        column->SetLevels(levels);
        return;
    }
    if (type_ == MeterType::Loudness && IsLoudnessItemType(item.itemType)) {
        const std::pair<TextId, float> values[] = {
            {moment_, item.momentary}, {shortTerm_, item.shortTerm}, {integrated_, item.integrated}};
        for (std::uint32_t index = 0; index < 3; ++index)
            if (ProfilerBusMeter* column = FindColumn(values[index].first, index))
                column->SetLevels({double(values[index].second)});
    }
}

void ProfilerBusMeterArea::ApplyLogItems(const std::vector<MeterLogItem>& items)
{
    if (items.empty()) {
        for (const Column& column : columns_)
            column.meter->ResetLevel();
        return;
    }
    ApplyLogItemRange(items.begin(), items.end());
}

void ProfilerBusMeterArea::ApplyLogItemRange(std::vector<MeterLogItem>::const_iterator first,
                                             std::vector<MeterLogItem>::const_iterator last)
{
    for (; first != last; ++first)
        ApplyLogItem(*first);
}

void ProfilerBusMeterArea::ApplyNewLogItems(const std::vector<MeterLogItem>& items)
{
    if (liveUpdate_)
        ApplyLogItems(items);
}

void ProfilerBusMeterArea::ClearLevels()
{
    QList<double> silent;
    for (int channel = 0; channel < 8; ++channel)
        silent << kMeterSilence;
    for (const Column& column : columns_)
        column.meter->SetLevels(silent);
}

void ProfilerBusMeterArea::UpdateWidgets()
{
    if (type_ == MeterType::Loudness) {
        const LoudnessMeterSettings& loudness = settings_->GetLoudnessSettings();
        const std::pair<TextId, bool> shown[] = {
            {moment_, loudness.isShowMoment}, {shortTerm_, loudness.isShowShortTerm}, {integrated_, loudness.isShowIntegrated}};
        for (std::uint32_t index = 0; index < 3; ++index)
            if (ProfilerBusMeter* column = FindColumn(shown[index].first, index)) {
                column->setVisible(shown[index].second);
                column->Refresh();
            }
        return;
    }
    const BusMeterSettings bus = settings_->GetBusSettings();
    for (const Column& column : columns_) {
        const auto visible = bus.busVisible.find(column.name);
        if (visible != bus.busVisible.end())
            column.meter->setVisible(visible->second);
        column.meter->Refresh();
    }
    update();
}

} // namespace Qivx::Zel2::Profiler
