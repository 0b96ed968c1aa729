#include "profiler/timeline/ProfilerTimelinePropertiesViewer.h"

#include "framework/utilities/StringUtility.h"
#include "profiler/core/LogVocabulary.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVariant>

#include <algorithm>
#include <string>
#include <string_view>

namespace Qivx::Zel2::Profiler {

namespace {

using Settings = ProfilerTimelineSettingDialog;

// Orders by a string-pool id, so names group by first appearance.
template <typename Key>
void SortBy(std::vector<TimelineLogItem>& items, Key key, bool largerFirst)
{
    std::stable_sort(items.begin(), items.end(), [&](const TimelineLogItem& a, const TimelineLogItem& b) {
        return largerFirst ? key(a) > key(b) : key(a) < key(b);
    });
}

TextId CueName(const TimelineLogItem& item) { return item.cueNameId; }
TextId CueSheetName(const TimelineLogItem& item) { return item.cueSheetNameId; }

QTreeWidgetItem* Row(const QString& first, const QString& second, std::uint64_t logId)
{
    auto* row = new QTreeWidgetItem(QStringList{first, second});
    row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(logId));
    return row;
}

} // namespace

ProfilerTimelinePropertiesViewer::ProfilerTimelinePropertiesViewer(ProfilerViewManager* viewManager,
                                                                   const StringPool* pool, QWidget* parent)
    : QWidget(parent), viewManager_(viewManager), pool_(pool)
{
    if (objectName().isEmpty())
        setObjectName("ProfilerTimelinePropertiesViewer");
    resize(400, 300);
    setWindowTitle(tr("Form"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName("horizontalLayout");
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabWidget");
    layout->addWidget(tabs_);
    const auto tab = [this](const char* tabName, const char* layoutName, const char* treeName, const QString& title,
                            const QString& first, const QString& second) {
        auto* page = new QWidget(tabs_);
        page->setObjectName(tabName);
        auto* pageLayout = new QHBoxLayout(page);
        pageLayout->setObjectName(layoutName);
        pageLayout->setSpacing(0);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        auto* tree = new QTreeWidget(page);
        tree->setObjectName(treeName);
        tree->setHeaderLabels({first, second});
        pageLayout->addWidget(tree);
        tabs_->addTab(page, title);
        connect(tree, &QTreeWidget::itemSelectionChanged, this, [this, tree] { OnSelectionChanged(tree); });
        return tree;
    };
    cueTree_ = tab("cue_tab", "horizontalLayout_3", "cue_tree", tr("Cue"), tr("Playback Cue"), tr("CueSheet"));
    playerTree_ = tab("player_tab", "horizontalLayout_4", "player_tree", tr("Player"), tr("Player"),
                      tr("Loaded handle information"));
    cueSheetTree_ = tab("cuesheet_tab", "horizontalLayout_2", "cuesheet_tree", tr("CueSheet"), tr("CueSheet"),
                        tr("KCB data size"));
    tabs_->setCurrentIndex(0);
}

QString ProfilerTimelinePropertiesViewer::Text(TextId id) const
{
    if (pool_ == nullptr || id == 0)
        return {};
    const std::string_view text = pool_->GetText(id);
    return QString::fromUtf8(text.data(), int(text.size()));
}

void ProfilerTimelinePropertiesViewer::SetData(Settings::CueListOrder cueListOrder,
                                               Settings::CueSheetOrder cueSheetOrder,
                                               std::vector<TimelineLogItem> logList)
{
    players_.clear();
    playbacks_.clear();
    voices_.clear();
    cueSheets_.clear();
    for (TimelineLogItem& item : logList) {
        switch (item.itemType) {
        case kLogItemPlayer: players_.push_back(std::move(item)); break;
        case kLogItemCue: playbacks_.push_back(std::move(item)); break;
        case kLogItemVoice: voices_.push_back(std::move(item)); break;
        case kLogItemCueSheet: cueSheets_.push_back(std::move(item)); break;
        default: break;
        }
    }
    switch (cueListOrder) {
    case Settings::CueNameAscending: SortBy(playbacks_, CueName, true); break;
    case Settings::CueNameDescending: SortBy(playbacks_, CueName, false); break;
    case Settings::CueSheetNameAscending: SortBy(playbacks_, CueSheetName, true); break;
    case Settings::CueSheetNameDescending: SortBy(playbacks_, CueSheetName, false); break;
    default: break;
    }
    switch (cueSheetOrder) {
    case Settings::NameAscending: SortBy(cueSheets_, CueSheetName, true); break;
    case Settings::NameDescending: SortBy(cueSheets_, CueSheetName, false); break;
    default: break;
    }
    hasData_ = true;
    Refresh();
}

void ProfilerTimelinePropertiesViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Refresh();
}

void ProfilerTimelinePropertiesViewer::Refresh()
{
    if (!isVisible() || !hasData_)
        return;
    playerTree_->clear();
    for (const TimelineLogItem& player : players_)
        playerTree_->addTopLevelItem(Row(Text(player.name), QString::number(player.playerHandle, 16), player.LogId()));

    cueTree_->clear();
    for (const TimelineLogItem& playback : playbacks_) {
        QTreeWidgetItem* row = Row(Text(playback.name), Text(playback.cueSheetNameId), playback.LogId());
        cueTree_->addTopLevelItem(row);
        QTreeWidgetItem* child =
            Row(QStringLiteral("ExPlaybackID : 0x%1").arg(playback.playbackId, 0, 16), QString(), playback.LogId());
        bool attached = false;
        for (const TimelineLogItem& voice : voices_) {
            if (voice.playbackId != playback.playbackId)
                continue;
            if (!attached) {
                row->addChild(child);
                row->setExpanded(true);
                attached = true;
            }
            child->addChild(Row(Text(voice.name), QString(), voice.LogId()));
        }
        if (attached)
            child->setExpanded(true);
        else
            delete child;
    }

    cueSheetTree_->clear();
    for (const TimelineLogItem& sheet : cueSheets_) {
        const auto size = static_cast<std::uint32_t>(sheet.value.Get<std::int32_t>());
        cueSheetTree_->addTopLevelItem(Row(Text(sheet.cueSheetNameId),
                                           QString::fromStdString(SprockQt::StringUtility::FormatByteSize(size, 0)),
                                           sheet.LogId()));
    }
    update();
}

void ProfilerTimelinePropertiesViewer::OnSelectionChanged(QTreeWidget* tree)
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty())
        return;
    bool ok = false;
    const qulonglong logId = selected.front()->data(0, Qt::UserRole).toULongLong(&ok);
    if (ok)
        viewManager_->BroadcastSelection(nullptr, logId);
}

} // namespace Qivx::Zel2::Profiler
