#include "profiler/window/ProfilerMasterBus.h"

#include "profiler/meters/LevelMeter.h"
#include "profiler/meters/MeterLevels.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/window/ProfilerMasterBusPropertyDialog.h"
#include "profiler/window/ProfilerResources.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMargins>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Qivx::Zel2::Profiler {

namespace {

constexpr double kSilence = kMeterSilence;

QString BusText(const char* text) { return QCoreApplication::translate("ProfilterMasterBus", text); }

QLabel* CentredLabel(const char* name, int pointSize, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

} // namespace

SettingButton::SettingButton(QWidget* parent) : QWidget(parent)
{
    InitializeProfilerResources();
    pixmap_.load(QStringLiteral(":/images/images/button_settings.png"));
}

void SettingButton::mouseMoveEvent(QMouseEvent* event)
{
    if (event->pos() == QPoint(0, 0)) {
        hovered_ = false;
        return;
    }
    const bool inside = rect_.translated(hitOffsetX_, hitOffsetY_).contains(event->pos());
    if (inside != hovered_) {
        hovered_ = inside;
        update();
    }
}

void SettingButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
}

void SettingButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hovered_)
        emit pushButton();
    pressed_ = false;
}

void SettingButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(rect_.toRect(), pixmap_);
    painter.restore();
}

void SettingButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rect_ = QRectF(0, 0, width(), height());
}

ProfilerMasterBus::ProfilerMasterBus(ProfilerViewManager* viewManager, QWidget* parent,
                                     std::function<std::unique_ptr<QSettings>()> openStore)
    : QWidget(parent), viewManager_(viewManager),
      dialog_(new ProfilerMasterBusPropertyDialog(viewManager, this, std::move(openStore))),
      meter_(new ::LevelMeter(this)), button_(new SettingButton(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ProfilterMasterBus"));
    resize(400, 300);
    setWindowTitle(BusText("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 8);
    caption_ = CentredLabel("label", 10, BusText("Peak[dB]"), this);
    valueText_ = CentredLabel("valueText", 32, BusText("---"), this);
    layout->addWidget(caption_);
    layout->addWidget(valueText_);
    layout->insertWidget(0, button_, 0);
    meter_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    layout->addWidget(meter_, 1);

    button_->setMouseTracking(true);
    button_->setFixedSize(32, 32);
    button_->setStyleSheet(QStringLiteral("background-color: #ff0000;"));
    meter_->SetMargins(QMargins(22, 8, 12, 8));
    meter_->SetChannelCount(8);
    meter_->SetTextColor(palette().color(QPalette::Text));
    meter_->SetBackgroundColor(palette().color(QPalette::Base));
    applyMeterSettings();

    connect(button_, &SettingButton::pushButton, this, [this] {
        dialog_->move(QCursor::pos());
        dialog_->show();
        dialog_->raise();
    });
    connect(dialog_, &QDialog::accepted, this, [this] {
        applyMeterSettings();
        dialog_->hide();
    });
    connect(dialog_, &ProfilerMasterBusPropertyDialog::applied, this, &ProfilerMasterBus::applyMeterSettings);
    connect(dialog_, &QDialog::rejected, dialog_, &QDialog::hide);
}

ProfilerMasterBus::~ProfilerMasterBus() = default;

void ProfilerMasterBus::applyMeterSettings()
{
    const MasterBusViewSettings& settings = dialog_->GetSettings();
    meter_->SetRange(settings.minValue, settings.maxValue);
    meter_->SetDivisionCount(settings.yTic);
    meter_->SetChannelCount(settings.numCh);
    meter_->update();
}

void ProfilerMasterBus::showBusRecord(const Objects::KsrBusAnalyzeInfoAllCh& record)
{
    const int count = std::min<int>(meter_->ChannelCount(), std::min<int>(record.numCh, int(record.channelLevels.size())));
    QList<double> levels;
    double peak = kSilence;
    for (int channel = 0; channel < count; ++channel) {
        const float amplitude = record.channelLevels[std::size_t(channel)].peakLevel;
        levels.push_back(AmplitudeToDecibels(amplitude));
        peak = std::max(peak, levels.back());
    }
    meter_->SetLevels(levels);
    valueText_->setText(peak == kSilence ? BusText("---") : QString::number(peak, 'g', 3));
    update();
}

void ProfilerMasterBus::StoreBusRecords(const std::vector<Objects::CommandBaseObjectPtr>& objects)
{
    for (const Objects::CommandBaseObjectPtr& object : objects)
        if (auto bus = std::dynamic_pointer_cast<const Objects::KsrBusAnalyzeInfoAllCh>(object))
            records_.push_back(std::move(bus));
}

void ProfilerMasterBus::PageLogLoaded(ProfilerEventInterface*, const LogDirectoryInfo&)
{
    if (viewManager_ == nullptr)
        return;
    const TimeRange shown = viewManager_->GetSequencerManager()->GetShowRange();
    windowStart_ = shown.first;
    windowEnd_ = shown.second;
    records_.clear();
    StoreBusRecords(viewManager_->GetNewLogs());
}

void ProfilerMasterBus::TimeElapsed(std::uint64_t, std::uint64_t)
{
    if (viewManager_ == nullptr)
        return;
    StoreBusRecords(viewManager_->GetNewLogs());
    if (followNewest_ && !records_.empty())
        showBusRecord(*records_.back());
}

void ProfilerMasterBus::AutoScrollChanged(ProfilerViewEventInterface*, bool enableAutoScroll)
{
    followNewest_ = enableAutoScroll;
}

void ProfilerMasterBus::TimeSelected(ProfilerViewEventInterface*, TimeRange, std::uint64_t time)
{
    if (viewManager_ == nullptr)
        return;
    if (time < windowStart_ || time > windowEnd_) {
        followNewest_ = false;
        viewManager_->GetSequencerManager()->SetAutoScroll(false);
        windowStart_ = time > kWindowHalfUs ? time - kWindowHalfUs : 0;
        windowEnd_ = time > ~std::uint64_t(0) - kWindowHalfUs ? ~std::uint64_t(0) : time + kWindowHalfUs;
        records_.clear();
        StoreBusRecords(viewManager_->GetLogsInRange(viewManager_->ToAbsoluteRange({windowStart_, windowEnd_}),
                                                     CommandIndexSet{163, 192}));
    }
    // The last record at or before the time, also when every record is earlier.
    const std::uint64_t absolute = viewManager_->ToAbsoluteTime(time);
    const auto later = std::upper_bound(records_.begin(), records_.end(), absolute,
                                        [](std::uint64_t t, const BusRecord& record) { return t < record->GetTimeStamp(); });
    if (later != records_.begin())
        showBusRecord(**std::prev(later));
}

void ProfilerMasterBus::AllReset(ProfilerEventInterface*, EventArgs*)
{
    records_.clear();
    valueText_->setText(BusText("---"));
    QList<double> silent;
    for (int channel = 0; channel < dialog_->GetSettings().numCh; ++channel)
        silent.push_back(kSilence);
    meter_->SetLevels(silent);
}

} // namespace Qivx::Zel2::Profiler
