#include "profiler/meters/ProfilerSummaryViewer.h"

#include "framework/utilities/StringUtility.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QTreeWidget>

namespace Qivx::Zel2::Profiler {

namespace {

// The labels go through the general context, as the catalogue keys them.
const char* const kLabels[ProfilerSummaryViewer::kRowCount] = {
    QT_TRANSLATE_NOOP("QObject", "Top time of view"),
    QT_TRANSLATE_NOOP("QObject", "End time of view"),
    QT_TRANSLATE_NOOP("QObject", "Top time of server"),
    QT_TRANSLATE_NOOP("QObject", "End time of server"),
    QT_TRANSLATE_NOOP("QObject", "Total Log count"),
    QT_TRANSLATE_NOOP("QObject", "Error count"),
    QT_TRANSLATE_NOOP("QObject", "Warning count"),
    QT_TRANSLATE_NOOP("QObject", "Max cpu load"),
    QT_TRANSLATE_NOOP("QObject", "Max number of playing voices"),
    QT_TRANSLATE_NOOP("QObject", "Player create count"),
    QT_TRANSLATE_NOOP("QObject", "Player destroy count"),
    QT_TRANSLATE_NOOP("QObject", "Cue playback count"),
    QT_TRANSLATE_NOOP("QObject", "Voice playback count"),
    QT_TRANSLATE_NOOP("QObject", "Log Size"),
};

QString FormText(const char* text) { return QCoreApplication::translate("ProfilerSummaryViewer", text); }

// The all-ones "no time" of a reset log reads as the start.
QString Time(std::uint64_t microseconds)
{
    return QString::fromStdString(FormatClockTime(microseconds == kNoValue ? 0 : microseconds));
}

} // namespace

ProfilerSummaryViewer::ProfilerSummaryViewer(ProfilerViewManager* viewManager, QWidget* parent)
    : QWidget(parent), viewManager_(viewManager), tree_(new QTreeWidget(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ProfilerSummaryViewer"));
    resize(400, 300);
    setWindowTitle(FormText("Form"));
    auto* layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    tree_->setObjectName(QStringLiteral("treeWidget"));
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({FormText("Property"), FormText("Value")});
    tree_->header()->setDefaultSectionSize(210);
    layout->addWidget(tree_, 0, 0, 1, 1);
    for (const char* label : kLabels) {
        const QString text = QCoreApplication::translate("QObject", label);
        if (!text.isEmpty())
            tree_->addTopLevelItem(new QTreeWidgetItem(QStringList{text, QString()}));
    }
    tree_->resizeColumnToContents(0);
}

ProfilerSummaryViewer::~ProfilerSummaryViewer() = default;

void ProfilerSummaryViewer::PageLogLoaded(ProfilerEventInterface*, const LogDirectoryInfo&) { RefreshSummary(); }

void ProfilerSummaryViewer::AllReset(ProfilerEventInterface*, EventArgs*) { RefreshSummary(); }

void ProfilerSummaryViewer::TimeElapsed(std::uint64_t, std::uint64_t) { RefreshSummary(); }

void ProfilerSummaryViewer::RefreshSummary()
{
    if (viewManager_ == nullptr || tree_->topLevelItemCount() < kRowCount)
        return;
    const LogSummary& summary = *viewManager_->GetSummary();
    const QString values[kRowCount - 1] = {
        Time(summary.viewTop),
        Time(summary.viewEnd),
        Time(summary.serverTop),
        Time(summary.serverEnd),
        QString::number(summary.totalLogCount),
        QString::number(summary.errorCount),
        QString::number(summary.warningCount),
        QString::number(summary.maxCpuLoad, 'g', 6),
        QString::number(summary.maxPlayingVoices),
        QString::number(summary.playerCreateCount),
        QString::number(summary.playerDestroyCount),
        QString::number(summary.cuePlaybackCount),
        QString::number(summary.voicePlaybackCount),
    };
    for (int row = 0; row < kRowCount - 1; ++row)
        tree_->topLevelItem(row)->setText(1, values[row]);
    const std::shared_ptr<const LogHeaderRecord> header = viewManager_->GetLogHeader();
    const std::uint64_t size = header ? header->folderSize : 0;
    tree_->topLevelItem(kRowCount - 1)
        ->setText(1, QString::fromStdString(SprockQt::StringUtility::FormatByteSize(size, 0)));
}

} // namespace Qivx::Zel2::Profiler
