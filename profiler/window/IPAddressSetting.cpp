#include "profiler/window/IPAddressSetting.h"

#include "profiler/core/ProtocolVersions.h"
#include "profiler/window/LineEditNotifyFocus.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStringList>
#include <QTextCursor>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

#include <map>

namespace Qivx::Zel2::Profiler {
namespace {

constexpr const char* kContext = "IPAddressSetting";
constexpr const char* kHistoryKey = "ipHistory";
constexpr const char* kVersionKey = "protocolVersionItemPair";
constexpr const char* kDefaultPort = "2002";
constexpr const char* kHistoryTitle = "IP History";

QString Translate(const char* text) { return QCoreApplication::translate(kContext, text); }

const std::map<std::uint32_t, std::uint32_t>& GroupVersions(std::uint32_t group)
{
    static const std::map<std::uint32_t, std::uint32_t> none;
    switch (group) {
    case 0:
        return ProtocolVersions().sdk;
    case 1:
        return ProtocolVersions().tool;
    case 2:
        return ProtocolVersions().monitor;
    default:
        return none;
    }
}

QStringList WithoutDuplicates(const QStringList& entries)
{
    QStringList kept;
    for (const QString& entry : entries)
        if (!kept.contains(entry))
            kept.append(entry);
    return kept;
}

SprockQt::LineEditNotifyFocus* MakeField(QWidget* parent, const char* name, const char* mask, const char* text)
{
    auto* field = new SprockQt::LineEditNotifyFocus(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setInputMask(QString::fromLatin1(mask));
    field->setText(QString::fromLatin1(text));
    field->setCursorPosition(3);
    return field;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text)
{
    auto* label = new QLabel(Translate(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

struct IPAddressSetting::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label_5 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    SprockQt::LineEditNotifyFocus* ip1 = nullptr;
    QLabel* label_2 = nullptr;
    SprockQt::LineEditNotifyFocus* ip2 = nullptr;
    QLabel* label = nullptr;
    SprockQt::LineEditNotifyFocus* ip3 = nullptr;
    QLabel* label_3 = nullptr;
    SprockQt::LineEditNotifyFocus* ip4 = nullptr;
    QLabel* label_4 = nullptr;
    SprockQt::LineEditNotifyFocus* port = nullptr;
    QComboBox* connectVerComboBox = nullptr;
    QComboBox* comboBox = nullptr;
    QPlainTextEdit* plainTextEdit = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* connectButton = nullptr;
    QPushButton* cancelButton = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("IPAddressSetting"));
        dialog->resize(429, 286);
        dialog->setModal(false);
        dialog->setWindowTitle(QString());

        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        label_5 = MakeLabel(dialog, "label_5", "IP Address");
        verticalLayout->addWidget(label_5);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(1);
        ip1 = MakeField(dialog, "ip1", "999", "127");
        ip1->setMaxLength(3);
        label_2 = MakeLabel(dialog, "label_2", " . ");
        ip2 = MakeField(dialog, "ip2", "999", "0");
        label = MakeLabel(dialog, "label", " . ");
        ip3 = MakeField(dialog, "ip3", "999", "0");
        label_3 = MakeLabel(dialog, "label_3", " . ");
        ip4 = MakeField(dialog, "ip4", "999", "1");
        label_4 = MakeLabel(dialog, "label_4", " . ");
        port = new SprockQt::LineEditNotifyFocus(dialog);
        port->setObjectName(QStringLiteral("port"));
        port->setFocusPolicy(Qt::StrongFocus);
        port->setInputMask(QStringLiteral("99999"));
        port->setText(QString::fromLatin1(kDefaultPort));
        for (QWidget* widget : {static_cast<QWidget*>(ip1), static_cast<QWidget*>(label_2),
                                static_cast<QWidget*>(ip2), static_cast<QWidget*>(label),
                                static_cast<QWidget*>(ip3), static_cast<QWidget*>(label_3),
                                static_cast<QWidget*>(ip4), static_cast<QWidget*>(label_4),
                                static_cast<QWidget*>(port)})
            horizontalLayout->addWidget(widget);
        verticalLayout->addLayout(horizontalLayout);

        connectVerComboBox = new QComboBox(dialog);
        connectVerComboBox->setObjectName(QStringLiteral("connectVerComboBox"));
        verticalLayout->addWidget(connectVerComboBox);

        comboBox = new QComboBox(dialog);
        comboBox->setObjectName(QStringLiteral("comboBox"));
        comboBox->setFocusPolicy(Qt::ClickFocus);
        verticalLayout->addWidget(comboBox);

        plainTextEdit = new QPlainTextEdit(dialog);
        plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
        verticalLayout->addWidget(plainTextEdit, 1);

        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        connectButton = new QPushButton(Translate("Connect"), dialog);
        connectButton->setObjectName(QStringLiteral("connectButton"));
        horizontalLayout_2->addWidget(connectButton);
        cancelButton = new QPushButton(Translate("Cacnel"), dialog);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        horizontalLayout_2->addWidget(cancelButton);
        verticalLayout->addLayout(horizontalLayout_2);
    }
};

const char* IPAddressSetting::GroupHeader(int group)
{
    static const char* const headers[kGroupCount] = {
        "[SDK version of the application to connect to]",
        "[QIV Kesto Forge version that created the data the app is loading.]",
        "[KestoEx Monitor library version to connect to]",
    };
    return group >= 0 && group < kGroupCount ? headers[group] : "";
}

const std::vector<ConnectionTarget>& IPAddressSetting::GroupTargets(int group)
{
    static const std::vector<ConnectionTarget> targets[kGroupCount] = {
        {{10, "Latest"},
         {9, "Ver.2.27 series"},
         {8, "Ver.2.25 series or later"},
         {7, "Ver.2.24 series"},
         {6, "Ver.2.23 series"},
         {5, "Ver.2.22 series"},
         {4, "Ver.2.21 series"},
         {3, "Ver.2.20.02 or later"},
         {2, "Ver.2.20.01"},
         {1, "Ver.2.20.00"},
         {0, "Ver.2.19 series"}},
        {{0x1000B, "Latest"},
         {0x1000A, "Ver.3.52 series"},
         {0x10009, "Ver.3.50 series or later"},
         {0x10008, "Ver.3.48 series"},
         {0x10007, "Ver.3.47 series"},
         {0x10006, "Ver.3.46 series"},
         {0x10005, "Ver.3.45 series"},
         {0x10004, "Ver.3.44.05 or later"},
         {0x10003, "Ver.3.44.03"},
         {0x10002, "Ver.3.44.02"},
         {0x10001, "Ver.3.43 series"},
         {0x10000, "Ver.3.41 series or later"}},
        {{0x20009, "Latest"},
         {0x20008, "Ver.1.21 series"},
         {0x20007, "Ver.1.20 series"},
         {0x20006, "Ver.1.18 series or later"},
         {0x20005, "Ver.1.17 series"},
         {0x20004, "Ver.1.15 series or later"},
         {0x20003, "Ver.1.14.02 or later"},
         {0x20002, "Ver.1.14.01"},
         {0x20001, "Ver.1.14.00"},
         {0x20000, "Ver.1.11 series or later"}},
    };
    static const std::vector<ConnectionTarget> none;
    return group >= 0 && group < kGroupCount ? targets[group] : none;
}

IPAddressSetting::IPAddressSetting(QSettings& settings, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Form>()), protocolVersion_(kLatestProtocolVersion), settings_(settings)
{
    ui->setupUi(this);
    ui->plainTextEdit->hide();
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    connect(ui->connectButton, &QPushButton::clicked, this, [this] {
        ui->plainTextEdit->clear();
        repaint();
        emit connection();
    });
    connect(this, &QDialog::accepted, this, &IPAddressSetting::SaveHistory);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    const QStringList history = settings_.value(QString::fromLatin1(kHistoryKey)).toStringList();
    if (!history.isEmpty())
        ApplyHistoryEntry(history.front());
    FillHistory(history);
    connect(ui->comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &IPAddressSetting::PickHistory);

    int latestIndex = -1;
    for (int group = 0; group < kGroupCount; ++group) {
        ui->connectVerComboBox->addItem(Translate(GroupHeader(group)));
        const int header = ui->connectVerComboBox->count() - 1;
        // A zero flags value through this role disables the model's item, so
        // a header can be neither picked nor selected.
        ui->connectVerComboBox->setItemData(header, 0, Qt::UserRole - 1);
        if (group == 0)
            latestIndex = header + 1;
        for (const ConnectionTarget& target : GroupTargets(group))
            ui->connectVerComboBox->addItem(QString::fromLatin1(target.label), QVariant(target.id));
    }
    ui->connectVerComboBox->setToolTip(Translate(
        "Select the version of the SDK/tool/library that is relevant to the application you are connecting to."));

    bool readable = false;
    const std::uint32_t saved = settings_.value(QString::fromLatin1(kVersionKey)).toUInt(&readable);
    int selected = latestIndex;
    if (readable && saved != 0) {
        const int found = ui->connectVerComboBox->findData(QVariant(saved));
        const auto& versions = GroupVersions(saved >> 16);
        const auto version = versions.find(saved);
        // A saved id that names no target keeps the newest protocol.
        if (found >= 0 && version != versions.end()) {
            selected = found;
            protocolVersion_ = version->second;
        }
    }
    ui->connectVerComboBox->setCurrentIndex(selected);
    connect(ui->connectVerComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &IPAddressSetting::PickVersion);

    ChainField(ui->ip1, ui->ip2);
    ChainField(ui->ip2, ui->ip3);
    ChainField(ui->ip3, ui->ip4);
    ChainField(ui->ip4, ui->port);
    ChainField(ui->port, ui->connectVerComboBox);
    setTabOrder(ui->connectVerComboBox, ui->connectButton);
    setTabOrder(ui->connectButton, ui->cancelButton);
}

IPAddressSetting::~IPAddressSetting() = default;

QString IPAddressSetting::GetAddress() const
{
    return QStringList{ui->ip1->text(), ui->ip2->text(), ui->ip3->text(), ui->ip4->text()}.join(QLatin1Char('.'));
}

QString IPAddressSetting::GetPort() const { return ui->port->text(); }

std::uint16_t IPAddressSetting::GetPortNumber() const { return static_cast<std::uint16_t>(GetPort().toUInt()); }

void IPAddressSetting::SetAddress(const QString& address, const QString& port)
{
    ui->port->setText(port);
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() < 4)
        return;
    ui->ip1->setText(parts[0]);
    ui->ip2->setText(parts[1]);
    ui->ip3->setText(parts[2]);
    ui->ip4->setText(parts[3]);
}

void IPAddressSetting::AppendLog(const QString& text)
{
    // The connector reports from its own threads; widgets belong to this one.
    if (QThread::currentThread() != thread()) {
        // By name: no call object of this program's code crosses threads.
        QMetaObject::invokeMethod(this, "AppendLog", Qt::QueuedConnection, Q_ARG(QString, text));
        return;
    }
    ui->plainTextEdit->setVisible(true);
    const QString line = QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) +
                         QLatin1Char(']') + text + QLatin1Char('\n');
    ui->plainTextEdit->textCursor().insertText(line);
}

void IPAddressSetting::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui->ip1->setFocus(Qt::TabFocusReason);
    QTimer::singleShot(0, ui->ip1, &QLineEdit::selectAll);
}

void IPAddressSetting::ChainField(SprockQt::LineEditNotifyFocus* field, QWidget* next)
{
    setTabOrder(field, next);
    field->setCursor(Qt::IBeamCursor);
    // Typing a full field moves the focus on; filling it from the history
    // does not.
    connect(field, &QLineEdit::textEdited, this, [field, next](const QString& text) {
        if (text.length() >= field->maxLength())
            next->setFocus(Qt::TabFocusReason);
    });
    connect(field, &SprockQt::LineEditNotifyFocus::focusIn, this, [field] {
        field->setReadOnly(false);
        QTimer::singleShot(0, field, &QLineEdit::selectAll);
    });
    // A field takes typing only while it has the focus.
    connect(field, &SprockQt::LineEditNotifyFocus::focusOut, this, [field] {
        field->setReadOnly(true);
        field->setCursor(Qt::IBeamCursor);
        field->deselect();
    });
}

void IPAddressSetting::ApplyHistoryEntry(const QString& entry)
{
    const QStringList parts = entry.split(QLatin1Char(':'));
    if (parts.size() == 1)
        SetAddress(parts[0], QString::fromLatin1(kDefaultPort));
    else if (parts.size() == 2)
        SetAddress(parts[0], parts[1]);
}

void IPAddressSetting::FillHistory(const QStringList& entries)
{
    QStringList items = entries;
    items.prepend(Translate(kHistoryTitle));
    const QSignalBlocker quiet(ui->comboBox);
    ui->comboBox->clear();
    ui->comboBox->addItems(WithoutDuplicates(items));
}

void IPAddressSetting::PickHistory(int index)
{
    if (index <= 0)
        return;
    ApplyHistoryEntry(ui->comboBox->itemText(index));
}

void IPAddressSetting::PickVersion(int index)
{
    const QVariant data = ui->connectVerComboBox->itemData(index);
    if (!data.isValid())
        return;
    const std::uint32_t id = data.toUInt();
    const auto& versions = GroupVersions(id >> 16);
    const auto version = versions.find(id);
    if (version == versions.end())
        return;
    protocolVersion_ = version->second;
    settings_.setValue(QString::fromLatin1(kVersionKey), id);
    settings_.sync();
}

void IPAddressSetting::SaveHistory()
{
    QStringList entries;
    for (int item = 1; item < ui->comboBox->count(); ++item)
        entries.append(ui->comboBox->itemText(item));
    entries.prepend(GetAddress() + QLatin1Char(':') + GetPort());
    entries = WithoutDuplicates(entries);
    settings_.setValue(QString::fromLatin1(kHistoryKey), entries);
    settings_.sync();
    // The combo shows what was saved, so the next connection of this run
    // keeps this one in the history.
    FillHistory(entries);
    close();
}

} // namespace Qivx::Zel2::Profiler
