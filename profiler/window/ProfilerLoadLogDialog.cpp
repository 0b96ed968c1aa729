#include "profiler/window/ProfilerLoadLogDialog.h"

#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "profiler/core/LogPageFile.h"
#include "profiler/core/LogPaths.h"

#include <QAbstractItemView>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QModelIndex>
#include <QPushButton>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace Qivx::Zel2::Profiler {
namespace {

using SprockQt::FileUtility;

constexpr int kCurrentVersion = 2;
constexpr int kOlderVersion = 1;

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// A page file that cannot be read or begins with zeros holds no log yet.
bool PageFileHasRecords(const std::string& folder)
{
    QFile page(FromUtf8(folder + "/" + kPageFileName));
    if (!page.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = page.read(128);
    return std::any_of(head.begin(), head.end(), [](char byte) { return byte != 0; });
}

// The version of the first page file in the folder's listing, 0 for none.
int PageFileVersion(const std::string& folder)
{
    const std::string current = FileUtility::GetExtension(kPageFileName);
    const std::string older = std::string(kOldPageFileExtension).substr(1);
    std::vector<std::string> files;
    FileUtility::GetFiles(folder, files, false);
    for (const std::string& file : files) {
        const std::string extension = FileUtility::GetExtension(file);
        if (extension == current)
            return kCurrentVersion;
        if (extension == older)
            return kOlderVersion;
    }
    return 0;
}

unsigned long long FolderSize(const std::string& folder)
{
    std::vector<std::string> files;
    FileUtility::GetFiles(folder, files, false);
    unsigned long long total = 0;
    for (const std::string& file : files)
        total += static_cast<unsigned long long>(std::max(0LL, FileUtility::GetFileSize(file)));
    return total;
}

} // namespace

struct ProfilerLoadLogDialog::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QTableWidget* tableWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* showInButton = nullptr;
    QPushButton* refreshButton = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* cancelButton = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("ProfilerLoadLogDialog"));
        dialog->setWindowModality(Qt::WindowModal);
        dialog->resize(400, 300);
        dialog->setWindowTitle(ProfilerLoadLogDialog::tr("Load Profiler Log"));

        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        tableWidget = new QTableWidget(dialog);
        tableWidget->setObjectName(QStringLiteral("tableWidget"));
        tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tableWidget->setDropIndicatorShown(false);
        tableWidget->setDragEnabled(false);
        tableWidget->setDragDropOverwriteMode(false);
        tableWidget->setAlternatingRowColors(true);
        tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
        tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
        tableWidget->horizontalHeader()->setStretchLastSection(true);
        tableWidget->verticalHeader()->setVisible(false);
        verticalLayout->addWidget(tableWidget);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        showInButton = new QPushButton(QStringLiteral("PushButton"), dialog);
        showInButton->setObjectName(QStringLiteral("showInButton"));
        horizontalLayout_2->addWidget(showInButton);
        refreshButton = new QPushButton(ProfilerLoadLogDialog::tr("Refresh"), dialog);
        refreshButton->setObjectName(QStringLiteral("refreshButton"));
        horizontalLayout_2->addWidget(refreshButton);
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        loadButton = new QPushButton(ProfilerLoadLogDialog::tr("Load"), dialog);
        loadButton->setObjectName(QStringLiteral("loadButton"));
        horizontalLayout_2->addWidget(loadButton);
        cancelButton = new QPushButton(ProfilerLoadLogDialog::tr("Cancel"), dialog);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        horizontalLayout_2->addWidget(cancelButton);
        verticalLayout->addLayout(horizontalLayout_2);
    }
};

std::string ProfilerLoadLogDialog::DefaultRoot() { return DefaultLogRoot(); }

QString ProfilerLoadLogDialog::VersionLabel(int version)
{
    switch (version) {
    case kCurrentVersion:
        return QStringLiteral("Ver.4");
    case kOlderVersion:
        return QStringLiteral("Ver.3");
    default:
        return QStringLiteral("---");
    }
}

ProfilerLoadLogDialog::ProfilerLoadLogDialog(QWidget* parent, std::string logRootFolder)
    : QDialog(parent),
      ui(std::make_unique<Form>()),
      logRootFolder_(std::move(logRootFolder)),
      reveal_([](const QString& path) { return FileUtility::ShowInExplorer(path); }),
      warn_([](QWidget* owner, const QString& title, const QString& text) {
          QMessageBox::warning(owner, title, text, QMessageBox::Ok);
      })
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->showInButton->setText(tr("Show in Explorer"));
    ui->loadButton->setEnabled(false);
    ui->showInButton->setEnabled(false);

    connect(ui->tableWidget, &QTableWidget::itemSelectionChanged, this,
            [this] { SelectIndex(ui->tableWidget->currentIndex()); });
    connect(ui->tableWidget, &QTableWidget::doubleClicked, this, [this](const QModelIndex& index) {
        if (SelectIndex(index))
            LoadSelected();
    });
    connect(ui->showInButton, &QPushButton::clicked, this, &ProfilerLoadLogDialog::ShowSelected);
    connect(ui->refreshButton, &QPushButton::clicked, this, &ProfilerLoadLogDialog::UpdateTable);
    connect(ui->loadButton, &QPushButton::clicked, this, &ProfilerLoadLogDialog::LoadSelected);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::close);
    UpdateTable();
}

ProfilerLoadLogDialog::~ProfilerLoadLogDialog() = default;

void ProfilerLoadLogDialog::UpdateTable()
{
    std::vector<std::string> folders;
    FileUtility::GetDirectories(logRootFolder_, folders, false);
    // Logs of the older page format are recognised but cannot be read.
    std::vector<std::pair<std::string, int>> entries;
    for (const std::string& folder : folders)
        if (PageFileVersion(folder) == kCurrentVersion)
            entries.emplace_back(folder, kCurrentVersion);

    QTableWidget* table = ui->tableWidget;
    table->clear();
    table->setColumnCount(3);
    table->setRowCount(static_cast<int>(entries.size()));
    table->setHorizontalHeaderLabels({tr("Folder Name"), tr("Version"), tr("Size")});
    for (int row = 0; row < static_cast<int>(entries.size()); ++row) {
        const auto& [folder, version] = entries[static_cast<std::size_t>(row)];
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
        if (version == kCurrentVersion && !PageFileHasRecords(folder))
            flags = Qt::ItemIsSelectable | Qt::ItemIsEditable;
        const QString texts[3] = {
            FromUtf8(FileUtility::GetFileName(folder)),
            VersionLabel(version),
            FromUtf8(SprockQt::StringUtility::ToSizeText(FolderSize(folder), 0)),
        };
        for (int column = 0; column < 3; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            item->setFlags(flags);
            table->setItem(row, column, item);
        }
    }
    table->resizeColumnToContents(0);
}

bool ProfilerLoadLogDialog::SelectIndex(const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    const QTableWidgetItem* name = ui->tableWidget->item(index.row(), 0);
    if (name == nullptr)
        return false;
    ui->loadButton->setEnabled(true);
    ui->showInButton->setEnabled(true);
    selectedPath_ = logRootFolder_ + "/" + name->text().toStdString();
    return true;
}

bool ProfilerLoadLogDialog::CheckSelection()
{
    if (selectedPath_.empty())
        return false;
    if (FileUtility::Exists(selectedPath_))
        return true;
    warn_(this, tr("Error"), tr("Log file not found. It may have been deleted."));
    return false;
}

void ProfilerLoadLogDialog::LoadSelected()
{
    if (!CheckSelection())
        return;
    emit LoadLog(FromUtf8(FileUtility::GetFileName(selectedPath_)));
    close();
}

void ProfilerLoadLogDialog::ShowSelected()
{
    if (selectedPath_.empty())
        return;
    reveal_(FromUtf8(CheckSelection() ? selectedPath_ : logRootFolder_));
}

} // namespace Qivx::Zel2::Profiler
