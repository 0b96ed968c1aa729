#include "views/DialogAddLanguageSetting.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "editing/KfCreationDialogRunner.h"
#include "project/KfProjectPaths.h"
#include "views/KfObjectIconCache.h"
#include "views/TextPathValidator.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

constexpr const char* kSettingIcon = ":/kestoobjects/images/icon_languagesetting.png";
constexpr const char* kFolderIcon = ":/kestoobjects/images/icon_subfolder.png";

// Name, reference folder name, output folder name.
const char* const kTemplates[][3] = {
    {"Japanese", "ja", "ja"}, {"English", "en", "en"},    {"French", "fr", "fr"},
    {"Italian", "it", "it"},  {"German", "de", "de"},     {"Spanish", "es", "es"},
    {"Korean", "ko", "ko"},   {"Portuguese", "pt", "pt"}, {"Chinese", "zh", "zh"},
};

QLineEdit* MakeField(QWidget* parent, const char* name, QValidator* validator, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(64);
    edit->setValidator(validator);
    return edit;
}

} // namespace

DialogAddLanguageSetting::DialogAddLanguageSetting(KfCore::KfCoreManager*, const QString& proposedName,
                                                   QStringList existingNames, QStringList existingReferenceFolders,
                                                   QStringList existingOutputFolders, QWidget* parent)
    : KfPromptedDialog(parent), existingNames_(std::move(existingNames)),
      existingReferenceFolders_(std::move(existingReferenceFolders)),
      existingOutputFolders_(std::move(existingOutputFolders)), tableWidget_Template_(new QTableWidget(9, 3, this))
{
    setObjectName(QStringLiteral("DialogAddLanguageSetting"));
    setWindowTitle(TrDesigned(KfCore::kAddLanguageSettingTitle));
    SetInitialSize(766, 315);
    auto* settingValidator = new TextPathValidator(this, true, false);
    auto* folderValidator = new TextPathValidator(this, false, false);
    lineEdit_LanguageSettingName_ = MakeField(this, "lineEdit_LanguageSettingName", settingValidator, proposedName);
    lineEdit_ReferenceFolderName_ = MakeField(this, "lineEdit_ReferenceFolderName", folderValidator, proposedName);
    lineEdit_OutputFolderName_ = MakeField(this, "lineEdit_OutputFolderName", folderValidator, proposedName);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    auto* fields = new QWidget(splitter);
    auto* fieldLayout = new QVBoxLayout(fields);
    const auto addField = [&](const char* iconName, const char* image, const char* labelName, const char* text,
                              QLineEdit* edit) {
        QLabel* label = MakeLabel(fields, labelName, TrDesigned(text));
        const int side = QFontMetrics(label->font()).height();
        QLabel* icon = MakeLabel(fields, iconName, QString());
        icon->setPixmap(QPixmap(QLatin1String(image)));
        icon->setScaledContents(true);
        icon->setFixedSize(side, side);
        auto* row = new QHBoxLayout;
        row->addWidget(icon);
        row->addWidget(label);
        row->addStretch();
        fieldLayout->addLayout(row);
        fieldLayout->addWidget(edit);
    };
    addField("labelIconLanguageSettingName", kSettingIcon, "labelLanguageSettingName", "Language Setting Name",
             lineEdit_LanguageSettingName_);
    addField("labelIconReferenceFolderName", kFolderIcon, "labelReferenceFolderName", "Reference Folder Name",
             lineEdit_ReferenceFolderName_);
    addField("labelIconOutputFolderName", kFolderIcon, "labelOutputFolderName", "Output Folder Name",
             lineEdit_OutputFolderName_);
    fieldLayout->addStretch();

    auto* templates = new QWidget(splitter);
    auto* templateLayout = new QVBoxLayout(templates);
    templateLayout->addWidget(MakeLabel(templates, "labelTemplate", TrDesigned("Template")));
    tableWidget_Template_->setParent(templates);
    tableWidget_Template_->setObjectName(QStringLiteral("tableWidget_Template"));
    templateLayout->addWidget(tableWidget_Template_);
    const char* const headers[] = {"Name", "Reference Folder Name", "Output Folder Name"};
    const char* const headerIcons[] = {kSettingIcon, kFolderIcon, kFolderIcon};
    for (int column = 0; column < 3; ++column)
        tableWidget_Template_->setHorizontalHeaderItem(
            column, new QTableWidgetItem(GetCachedIcon(QLatin1String(headerIcons[column])), TrDesigned(headers[column])));
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 3; ++column) {
            auto* cell = new QTableWidgetItem(QLatin1String(kTemplates[row][column]));
            cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
            tableWidget_Template_->setItem(row, column, cell);
        }
    tableWidget_Template_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget_Template_->setAlternatingRowColors(true);
    tableWidget_Template_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget_Template_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget_Template_->verticalHeader()->setVisible(false);
    tableWidget_Template_->horizontalHeader()->setStretchLastSection(true);
    tableWidget_Template_->resizeColumnsToContents();
    splitter->setStretchFactor(1, 1);

    QPushButton* add = MakeButton(this, "pushButtonOk", TrDesigned("Add"));
    QPushButton* cancel = MakeButton(this, "pushButtonCancel", TrDesigned("Cancel"));
    add->setDefault(true);
    QHBoxLayout* buttons = MakeButtonRow({add, cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addLayout(buttons);

    connect(tableWidget_Template_, &QTableWidget::clicked, this, &DialogAddLanguageSetting::myClicked);
    connect(add, &QPushButton::released, this, &DialogAddLanguageSetting::accept);
    connect(cancel, &QPushButton::released, this, &QDialog::reject);
}

void DialogAddLanguageSetting::myClicked(QModelIndex index)
{
    const int row = index.row();
    if (row < 0 || row >= tableWidget_Template_->rowCount())
        return;
    lineEdit_LanguageSettingName_->setText(tableWidget_Template_->item(row, 0)->text());
    lineEdit_ReferenceFolderName_->setText(tableWidget_Template_->item(row, 1)->text());
    lineEdit_OutputFolderName_->setText(tableWidget_Template_->item(row, 2)->text());
}

void DialogAddLanguageSetting::accept()
{
    QLineEdit* const fields[] = {lineEdit_LanguageSettingName_, lineEdit_ReferenceFolderName_,
                                 lineEdit_OutputFolderName_};
    for (QLineEdit* field : fields) {
        if (!field->text().isEmpty())
            continue;
        // The first empty field only: at its top right corner.
        field->setFocus();
        const QPoint corner = field->mapToGlobal(QPoint(0, 0)) + QPoint(field->width(), -(field->height() - 8));
        QToolTip::showText(corner, TrDesigned("The name is empty"), field);
        return;
    }
    const auto refuse = [this](const char* text) { ShowError(TrDesigned(text)); };
    if (existingNames_.contains(GetName(), Qt::CaseSensitive))
        return refuse("A LanguageSetting of the same name already exists.");
    if (existingReferenceFolders_.contains(GetReferenceFolderName(), Qt::CaseSensitive))
        return refuse("A Reference Folder of the same name already exists.");
    if (existingOutputFolders_.contains(GetOutputFolderName(), Qt::CaseSensitive))
        return refuse("A Output Folder of the same name already exists.");
    // The folder names name folders of the materials and of the outputs.
    for (const QString& folder : {GetReferenceFolderName(), GetOutputFolderName()}) {
        const std::string problem = KfCore::DescribeFileObjectNameProblem("language folder", folder.toStdString());
        if (!problem.empty()) {
            ShowError(QString::fromStdString(problem));
            return;
        }
    }
    QDialog::accept();
}

QString DialogAddLanguageSetting::GetName() const { return lineEdit_LanguageSettingName_->text(); }

QString DialogAddLanguageSetting::GetReferenceFolderName() const { return lineEdit_ReferenceFolderName_->text(); }

QString DialogAddLanguageSetting::GetOutputFolderName() const { return lineEdit_OutputFolderName_->text(); }

} // namespace Qivx::Zel2::QivKestoForge::KfView
