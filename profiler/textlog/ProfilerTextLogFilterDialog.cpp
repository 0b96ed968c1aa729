#include "profiler/textlog/ProfilerTextLogFilterDialog.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/window/ProfilerConstants.h"
#include "profiler/window/ProfilerSettings.h"
#include "views/widgets/IgnoreWheelWidgets.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QCursor>
#include <QFrame>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace Qivx::Zel2::Profiler {

namespace {

constexpr std::uint8_t kPerformanceGroup = 12;
constexpr std::array<std::uint8_t, 11> kPerformanceCodes = {9, 13, 14, 15, 16, 17, 18, 19, 23, 24, 25};

bool IsPerformance(std::uint8_t code)
{
    return std::find(kPerformanceCodes.begin(), kPerformanceCodes.end(), code) != kPerformanceCodes.end();
}

bool StateOn(const FilterStates& states, std::uint8_t code)
{
    const auto found = states.find(code);
    return found != states.end() && found->second != 0;
}

bool AllOn(const FilterStates& states)
{
    return std::all_of(states.begin(), states.end(), [](const auto& entry) { return entry.second != 0; });
}

QString PerformanceText(bool some)
{
    return some ? QObject::tr("Performance (Some items are selected)") : QObject::tr("Performance");
}

QTreeWidgetItem* CodeItem(const QString& text, std::uint8_t code, bool checked)
{
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(0, Qt::UserRole, unsigned(code));
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QTreeWidget* CodeTree(QWidget* parent, const char* name)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QLatin1String(name));
    tree->setColumnCount(1);
    tree->setHeaderHidden(true);
    return tree;
}

template <typename Box>
Box* Named(Box* box, const char* name)
{
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

ProfilerTextLogFilterDialog::ProfilerTextLogFilterDialog(ProfilerViewManager* viewManager, QWidget* parent,
                                                         StoreOpener openStore)
    : QDialog(parent), viewManager_(viewManager),
      openStore_(openStore ? std::move(openStore) : StoreOpener(&OpenProfilerSettings)),
      colorMenu_(new QMenu(this))
{
    setObjectName(QStringLiteral("ProfilerTextLogFilterDialog"));
    setWindowTitle(tr("TextLog Filter Settings"));
    resize(736, 752);
    setMaximumSize(900, 16777215);
    auto* grid = new QGridLayout(this);
    auto* vertical = new QVBoxLayout();
    grid->addLayout(vertical, 0, 0);
    auto* tabs = new QTabWidget(this);
    vertical->addWidget(tabs);

    auto* viewTab = new QWidget();
    auto* viewLayout = new QVBoxLayout(viewTab);
    auto* group = new QGroupBox(tr("Filter Settings"), viewTab);
    auto* groupLayout = new QVBoxLayout(group);
    auto* typeRow = new QHBoxLayout();
    typeRow->addWidget(new QLabel(tr("Type"), group));
    typeRow->addStretch();
    typeAll = Named(new QCheckBox(tr("All"), group), "type_all");
    typeRow->addWidget(typeAll);
    groupLayout->addLayout(typeRow);
    typeTreeWidget = CodeTree(group, "typeTreeWidget");
    groupLayout->addWidget(typeTreeWidget);
    auto* actionRow = new QHBoxLayout();
    actionRow->addWidget(new QLabel(tr("Action"), group));
    actionRow->addStretch();
    actionAll = Named(new QCheckBox(tr("All"), group), "action_all");
    actionRow->addWidget(actionAll);
    groupLayout->addLayout(actionRow);
    actionTreeWidget = CodeTree(group, "actionTreeWidget");
    groupLayout->addWidget(actionTreeWidget);
    isUseNumerical = Named(new QCheckBox(tr("Use showing limitation for numerical log"), group), "isUseNumerical");
    groupLayout->addWidget(isUseNumerical);
    auto* numberRow = new QHBoxLayout();
    numberRow->addSpacing(20);
    compareValue = Named(new SprockQt::DoubleSpinBoxIgnoreWheel(group), "compareValue");
    compareValue->setRange(-10000, 10000);
    compareValue->setMaximumWidth(100);
    compareType = Named(new SprockQt::ComboBoxIgnoreWheel(group), "compareType");
    compareType->addItems({tr("Show only if the value is same to or greater than"),
                           tr("Show only if the value is same to or less than")});
    numberRow->addWidget(compareValue);
    numberRow->addWidget(compareType);
    groupLayout->addLayout(numberRow);
    viewLayout->addWidget(group);
    isWithCueSheetName = Named(new QCheckBox(tr("Show Cue name with it's Cue Sheet name"), viewTab), "isWithCueSheetName");
    viewLayout->addWidget(isWithCueSheetName);
    tabs->addTab(viewTab, tr("View Settings"));

    auto* colourTab = new QWidget();
    auto* colourLayout = new QHBoxLayout(colourTab);
    auto* listColumn = new QVBoxLayout();
    auto* addRow = new QHBoxLayout();
    addRow->addSpacing(152);
    addColorItem = Named(new QToolButton(colourTab), "addColorItem");
    addColorItem->setText(QStringLiteral("+"));
    addRow->addWidget(addColorItem);
    listColumn->addLayout(addRow);
    colorItemTree = CodeTree(colourTab, "colorItemTree");
    colorItemTree->setContextMenuPolicy(Qt::CustomContextMenu);
    colorItemTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    colorItemTree->setMinimumWidth(170);
    listColumn->addWidget(colorItemTree);
    colourLayout->addLayout(listColumn);
    auto* arrows = new QVBoxLayout();
    colorItemUp = Named(new QToolButton(colourTab), "colorItemUp");
    colorItemUp->setArrowType(Qt::UpArrow);
    colorItemUp->setEnabled(false);
    colorItemDown = Named(new QToolButton(colourTab), "colorItemDown");
    colorItemDown->setArrowType(Qt::DownArrow);
    colorItemDown->setEnabled(false);
    arrows->addWidget(colorItemUp);
    arrows->addWidget(colorItemDown);
    arrows->addStretch();
    colourLayout->addLayout(arrows);
    auto* line = new QFrame(colourTab);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    colourLayout->addWidget(line);
    colorSettingProperties = Named(new QWidget(colourTab), "colorSettingProperties_2");
    auto* properties = new QGridLayout(colorSettingProperties);
    properties->setColumnStretch(1, 1);
    properties->setColumnMinimumWidth(0, 80);
    properties->addWidget(new QLabel(tr("Setting Name")), 1, 0);
    colorSettingName = Named(new QLineEdit(), "colorSettingName");
    colorSettingName->setEnabled(false);
    properties->addWidget(colorSettingName, 2, 1);
    properties->addWidget(new QLabel(tr("Color")), 3, 0);
    auto* colours = new QHBoxLayout();
    colorSample = Named(new QLabel(tr("Sample")), "colorSample");
    colorSample->setMinimumHeight(60);
    colours->addWidget(colorSample);
    auto* pickers = new QVBoxLayout();
    pickers->addWidget(ColourRow(true));
    pickers->addWidget(ColourRow(false));
    colours->addLayout(pickers, 1);
    properties->addLayout(colours, 4, 1);
    isMatchName = Named(new QCheckBox(), "isMatchName");
    properties->addWidget(isMatchName, 5, 0, Qt::AlignRight);
    properties->addWidget(new QLabel(tr("Match to a specified item types")), 5, 1);
    auto* nameRow = new QHBoxLayout();
    itemTypeBox = Named(new SprockQt::ComboBoxIgnoreWheel(), "itemTypeBox");
    itemTypeBox->addItems({tr("Cue"), tr("CueSheet")});
    itemNameBox = Named(new QLineEdit(), "itemNameBox");
    itemMatchBox = Named(new SprockQt::ComboBoxIgnoreWheel(), "itemMatchBox");
    itemMatchBox->addItems({tr("Partial match"), tr("Complete match")});
    for (QWidget* widget : std::initializer_list<QWidget*>{itemTypeBox, itemNameBox, itemMatchBox}) {
        widget->setEnabled(false);
        nameRow->addWidget(widget);
    }
    properties->addLayout(nameRow, 6, 1);
    isIncludeRelationalItem = Named(new QCheckBox(tr("Include relational items (Only when logging is finished)")),
                                    "isIncludeRelationalItem");
    isIncludeRelationalItem->setEnabled(false);
    properties->addWidget(isIncludeRelationalItem, 10, 1);
    isMatchItemType = Named(new QCheckBox(), "isMatchItemType");
    properties->addWidget(isMatchItemType, 11, 0, Qt::AlignRight);
    properties->addWidget(new QLabel(tr("Match to specified item types")), 11, 1);
    colorItemTypeMatchTree = CodeTree(colorSettingProperties, "colorItemTypeMatchTree");
    colorItemTypeMatchTree->setEnabled(false);
    properties->addWidget(colorItemTypeMatchTree, 12, 1);
    isMatchActions = Named(new QCheckBox(), "isMatchActions");
    properties->addWidget(isMatchActions, 13, 0, Qt::AlignRight);
    properties->addWidget(new QLabel(tr("Match to specified actions")), 13, 1);
    colorActionMatchTree = CodeTree(colorSettingProperties, "colorActionMatchTree");
    colorActionMatchTree->setEnabled(false);
    properties->addWidget(colorActionMatchTree, 14, 1);
    colourLayout->addStretch();
    colourLayout->addWidget(colorSettingProperties);
    tabs->addTab(colourTab, tr("Color Settings"));

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    okButton = Named(new QPushButton(tr("OK"), this), "ok_button");
    cancelButton = Named(new QPushButton(tr("Cancel"), this), "cancel_button");
    applyButton = Named(new QPushButton(tr("Apply"), this), "apply_button");
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(applyButton);
    vertical->addLayout(buttons);
    setWindowFlags(Qt::Tool);

    {
        const std::unique_ptr<QSettings> store = openStore_();
        current_ = std::make_shared<const FilterProperties>(LoadFilterProperties(*store));
    }

    connect(typeTreeWidget, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { OnItemTypeItemChanged(item, &working_.types, typeTreeWidget); });
    connect(actionTreeWidget, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item) { OnActionItemChanged(item, &working_.actions, actionTreeWidget); });
    connect(typeAll, &QCheckBox::toggled, this, [this](bool on) { SetAll(typeTreeWidget, working_.types, on); });
    connect(actionAll, &QCheckBox::toggled, this, [this](bool on) { SetAll(actionTreeWidget, working_.actions, on); });
    connect(isUseNumerical, &QCheckBox::toggled, this, [this](bool on) {
        working_.useNumerical = on;
        compareType->setEnabled(on);
        compareValue->setEnabled(on);
    });
    connect(compareValue, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double value) { working_.compareValue = float(value); });
    connect(compareType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { working_.compareType = std::uint8_t(index); });
    connect(isWithCueSheetName, &QCheckBox::clicked, this, [this](bool on) { working_.withCueSheetName = on; });
    colorSettingProperties->hide();

    QAction* add = colorMenu_->addAction(tr("Add"));
    connect(add, &QAction::triggered, this, &ProfilerTextLogFilterDialog::AddRule);
    connect(addColorItem, &QToolButton::clicked, add, &QAction::trigger);
    removeAction_ = colorMenu_->addAction(tr("Remove"));
    connect(removeAction_, &QAction::triggered, this, &ProfilerTextLogFilterDialog::RemoveRule);
    connect(colorItemTree, &QTreeWidget::customContextMenuRequested, this, [this] {
        removeAction_->setEnabled(!working_.colorSettings.empty() && selectedIndex_ != -1);
        colorMenu_->popup(QCursor::pos());
    });
    connect(colorItemTree, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QModelIndex current = colorItemTree->currentIndex();
        if (!current.isValid())
            return;
        colorSettingName->setEnabled(true);
        selectedIndex_ = current.row();
        if (ColorFilter* rule = Selected()) {
            ShowColorRule(*rule);
            colorSettingProperties->show();
            UpdateUpDownButtons();
        }
    });
    connect(colorItemTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        const int row = colorItemTree->indexOfTopLevelItem(item);
        if (row >= 0 && row < int(working_.colorSettings.size()))
            working_.colorSettings[std::size_t(row)].enabled = item->checkState(0) == Qt::Checked;
    });
    connect(colorItemUp, &QToolButton::clicked, this, [this] { MoveRule(-1); });
    connect(colorItemDown, &QToolButton::clicked, this, [this] { MoveRule(1); });
    connect(colorSettingName, &QLineEdit::editingFinished, this, [this] {
        ColorFilter* rule = Selected();
        if (rule == nullptr)
            return;
        QString name = colorSettingName->text();
        if (name.isEmpty())
            name = tr("Color Setting %1").arg(colorItemTree->topLevelItemCount() + 1);
        rule->name = name;
        if (QTreeWidgetItem* item = colorItemTree->topLevelItem(selectedIndex_))
            item->setText(0, name);
    });
    connect(isMatchName, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* widget : std::initializer_list<QWidget*>{itemTypeBox, itemNameBox, itemMatchBox, isIncludeRelationalItem})
            widget->setEnabled(on);
        if (ColorFilter* rule = Selected())
            rule->matchName = on;
    });
    connect(isIncludeRelationalItem, &QCheckBox::toggled, this, [this](bool on) {
        if (ColorFilter* rule = Selected())
            rule->includeRelationalItem = on;
    });
    connect(itemTypeBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (ColorFilter* rule = Selected())
            rule->nameItemType = index == 0 ? 2 : 4;
    });
    connect(itemNameBox, &QLineEdit::editingFinished, this, [this] {
        if (ColorFilter* rule = Selected())
            rule->nameText = itemNameBox->text();
    });
    connect(itemMatchBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (ColorFilter* rule = Selected())
            rule->matchMode = index == 0 ? 0 : 1;
    });
    connect(isMatchItemType, &QCheckBox::clicked, this, [this](bool on) {
        colorItemTypeMatchTree->setEnabled(on);
        colorItemTypeMatchTree->clearSelection();
        if (ColorFilter* rule = Selected())
            rule->matchItemType = on;
    });
    connect(isMatchActions, &QCheckBox::clicked, this, [this](bool on) {
        colorActionMatchTree->setEnabled(on);
        colorActionMatchTree->clearSelection();
        if (ColorFilter* rule = Selected())
            rule->matchActions = on;
    });
    connect(colorItemTypeMatchTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (ColorFilter* rule = Selected())
            OnItemTypeItemChanged(item, &rule->itemTypes, colorItemTypeMatchTree);
    });
    connect(colorActionMatchTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        if (ColorFilter* rule = Selected())
            OnActionItemChanged(item, &rule->actions, colorActionMatchTree);
    });
    connect(okButton, &QPushButton::clicked, this, [this] {
        auto next = std::make_shared<const FilterProperties>(std::move(working_));
        working_ = *next;
        {
            std::lock_guard lock(currentMutex_);
            current_ = std::move(next);
        }
        Save();
        emit accepted();
        hide();
    });
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        hide();
        reject();
    });
    connect(applyButton, &QPushButton::clicked, this, [this] {
        auto next = std::make_shared<const FilterProperties>(working_);
        {
            std::lock_guard lock(currentMutex_);
            current_ = std::move(next);
        }
        Save();
        emit applied();
    });
}

ProfilerTextLogFilterDialog::~ProfilerTextLogFilterDialog() = default;

FilterPropertiesPtr ProfilerTextLogFilterDialog::GetFilterPropertiesPtr() const
{
    std::lock_guard lock(currentMutex_);
    return current_;
}

QWidget* ProfilerTextLogFilterDialog::ColourRow(bool text)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(text ? tr("Text Color") : tr("Background Color"));
    label->setMaximumWidth(180);
    layout->addWidget(label);
    const auto setColour = [this, text](const QColor& colour) {
        ColorFilter* rule = Selected();
        if (rule == nullptr)
            return;
        (text ? rule->textColor : rule->backgroundColor) = colour;
        ShowSample(*rule);
    };
    for (const QColor& colour : Qivx::Profiler::HighlightColors()) {
        auto* swatch = new QToolButton(this);
        swatch->setFixedSize(16, 16);
        swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(colour.name()));
        connect(swatch, &QToolButton::clicked, this, [setColour, colour] { setColour(colour); });
        layout->addWidget(swatch);
    }
    auto* more = new QToolButton(this);
    more->setText(QStringLiteral("+"));
    connect(more, &QToolButton::clicked, this, [this, text, setColour] {
        ColorFilter* rule = Selected();
        if (rule == nullptr)
            return;
        // Both rows start from the text colour.
        const QColor chosen = QColorDialog::getColor(
            rule->textColor, this, text ? tr("Select Cell Text Color") : tr("Select Cell BackGround Color"));
        if (chosen.isValid())
            setColour(chosen);
        raise();
        update();
    });
    layout->addWidget(more);
    return row;
}

void ProfilerTextLogFilterDialog::ShowSample(const ColorFilter& rule)
{
    colorSample->setStyleSheet(QStringLiteral("background-color: %1; color: %2;")
                                   .arg(rule.backgroundColor.name(), rule.textColor.name()));
}

ColorFilter* ProfilerTextLogFilterDialog::Selected()
{
    if (selectedIndex_ < 0 || selectedIndex_ >= int(working_.colorSettings.size()))
        return nullptr;
    return &working_.colorSettings[std::size_t(selectedIndex_)];
}

void ProfilerTextLogFilterDialog::BuildItemTypeTree(QTreeWidget* tree, const FilterStates& states)
{
    const bool blocked = tree->blockSignals(true);
    tree->clear();
    QTreeWidgetItem* group = CodeItem(PerformanceText(false), kPerformanceGroup, StateOn(states, kPerformanceGroup));
    for (std::uint8_t code = 1; code <= 32; ++code) {
        if (code == kPerformanceGroup)
            continue;
        QTreeWidgetItem* item = CodeItem(QString::fromStdString(ItemTypeToText(code)), code, StateOn(states, code));
        if (IsPerformance(code))
            group->addChild(item);
        else
            tree->addTopLevelItem(item);
    }
    tree->addTopLevelItem(group);
    int on = 0;
    for (std::uint8_t code : kPerformanceCodes) {
        const auto found = states.find(code);
        on += found != states.end() && found->second == 1 ? 1 : 0;
    }
    if (on > 0) {
        group->setText(0, PerformanceText(true));
        group->setCheckState(0, on == int(kPerformanceCodes.size()) ? Qt::Checked : Qt::Unchecked);
    }
    for (std::uint8_t code : {std::uint8_t(34), std::uint8_t(35)})
        tree->addTopLevelItem(CodeItem(QString::fromStdString(ItemTypeToText(code)), code, StateOn(states, code)));
    tree->blockSignals(blocked);
}

void ProfilerTextLogFilterDialog::BuildActionTree(QTreeWidget* tree, const FilterStates& states)
{
    const bool blocked = tree->blockSignals(true);
    tree->clear();
    for (std::uint8_t code = 1; code <= 33; ++code) {
        const auto found = states.find(code);
        tree->addTopLevelItem(CodeItem(QString::fromStdString(ActionToText(code)), code,
                                       !(found != states.end() && found->second == 0)));
    }
    tree->blockSignals(blocked);
}

void ProfilerTextLogFilterDialog::OnItemTypeItemChanged(QTreeWidgetItem* item, FilterStates* states, QTreeWidget* tree)
{
    bool ok = false;
    const unsigned code = item->data(0, Qt::UserRole).toUInt(&ok);
    if (!ok || !states->contains(std::uint8_t(code)))
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    (*states)[std::uint8_t(code)] = checked ? 1 : 0;
    if (code == kPerformanceGroup) {
        // Each child's change rewrites the group's state; give them all the
        // state the group was given.
        const Qt::CheckState state = item->checkState(0);
        for (int i = 0; i < item->childCount(); ++i)
            item->child(i)->setCheckState(0, state);
    } else if (QTreeWidgetItem* parent = item->parent()) {
        bool some = false, all = true;
        for (int i = 0; i < parent->childCount(); ++i) {
            const bool on = parent->child(i)->checkState(0) == Qt::Checked;
            some = some || on;
            all = all && on;
        }
        const bool blocked = tree->blockSignals(true);
        parent->setText(0, PerformanceText(some));
        parent->setCheckState(0, all ? Qt::Checked : Qt::Unchecked);
        (*states)[kPerformanceGroup] = all ? 1 : 0;
        tree->blockSignals(blocked);
    }
    if (tree == typeTreeWidget) {
        const bool blocked = typeAll->blockSignals(true);
        typeAll->setChecked(AllOn(*states));
        typeAll->blockSignals(blocked);
    }
}

void ProfilerTextLogFilterDialog::OnActionItemChanged(QTreeWidgetItem* item, FilterStates* states, QTreeWidget* tree)
{
    bool ok = false;
    const unsigned code = item->data(0, Qt::UserRole).toUInt(&ok);
    if (!ok || !states->contains(std::uint8_t(code)))
        return;
    (*states)[std::uint8_t(code)] = item->checkState(0) == Qt::Checked ? 1 : 0;
    if (tree == actionTreeWidget) {
        const bool blocked = actionAll->blockSignals(true);
        actionAll->setChecked(AllOn(*states));
        actionAll->blockSignals(blocked);
    }
}

void ProfilerTextLogFilterDialog::SetAll(QTreeWidget* tree, FilterStates& states, bool on)
{
    const std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
        item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        bool ok = false;
        const unsigned code = item->data(0, Qt::UserRole).toUInt(&ok);
        if (ok)
            states[std::uint8_t(code)] = on ? 1 : 0;
        for (int i = 0; i < item->childCount(); ++i)
            visit(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        visit(tree->topLevelItem(i));
}

void ProfilerTextLogFilterDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    working_ = *current_;
    RefreshWidgets();
}

void ProfilerTextLogFilterDialog::RefreshWidgets()
{
    BuildItemTypeTree(typeTreeWidget, working_.types);
    BuildActionTree(actionTreeWidget, working_.actions);
    isUseNumerical->setChecked(working_.useNumerical);
    compareType->setEnabled(working_.useNumerical);
    compareValue->setEnabled(working_.useNumerical);
    compareValue->setValue(working_.compareValue);
    compareType->setCurrentIndex(working_.compareType);
    for (auto [box, states] : {std::pair{typeAll, &working_.types}, std::pair{actionAll, &working_.actions}}) {
        const bool blocked = box->blockSignals(true);
        box->setChecked(AllOn(*states));
        box->blockSignals(blocked);
    }
    isWithCueSheetName->setChecked(working_.withCueSheetName);
    colorItemTree->clear();
    for (const ColorFilter& rule : working_.colorSettings)
        AddColorRuleItem(rule, false);
    if (selectedIndex_ >= 0 && selectedIndex_ < int(working_.colorSettings.size())) {
        QTreeWidgetItem* item = colorItemTree->topLevelItem(selectedIndex_);
        colorItemTree->setCurrentItem(item);
        item->setSelected(true);
        ShowColorRule(working_.colorSettings[std::size_t(selectedIndex_)]);
    }
}

void ProfilerTextLogFilterDialog::AddColorRuleItem(const ColorFilter& rule, bool selected)
{
    const bool blocked = colorItemTree->blockSignals(true);
    auto* item = new QTreeWidgetItem(QStringList{rule.name});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, rule.enabled ? Qt::Checked : Qt::Unchecked);
    colorItemTree->addTopLevelItem(item);
    colorItemTree->clearSelection();
    colorItemTree->blockSignals(blocked);
    item->setSelected(selected);
}

void ProfilerTextLogFilterDialog::ShowColorRule(const ColorFilter& shown)
{
    // The handlers below write into the selected rule; work from a copy.
    const ColorFilter rule = shown;
    colorSettingName->setText(rule.name);
    colorSample->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                                   .arg(rule.backgroundColor.name(), rule.textColor.name()));
    isMatchName->setChecked(rule.matchName);
    itemTypeBox->setCurrentIndex(rule.nameItemType == 2 ? 0 : 1);
    itemNameBox->setText(rule.nameText);
    itemMatchBox->setCurrentIndex(rule.matchMode);
    isIncludeRelationalItem->setChecked(rule.includeRelationalItem);
    isMatchItemType->setChecked(rule.matchItemType);
    BuildItemTypeTree(colorItemTypeMatchTree, rule.itemTypes);
    colorItemTypeMatchTree->setEnabled(rule.matchItemType);
    isMatchActions->setChecked(rule.matchActions);
    BuildActionTree(colorActionMatchTree, rule.actions);
    colorActionMatchTree->setEnabled(rule.matchActions);
    update();
}

void ProfilerTextLogFilterDialog::UpdateUpDownButtons()
{
    const int count = int(working_.colorSettings.size());
    if (count < 2) {
        colorItemUp->setEnabled(false);
        colorItemDown->setEnabled(false);
        return;
    }
    colorItemUp->setEnabled(selectedIndex_ > 0);
    colorItemDown->setEnabled(selectedIndex_ >= 0 && selectedIndex_ < count - 1);
}

void ProfilerTextLogFilterDialog::AddRule()
{
    ColorFilter rule = ColorFilter::New();
    rule.name = tr("Color Setting %1").arg(colorItemTree->topLevelItemCount() + 1);
    selectedIndex_ = int(working_.colorSettings.size());
    working_.colorSettings.push_back(rule);
    ShowColorRule(rule);
    AddColorRuleItem(rule, false);
    UpdateUpDownButtons();
    removeAction_->setEnabled(true);
    update();
}

void ProfilerTextLogFilterDialog::RemoveRule()
{
    if (working_.colorSettings.empty() || Selected() == nullptr)
        return;
    working_.colorSettings.erase(working_.colorSettings.begin() + selectedIndex_);
    {
        // The tree's own moving of the current row must not pick the rule.
        const bool blocked = colorItemTree->blockSignals(true);
        delete colorItemTree->takeTopLevelItem(selectedIndex_);
        colorItemTree->blockSignals(blocked);
    }
    const int count = int(working_.colorSettings.size());
    if (count == 0) {
        removeAction_->setEnabled(false);
        colorSettingProperties->hide();
    } else {
        if (selectedIndex_ != count - 1)
            selectedIndex_ = std::max(selectedIndex_ - 1, 0);
        colorItemTree->setCurrentItem(colorItemTree->topLevelItem(selectedIndex_));
        ShowColorRule(working_.colorSettings[std::size_t(selectedIndex_)]);
    }
    UpdateUpDownButtons();
}

void ProfilerTextLogFilterDialog::MoveRule(int offset)
{
    const int to = selectedIndex_ + offset;
    if (Selected() == nullptr || to < 0 || to >= int(working_.colorSettings.size()))
        return;
    std::swap(working_.colorSettings[std::size_t(selectedIndex_)], working_.colorSettings[std::size_t(to)]);
    QTreeWidgetItem* item = colorItemTree->takeTopLevelItem(selectedIndex_);
    colorItemTree->insertTopLevelItem(to, item);
    selectedIndex_ = to;
    colorItemTree->setCurrentItem(item);
    UpdateUpDownButtons();
    update();
}

void ProfilerTextLogFilterDialog::Save()
{
    const std::unique_ptr<QSettings> store = openStore_();
    SaveFilterProperties(*store, *current_);
}

} // namespace Qivx::Zel2::Profiler
