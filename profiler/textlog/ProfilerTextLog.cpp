#include "profiler/textlog/ProfilerTextLog.h"

#include "profiler/core/ProfilerCsvLog.h"
#include "profiler/textlog/ProfilerTextLogFilterDialog.h"
#include "profiler/textlog/ProfilerTextLogTable.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QDesktopServices>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace Qivx::Zel2::Profiler {

namespace {

constexpr int kCsvExportRequest = 5;
constexpr std::uint64_t kNoTime = ~std::uint64_t(0);

void ShowExported(const QString& path)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), ProfilerTextLog::tr("CSV output has been completed."),
                    QMessageBox::Ok | QMessageBox::Open, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (box.exec() == QMessageBox::Open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

ProfilerTextLog::ProfilerTextLog(ProfilerViewManager* viewManager, QWidget* parent, Hooks hooks)
    : QWidget(parent), viewManager_(viewManager), hooks_(std::move(hooks))
{
    if (!hooks_.chooseFolder)
        hooks_.chooseFolder = [](QWidget* owner, const QString& start) {
            return QFileDialog::getExistingDirectory(owner, tr("Save CSV Log File"), start, QFileDialog::ShowDirsOnly);
        };
    if (!hooks_.exported)
        hooks_.exported = ShowExported;
    if (!hooks_.request)
        hooks_.request = [viewManager](int type, std::vector<void*> parameters) {
            if (viewManager != nullptr)
                viewManager->ForwardRequestFromCommand(type, std::move(parameters));
        };
    if (!hooks_.filter) {
        filterDialog_ = new ProfilerTextLogFilterDialog(viewManager_, this);
        hooks_.filter = [dialog = filterDialog_] { return dialog->GetFilterPropertiesPtr(); };
    }
    if (viewManager_ != nullptr)
        host_ = std::make_unique<ViewManagerItemHost>(*viewManager_, pool_);

    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ProfilerTextLog"));
    resize(400, 300);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWindowTitle(tr("Form"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto* vertical = new QVBoxLayout();
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    vertical->addLayout(buttons);
    grid->addLayout(vertical, 0, 0);
    auto* rows = new QHBoxLayout();
    rows->setObjectName(QStringLiteral("horizontalLayout_2"));
    rows->setSpacing(0);
    table_ = new ProfilerTextLogTable(this);
    table_->setObjectName(QStringLiteral("tableView"));
    table_->setStringPool(&pool_);
    positionBar_ = new ProfilerTextLogScrollBar(this);
    rows->addWidget(table_, 1);
    rows->addWidget(positionBar_);
    grid->addLayout(rows, 1, 0);

    provider_ = std::make_unique<ProfilerTextlogDataProvidor>(static_cast<TextLogRecordSource&>(*this), hooks_.filter, *table_);
    connect(table_, &ProfilerTextLogTable::needMoreDataAtBeginning, provider_.get(),
            &ProfilerTextlogDataProvidor::needMoreDataAtFront);
    connect(table_, &ProfilerTextLogTable::needMoreDataAtEnd, provider_.get(),
            &ProfilerTextlogDataProvidor::needMoreDataAtBack);
    table_->setColumns({tr("LogID"), tr("Time"), tr("Type"), tr("Name"), tr("Action"), tr("Value"), tr("Thread ID")});

    connect(positionBar_, &RangeSlider::rangeMove, this, [this](quint64 start, quint64, RangeSlider::Direction direction) {
        if (direction == RangeSlider::DirectionDrag)
            table_->setShowTime(start);
    });
    connect(positionBar_, &RangeSlider::rangeMovedWithDelta, this, [this](quint64 start, quint64 end, qint64 delta) {
        table_->setShowTime(kNoTime);
        if (viewManager_ == nullptr)
            return;
        const std::uint64_t time = delta > 0 ? end : start;
        const auto record = RecordAtOrAfter(time);
        if (record) {
            provider_->setDataFromBaseIndex(record->GetLogId());
            autoScroll_ = false;
        }
    });
    connect(provider_.get(), &ProfilerTextlogDataProvidor::requestUpdate, this, [this] {
        update();
        table_->refresh();
    });
    connect(table_, &ProfilerTextLogTable::selectItem, this, &ProfilerTextLog::Select);
    connect(table_, &ProfilerTextLogTable::changeDrawStartIndex, this, &ProfilerTextLog::FollowTable);
    connect(table_, &ProfilerTextLogTable::doScrollOperation, this, [this] {
        if (viewManager_ != nullptr)
            viewManager_->BroadcastFlag(this, false);
    });

    settingsButton_ = new QPushButton(QCoreApplication::translate("ProfilerSettingsButton", "Settings..."));
    buttons->insertWidget(0, settingsButton_, 1);
    exportButton_ = new QToolButton(this);
    exportButton_->setText(tr("CSV Export"));
    buttons->insertWidget(1, exportButton_);
    moveButton_ = new QToolButton(this);
    moveButton_->setText(tr("Move to the selected time"));
    buttons->addWidget(moveButton_);
    connect(exportButton_, &QToolButton::clicked, this, &ProfilerTextLog::ExportCsv);
    if (filterDialog_ != nullptr) {
        connect(settingsButton_, &QPushButton::clicked, this, [this] {
            filterDialog_->move(QCursor::pos());
            filterDialog_->show();
            filterDialog_->raise();
        });
        connect(filterDialog_, &QDialog::accepted, this, [this] { provider_->ReloadAtFirstRow(); });
        connect(filterDialog_, &ProfilerTextLogFilterDialog::applied, this, [this] { provider_->ReloadAtFirstRow(); });
    }
    connect(moveButton_, &QToolButton::clicked, this, &ProfilerTextLog::MoveToSelectedTime);
}

ProfilerTextLog::~ProfilerTextLog()
{
    if (filterDialog_ != nullptr)
        filterDialog_->hide();
    // The provider's workers go first: they read the table and the pool.
    provider_.reset();
}

std::vector<Objects::CommandBaseObjectPtr> ProfilerTextLog::GetLogsByIndex(std::uint64_t first, std::uint64_t last)
{
    return viewManager_ != nullptr ? viewManager_->GetLogsByIndex(first, last) : std::vector<Objects::CommandBaseObjectPtr>{};
}

Objects::CommandBaseObjectPtr ProfilerTextLog::FindLog(std::uint64_t logId)
{
    return viewManager_ != nullptr ? viewManager_->FindLogs(logId) : nullptr;
}

std::vector<Objects::CommandBaseObjectPtr> ProfilerTextLog::GetNewLogs()
{
    return viewManager_ != nullptr ? viewManager_->GetNewLogs() : std::vector<Objects::CommandBaseObjectPtr>{};
}

std::uint64_t ProfilerTextLog::NewestLogId() const
{
    return viewManager_ != nullptr ? viewManager_->GetSummary()->totalLogCount : 0;
}

void ProfilerTextLog::SetBarLimits(std::uint64_t first, std::uint64_t last)
{
    positionBar_->SetBounds(first, last);
}

void ProfilerTextLog::ResetPane()
{
    {
        std::lock_guard lock(resetMutex_);
        provider_->Reset();
    }
    const bool blocked = positionBar_->blockSignals(true);
    SetBarLimits(0, 100);
    positionBar_->setRange(0, 1);
    positionBar_->SetMinimumSpan(1);
    positionBar_->blockSignals(blocked);
}

void ProfilerTextLog::LogStarted(ProfilerEventInterface*, EventArgs*)
{
    ResetPane();
    if (host_)
        host_->ResetStreamingMbps();
    provider_->SetLogging(true);
    table_->setTextMeasuringSuspended(true);
    autoScroll_ = true;
}

void ProfilerTextLog::LogStopped(ProfilerEventInterface*, EventArgs*)
{
    autoScroll_ = false;
    provider_->SetLogging(false);
    table_->setTextMeasuringSuspended(false);
    table_->startCheckTimer();
}

void ProfilerTextLog::PageLogLoaded(ProfilerEventInterface*, const LogDirectoryInfo&)
{
    ResetPane();
    table_->setTextMeasuringSuspended(false);
    if (viewManager_ != nullptr) {
        const TimeRange range = viewManager_->GetSequencerManager()->GetLogRange();
        const bool blocked = positionBar_->blockSignals(true);
        SetBarLimits(range.first, range.second);
        positionBar_->setRange(0, 1);
        positionBar_->SetMinimumSpan(1);
        positionBar_->blockSignals(blocked);
    }
    autoScroll_ = false;
    provider_->SetLastLogId(NewestLogId());
    provider_->setDataFromBaseIndex(0);
    table_->startCheckTimer();
}

void ProfilerTextLog::AllReset(ProfilerEventInterface*, EventArgs*) { ResetPane(); }

void ProfilerTextLog::TimeElapsed(std::uint64_t, std::uint64_t)
{
    if (viewManager_ == nullptr)
        return;
    const TimeRange range = viewManager_->GetSequencerManager()->GetLogRange();
    SetBarLimits(range.first, range.second);
    provider_->SetLastLogId(NewestLogId());
    if (autoScroll_ && table_->isVisible())
        provider_->AppendNewLogs();
}

void ProfilerTextLog::AutoScrollChanged(ProfilerViewEventInterface*, bool enableAutoScroll)
{
    if (enableAutoScroll != autoScroll_) {
        if (enableAutoScroll)
            table_->stopCheckTimer();
        else
            table_->startCheckTimer();
    }
    autoScroll_ = enableAutoScroll;
}

void ProfilerTextLog::Detached() { table_->stopCheckTimer(); }

void ProfilerTextLog::Select(const RowPtr& row)
{
    if (!row || viewManager_ == nullptr)
        return;
    viewManager_->BroadcastSelection(this, row->LogId());
    const auto sequencer = viewManager_->GetSequencerManager();
    sequencer->SetSelectedTime(row->item->time);
    emit sequencer->updateSelectTime();
}

void ProfilerTextLog::FollowTable()
{
    std::uint64_t time = 0;
    {
        std::lock_guard lock(table_->TableMutex());
        const std::uint64_t index = table_->drawStartIndex();
        if (index >= table_->Rows().size() || !table_->Rows()[index])
            return;
        time = table_->Rows()[index]->item->time;
    }
    const bool blocked = positionBar_->blockSignals(true);
    const std::uint64_t span = positionBar_->End() - positionBar_->Start();
    positionBar_->setRange(time, time + span);
    positionBar_->blockSignals(blocked);
}

void ProfilerTextLog::MoveToSelectedTime()
{
    if (viewManager_ == nullptr)
        return;
    const std::uint64_t time = viewManager_->GetSequencerManager()->GetSelectedTime();
    if (time == kNoTime)
        return;
    const auto record = RecordAtOrAfter(time);
    if (record)
        provider_->setDataFromBaseIndex(record->GetLogId());
}

Objects::CommandBaseObjectPtr ProfilerTextLog::RecordAtOrAfter(std::uint64_t relativeTime) const
{
    const std::uint64_t time = viewManager_->ToAbsoluteTime(relativeTime);
    if (auto exact = viewManager_->FindLogAtTime(time))
        return exact;
    // A drag of the bar or a time picked elsewhere seldom meets a record's
    // time stamp: the first record after it on the page that holds the time.
    Objects::CommandBaseObjectPtr next;
    for (const Objects::CommandBaseObjectPtr& object : viewManager_->GetLogsInRange({time, time}))
        if (object && object->GetTimeStamp() >= time &&
            (!next || object->GetTimeStamp() < next->GetTimeStamp() ||
             (object->GetTimeStamp() == next->GetTimeStamp() && object->GetLogId() < next->GetLogId())))
            next = object;
    return next;
}

void ProfilerTextLog::ExportCsv()
{
    const std::string folder = viewManager_ != nullptr ? viewManager_->GetLogFolderName() : std::string();
    if (folder.empty())
        return;
    const QString dir = hooks_.chooseFolder(this, QString::fromStdString(folder));
    if (dir.isEmpty())
        return;
    // Every state but 0 counts as on, so the types shown with no stored
    // state (-1) are exported too.
    const FilterPropertiesPtr properties = hooks_.filter();
    std::vector<std::uint8_t> items, actions;
    if (properties) {
        for (const auto& [code, state] : properties->types)
            if (state != 0 && code != 12 && code != 33 && code != 36)
                items.push_back(code);
        for (const auto& [code, state] : properties->actions)
            if (state != 0 && code != 34 && code != 35)
                actions.push_back(code);
        std::sort(items.begin(), items.end());
        std::sort(actions.begin(), actions.end());
    }
    const std::string output = dir.toStdString();
    // The name the core will write, so the message names the file written.
    std::string fileName = ProfilerCsvLog::FreeFileName(output, "log.csv");
    std::int32_t firstPage = 0, lastPage = 0;
    std::uint64_t none = 0, itemCount = items.size(), actionCount = actions.size();
    std::string logFolder = folder;
    hooks_.request(kCsvExportRequest,
                   {logFolder.data(), fileName.data(), const_cast<char*>(output.c_str()), &firstPage, &lastPage, &none,
                    nullptr, &none, nullptr, &itemCount, items.data(), &actionCount, actions.data()});
    const QString path = dir + "/" + QString::fromStdString(fileName);
    if (QFileInfo::exists(path))
        hooks_.exported(path);
}

void ProfilerTextLog::closeEvent(QCloseEvent* event)
{
    if (filterDialog_ != nullptr)
        filterDialog_->hide();
    QWidget::closeEvent(event);
}

void ProfilerTextLog::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = table_->verticalScrollBar();
    if (autoScroll_ && viewManager_ != nullptr && bar->value() - event->angleDelta().y() < bar->maximum())
        viewManager_->BroadcastFlag(this, false);
    QWidget::wheelEvent(event);
}

} // namespace Qivx::Zel2::Profiler
