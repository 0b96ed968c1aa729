#include "profiler/timeline/ProfilerTimelineSettingDialog.h"

#include "profiler/window/ProfilerSettings.h"
#include "views/widgets/IgnoreWheelWidgets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <QVariant>

#include <memory>
#include <random>

namespace Qivx::Zel2::Profiler {

namespace {

const char* const kGroup = "timeline";
const QString kColorPrefix = QStringLiteral("tavenControlColor-");
constexpr int kRowHeight = 30;

std::mt19937& ColorGenerator()
{
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}

QString ToQString(const std::string& name) { return QString::fromUtf8(name.data(), int(name.size())); }

} // namespace

ProfilerTimelineSettingDialog::ProfilerTimelineSettingDialog(QWidget* parent) : QDialog(parent)
{
    chooser_ = [](const QColor& start, QWidget* owner) {
        return QColorDialog::getColor(start, owner, tr("Select Taven Control Value Color"));
    };
    BuildForm();
    setWindowFlag(Qt::Tool);
    Load();

    connect(showCueTrack_, &QRadioButton::clicked, this, [this](bool checked) {
        if (checked)
            working_.trackType = kCueTracks;
    });
    connect(showPlayerTrack_, &QRadioButton::clicked, this, [this](bool checked) {
        if (checked)
            working_.trackType = kPlayerTracks;
    });
    connect(moveUpdatedTracks_, &QCheckBox::clicked, this,
            [this](bool checked) { working_.moveUpdatedTrack = checked; });
    connect(cueListOrder_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { working_.cueListOrder = index; });
    connect(cueSheetListOrder_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { working_.cueSheetOrder = index; });
    connect(table_, &QTableWidget::cellDoubleClicked, this, &ProfilerTimelineSettingDialog::OnCellDoubleClicked);
    connect(table_, &QTableWidget::itemChanged, this, &ProfilerTimelineSettingDialog::OnItemChanged);
    connect(ok_, &QPushButton::clicked, this, &ProfilerTimelineSettingDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &ProfilerTimelineSettingDialog::OnCancel);
    connect(apply_, &QPushButton::clicked, this, &ProfilerTimelineSettingDialog::OnApply);
}

ProfilerTimelineSettingDialog::~ProfilerTimelineSettingDialog() = default;

void ProfilerTimelineSettingDialog::BuildForm()
{
    if (objectName().isEmpty())
        setObjectName("ProfilerTimelineSettingDialog");
    setWindowTitle(tr("Timeline Settings"));
    resize(425, 476);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setMaximumWidth(425);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName("verticalLayout");

    auto* group = new QGroupBox(tr("Track Type"), this);
    group->setObjectName("groupBox");
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setObjectName("verticalLayout_2");
    showCueTrack_ = new QRadioButton(tr("Cue"), group);
    showCueTrack_->setObjectName("showCueTrack");
    showCueTrack_->setChecked(true);
    showPlayerTrack_ = new QRadioButton(tr("Player"), group);
    showPlayerTrack_->setObjectName("showPlayerTrack");
    groupLayout->addWidget(showCueTrack_);
    groupLayout->addWidget(showPlayerTrack_);
    layout->addWidget(group);

    moveUpdatedTracks_ = new QCheckBox(tr("Move updated tracks to top automatically"), this);
    moveUpdatedTracks_->setObjectName("moveUpdatedTracks");
    layout->addWidget(moveUpdatedTracks_);

    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName("tavenControlTable");
    table_->setHorizontalHeaderLabels({tr("TAVEN Control Name"), tr("Color")});
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setAlternatingRowColors(true);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setMinimumSectionSize(140);
    table_->horizontalHeader()->setDefaultSectionSize(160);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);
    table_->verticalHeader()->setCascadingSectionResizes(false);
    table_->verticalHeader()->setStretchLastSection(false);
    table_->setStyleSheet(QStringLiteral("tavenControlTable::item:focus { \n\tbackground-color:transparent;\n"
                                         "\tborder:  2px solid  rgb(54, 67, 164);\n};"));
    layout->addWidget(table_);

    auto* lists = new QGroupBox(tr("List View Setting"), this);
    lists->setObjectName("groupBox_2");
    auto* listsLayout = new QVBoxLayout(lists);
    listsLayout->setObjectName("verticalLayout_3");
    const auto row = [lists, listsLayout](const char* layoutName, const char* labelName, const QString& text,
                                          const char* boxName, const QStringList& entries) {
        auto* line = new QHBoxLayout();
        line->setObjectName(layoutName);
        auto* label = new QLabel(text, lists);
        label->setObjectName(labelName);
        auto* box = new SprockQt::ComboBoxIgnoreWheel(lists);
        box->setObjectName(boxName);
        box->addItems(entries);
        line->addWidget(label);
        line->addWidget(box);
        listsLayout->addLayout(line);
        return box;
    };
    cueListOrder_ = row("horizontalLayout_2", "label", tr("Cue list order"), "cueListOrder",
                        {tr("Same as Timeline order"), tr("Cue Name Ascending"), tr("Cue Name Descending"),
                         tr("CueSheet Name Acending"), tr("CueSheet Name Descending")});
    cueSheetListOrder_ = row("horizontalLayout_3", "label_2", tr("CueSheet list order"), "cueSheetListOrder",
                             {tr("Not Specified"), tr("Name Ascending"), tr("Name Descending")});
    layout->addWidget(lists);

    auto* buttons = new QHBoxLayout();
    buttons->setObjectName("horizontalLayout");
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ok_ = new QPushButton(tr("OK"), this);
    ok_->setObjectName("ok_button");
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName("cancel_button");
    apply_ = new QPushButton(tr("Apply"), this);
    apply_->setObjectName("apply_button");
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    layout->addLayout(buttons);
}

void ProfilerTimelineSettingDialog::Load()
{
    auto store = OpenProfilerSettings();
    store->beginGroup(kGroup);
    const int type = ReadStoredInt(*store, "trackType", kCueTracks);
    current_.trackType = type == kPlayerTracks ? kPlayerTracks : kCueTracks;
    current_.moveUpdatedTrack = ReadStoredBool(*store, "moveUpdatedTrack", false);
    for (const QString& key : store->childKeys()) {
        if (!key.contains(kColorPrefix))
            continue;
        QString name = key;
        name.remove(kColorPrefix);
        const QVariant value = store->value(key);
        TavenControlColorEntry entry;
        if (value.userType() == QMetaType::QColor) {
            entry = {value.value<QColor>(), true};
        } else if (value.userType() == QMetaType::QVariantList || value.userType() == QMetaType::QStringList) {
            const QVariantList list = value.toList();
            // A list that is not a colour and a flag is junk, like a value of another type.
            if (list.size() < 2 || !list[0].canConvert<QColor>() || !list[0].value<QColor>().isValid())
                continue;
            entry.color = list[0].value<QColor>();
            entry.enabled = list[1].toBool();
        } else {
            continue;
        }
        current_.tavenControlColors[name] = entry;
    }
    const int cueOrder = ReadStoredInt(*store, "cueListOrder", SameAsTimeline);
    current_.cueListOrder = cueOrder >= SameAsTimeline && cueOrder <= CueSheetNameDescending ? cueOrder : 0;
    const int sheetOrder = ReadStoredInt(*store, "cuesheetListOrder", NotSpecified);
    current_.cueSheetOrder = sheetOrder >= NotSpecified && sheetOrder <= NameDescending ? sheetOrder : 0;
    store->endGroup();
    store->sync();
}

void ProfilerTimelineSettingDialog::Save() const
{
    auto store = OpenProfilerSettings();
    store->beginGroup(kGroup);
    store->setValue("trackType", int(current_.trackType));
    store->setValue("moveUpdatedTrack", current_.moveUpdatedTrack);
    for (const auto& [name, entry] : current_.tavenControlColors)
        store->setValue(kColorPrefix + name, QVariantList{entry.color, entry.enabled});
    store->setValue("cueListOrder", current_.cueListOrder);
    store->setValue("cuesheetListOrder", current_.cueSheetOrder);
    store->endGroup();
    store->sync();
}

void ProfilerTimelineSettingDialog::SeedRandomColors(std::uint32_t seed) { ColorGenerator().seed(seed); }

QColor ProfilerTimelineSettingDialog::RandomColor()
{
    return QColor::fromHsv(int(ColorGenerator()() % 255U), 255, 255, 255);
}

int ProfilerTimelineSettingDialog::FindRow(const QString& name) const
{
    for (int row = 0; row < table_->rowCount(); ++row)
        if (const QTableWidgetItem* item = table_->item(row, 0); item != nullptr && item->text() == name)
            return row;
    return -1;
}

QColor ProfilerTimelineSettingDialog::RowColor(int row) const
{
    const QTableWidgetItem* item = table_->item(row, 1);
    return item != nullptr ? item->data(Qt::UserRole).value<QColor>() : QColor();
}

void ProfilerTimelineSettingDialog::SetSwatch(int row, const QColor& color)
{
    table_->removeCellWidget(row, 1);
    auto* holder = new QWidget();
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(5, 5, 5, 5);
    auto* swatch = new QWidget(holder);
    swatch->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    swatch->setMinimumWidth(40);
    swatch->setFixedHeight(20);
    swatch->setStyleSheet(QStringLiteral("background-color: %1;").arg(color.name()));
    layout->addWidget(swatch);
    table_->setCellWidget(row, 1, holder);
    auto* item = new QTableWidgetItem();
    item->setData(Qt::UserRole, color);
    const QSignalBlocker quiet(table_);
    table_->setItem(row, 1, item);
}

void ProfilerTimelineSettingDialog::AddTavenControl(const std::string& controlName)
{
    const QString name = ToQString(controlName);
    const auto known = current_.tavenControlColors.find(name);
    if (known != current_.tavenControlColors.end() && FindRow(name) >= 0)
        return;
    // A control met for the first time is drawn; a stored one keeps its switch,
    // and the check box always shows what is in effect.
    const TavenControlColorEntry entry =
        known != current_.tavenControlColors.end() ? known->second : TavenControlColorEntry{RandomColor(), true};
    const int row = rowCount_;
    rowCount_ = row + 1;
    table_->setRowCount(rowCount_);
    auto* item = new QTableWidgetItem(name);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(entry.enabled ? Qt::Checked : Qt::Unchecked);
    {
        const QSignalBlocker quiet(table_);
        table_->setItem(row, 0, item);
    }
    SetSwatch(row, entry.color);
    current_.tavenControlColors[name] = entry;
    table_->setRowHeight(row, kRowHeight);
    update();
}

QColor ProfilerTimelineSettingDialog::GetTavenControlColor(const std::string& name) const
{
    const auto found = current_.tavenControlColors.find(ToQString(name));
    return found != current_.tavenControlColors.end() ? found->second.color : RandomColor();
}

bool ProfilerTimelineSettingDialog::IsTavenControlEnabled(const std::string& name) const
{
    const auto found = current_.tavenControlColors.find(ToQString(name));
    return found != current_.tavenControlColors.end() && found->second.enabled;
}

bool ProfilerTimelineSettingDialog::HasTavenControl(const std::string& name) const
{
    return current_.tavenControlColors.count(ToQString(name)) != 0;
}

void ProfilerTimelineSettingDialog::RefreshWidgets()
{
    showCueTrack_->setChecked(current_.trackType == kCueTracks);
    showPlayerTrack_->setChecked(current_.trackType == kPlayerTracks);
    moveUpdatedTracks_->setChecked(current_.moveUpdatedTrack);
    for (int row = 0; row < table_->rowCount(); ++row) {
        QTableWidgetItem* item = table_->item(row, 0);
        if (item == nullptr)
            continue;
        const auto [entry, added] = current_.tavenControlColors.try_emplace(item->text());
        // Rows show what is in effect, so a cancelled edit does not linger.
        {
            const QSignalBlocker quiet(table_);
            item->setCheckState(entry->second.enabled ? Qt::Checked : Qt::Unchecked);
        }
        if (added || RowColor(row) != entry->second.color)
            SetSwatch(row, entry->second.color);
    }
    const QSignalBlocker cueQuiet(cueListOrder_);
    const QSignalBlocker sheetQuiet(cueSheetListOrder_);
    cueListOrder_->setCurrentIndex(current_.cueListOrder);
    cueSheetListOrder_->setCurrentIndex(current_.cueSheetOrder);
}

void ProfilerTimelineSettingDialog::showEvent(QShowEvent* event)
{
    RefreshWidgets();
    working_ = current_;
    QDialog::showEvent(event);
}

void ProfilerTimelineSettingDialog::TakeWorking()
{
    // Controls met while the dialog was open are in effect but not in the
    // working copy; they keep their entries.
    std::map<QString, TavenControlColorEntry> colors = working_.tavenControlColors;
    for (const auto& entry : current_.tavenControlColors)
        colors.insert(entry);
    current_ = working_;
    current_.tavenControlColors = std::move(colors);
}

ProfilerTimelineSettingDialog::TavenControlColorEntry& ProfilerTimelineSettingDialog::WorkingEntry(const QString& name)
{
    const auto known = current_.tavenControlColors.find(name);
    return working_.tavenControlColors
        .try_emplace(name, known != current_.tavenControlColors.end() ? known->second : TavenControlColorEntry{})
        .first->second;
}

void ProfilerTimelineSettingDialog::OnOk()
{
    TakeWorking();
    Save();
    emit accepted();
}

void ProfilerTimelineSettingDialog::OnApply()
{
    TakeWorking();
    Save();
    emit applied();
}

void ProfilerTimelineSettingDialog::OnCancel()
{
    RefreshWidgets();
    emit rejected();
}

void ProfilerTimelineSettingDialog::OnCellDoubleClicked(int row, int column)
{
    const QTableWidgetItem* nameItem = table_->item(row, 0);
    if (nameItem == nullptr)
        return;
    const QTableWidgetItem* cell = table_->item(row, column);
    const QColor start = cell != nullptr ? cell->data(Qt::UserRole).value<QColor>() : QColor();
    const QColor chosen = chooser_(start, this);
    if (chosen.isValid()) {
        WorkingEntry(nameItem->text()).color = chosen;
        SetSwatch(row, chosen);
    }
    raise();
    update();
}

void ProfilerTimelineSettingDialog::OnItemChanged(QTableWidgetItem* item)
{
    if (item == nullptr || current_.tavenControlColors.count(item->text()) == 0)
        return;
    const bool enabled = item->checkState() != Qt::Unchecked;
    bool& stored = WorkingEntry(item->text()).enabled;
    if (stored != enabled) {
        stored = enabled;
        raise();
        update();
    }
}

} // namespace Qivx::Zel2::Profiler
