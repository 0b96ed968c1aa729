#include "profiler/timeline/ProfilerPerformanceFilterDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace Qivx::Zel2::Profiler {

namespace {

constexpr LogItemType kRowTypes[] = {
    kLogItemCpuLoad,           kLogItemVoiceCount,          kLogItemAverageServerTime, kLogItemAverageServerInterval,
    kLogItemPeakServerTime,    kLogItemPeakServerInterval,  kLogItemCueCountInCategory, kLogItemStreamingVoiceCount,
    kLogItemStreamingTotalMbps, kLogItemVoiceCountPerVoicePool, kLogItemGameVariable,
};

Qt::CheckState StateOf(bool on) { return on ? Qt::Checked : Qt::Unchecked; }

bool AllVisible(const ProfilerPerformanceTrackPropertyManager::PropertyList& list)
{
    return std::all_of(list.begin(), list.end(), [](const auto& record) { return record->visible; });
}

} // namespace

ProfilerPerformanceFilterDialog::ProfilerPerformanceFilterDialog(ProfilerPerformanceTrackPropertyManager* manager,
                                                                 QWidget* parent)
    : QDialog(parent), manager_(manager)
{
    setObjectName("ProfilerPerformanceFilterDialog");
    setWindowTitle(tr("Performance Viewer Settings"));
    resize(400, 300);
    setWindowFlag(Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* vertical = new QVBoxLayout(this);
    vertical->setObjectName("verticalLayout");
    auto* top = new QHBoxLayout();
    top->setObjectName("horizontalLayout_2");
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    checkAll_ = new QCheckBox(tr("All"), this);
    checkAll_->setObjectName("checkAll");
    top->addWidget(checkAll_);
    vertical->addLayout(top);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("treeWidget");
    tree_->headerItem()->setText(0, QStringLiteral("1"));
    tree_->header()->setVisible(false);
    vertical->addWidget(tree_);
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

    TakeSnapshot();
    connect(tree_, &QTreeWidget::itemChanged, this, &ProfilerPerformanceFilterDialog::OnItemChanged);
    connect(checkAll_, &QCheckBox::clicked, this, &ProfilerPerformanceFilterDialog::OnCheckAll);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(apply_, &QPushButton::clicked, this, &ProfilerPerformanceFilterDialog::Apply);
    connect(cancel_, &QPushButton::clicked, this, &ProfilerPerformanceFilterDialog::Cancel);
}

ProfilerPerformanceFilterDialog::~ProfilerPerformanceFilterDialog() = default;

void ProfilerPerformanceFilterDialog::TakeSnapshot()
{
    snapshot_ = {manager_->GeneralList(), manager_->CategoryList(), manager_->VoicePoolList(),
                 manager_->GameVariableList()};
}

void ProfilerPerformanceFilterDialog::showEvent(QShowEvent* event)
{
    RebuildTree();
    QDialog::showEvent(event);
}

void ProfilerPerformanceFilterDialog::RebuildTree()
{
    const QSignalBlocker blocker(tree_);
    tree_->clear();
    bool anyVisible = false;
    for (const LogItemType type : kRowTypes) {
        const auto record = manager_->FindTypeProperty(type);
        if (!record)
            continue;
        auto row = std::make_unique<QTreeWidgetItem>(QStringList{QString::fromStdString(ItemTypeToText(type))});
        row->setCheckState(0, StateOf(record->visible));
        anyVisible = anyVisible || record->visible;
        if (ProfilerPerformanceTrackPropertyManager::IsNamedType(type)) {
            const PropertyList names = type == kLogItemCueCountInCategory       ? manager_->CategoryList()
                                       : type == kLogItemVoiceCountPerVoicePool ? manager_->VoicePoolList()
                                                                                : manager_->GameVariableList();
            if (names.empty())
                continue;
            for (const auto& named : names) {
                auto* child = new QTreeWidgetItem(row.get(), QStringList{QString::fromStdString(named->name)});
                child->setCheckState(0, StateOf(named->visible));
            }
            row->setCheckState(0, StateOf(AllVisible(names)));
        }
        tree_->addTopLevelItem(row.release());
    }
    const QSignalBlocker allBlocker(checkAll_);
    checkAll_->setChecked(anyVisible);
}

ProfilerPerformanceTrackPropertyManager::TrackPropertiesPtr
ProfilerPerformanceFilterDialog::FindRecord(const QString& text) const
{
    for (const PropertyList* list : {&manager_->GeneralList(), &manager_->CategoryList(), &manager_->VoicePoolList(),
                                     &manager_->GameVariableList()})
        for (const auto& record : *list)
            if (QString::fromStdString(record->name) == text)
                return record;
    return {};
}

void ProfilerPerformanceFilterDialog::OnItemChanged(QTreeWidgetItem* item, int /*column*/)
{
    const auto record = FindRecord(item->text(0));
    if (!record)
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    if (record->hasNamedTracks) {
        const QSignalBlocker blocker(tree_);
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* child = item->child(i);
            child->setCheckState(0, item->checkState(0));
            if (const auto named = FindRecord(child->text(0)))
                named->visible = checked;
        }
    } else {
        record->visible = checked;
        if (QTreeWidgetItem* parent = item->parent()) {
            bool any = false;
            for (int i = 0; i < parent->childCount(); ++i)
                any = any || parent->child(i)->checkState(0) == Qt::Checked;
            const QSignalBlocker blocker(tree_);
            parent->setCheckState(0, StateOf(any));
        }
    }
    UpdateCheckAll();
}

void ProfilerPerformanceFilterDialog::UpdateCheckAll()
{
    const bool any = AllVisible(manager_->GeneralList()) || AllVisible(manager_->CategoryList()) ||
                     AllVisible(manager_->VoicePoolList()) || AllVisible(manager_->GameVariableList());
    const QSignalBlocker blocker(checkAll_);
    checkAll_->setChecked(any);
}

void ProfilerPerformanceFilterDialog::OnCheckAll()
{
    const Qt::CheckState state = checkAll_->checkState();
    {
        const QSignalBlocker blocker(tree_);
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = tree_->topLevelItem(i);
            row->setCheckState(0, state);
            for (int k = 0; k < row->childCount(); ++k)
                row->child(k)->setCheckState(0, state);
        }
    }
    const bool visible = checkAll_->isChecked();
    for (const auto& record : manager_->GeneralList())
        if (!record->hasNamedTracks)
            record->visible = visible;
    for (const PropertyList* list : {&manager_->CategoryList(), &manager_->VoicePoolList(), &manager_->GameVariableList()})
        for (const auto& record : *list)
            record->visible = visible;
}

void ProfilerPerformanceFilterDialog::Apply()
{
    TakeSnapshot();
    emit applied();
}

void ProfilerPerformanceFilterDialog::Cancel()
{
    manager_->SetGeneralList(snapshot_.general);
    manager_->SetCategoryList(snapshot_.categories);
    manager_->SetVoicePoolList(snapshot_.voicePools);
    manager_->SetGameVariableList(snapshot_.gameVariables);
    emit rejected();
}

} // namespace Qivx::Zel2::Profiler
