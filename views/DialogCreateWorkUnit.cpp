#include "views/DialogCreateWorkUnit.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/KfCreationDialogRunner.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "views/KfComboBoxUtility.h"
#include "views/widgets/HoveredLabel.h"
#include "views/widgets/IgnoreWheelWidgets.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using namespace KfCore;

// Letter by letter in the ASCII range, as the project upper-cases the
// names it compares with.
std::string UpperCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

QLabel* MakePicture(QWidget* parent, const char* name, const char* image, int side)
{
    QLabel* icon = MakeLabel(parent, name, QString());
    icon->setPixmap(QPixmap(QLatin1String(image)));
    icon->setScaledContents(true);
    icon->setMaximumSize(side, side);
    return icon;
}

} // namespace

DialogCreateWorkUnit::DialogCreateWorkUnit(std::vector<std::string> existingNames, QWidget* parent)
    : KfPromptedDialog(parent), existingNames_(std::move(existingNames)),
      lineEditWorkUnitName_(MakeNameEdit(this, "lineEditWorkUnitName", false, false)),
      comboBox_rootBusMap_(new SprockQt::ComboBoxIgnoreWheel(this)),
      checkBoxUseIndividualMaterial_(new QCheckBox(this)),
      labelDescription_(MakeLabel(this, "labelDescription", QString()))
{
    setObjectName(QStringLiteral("DialogCreateWorkUnit"));
    setWindowTitle(TrDesigned(kAddWorkUnitTitle));
    setFixedSize(700, 360);
    comboBox_rootBusMap_->setObjectName(QStringLiteral("comboBox_rootBusMap"));
    checkBoxUseIndividualMaterial_->setObjectName(QStringLiteral("checkBoxUseIndividualMaterial"));
    checkBoxUseIndividualMaterial_->setChecked(true);

    helpTexts_ = {
        {QStringLiteral("labelWorkUnitName"), TrCode("WorkUnit name.\nThe WorkUnit is created with the name.")},
        {QStringLiteral("label_rootBusMap"),
         TrCode("\"Default BusMap\" is a bus map to be set in the CueSheet Folder at the root of the WorkUnit to be "
                "created.\nA bus map is a feature which manages the bus destination when sending an Waveform to a bus "
                "from Cue, Track etc.\nIf no bus map is specified in the queue and there is no bus map specified in "
                "the upper folder, this bus map will be applied.")},
        {QStringLiteral("labelUseIndividualMaterial"),
         TrCode("Individual management of material Work unit can manage material individually.\nIf you want to "
                "share material throughout the project, uncheck the checkbox.")},
    };
    defaultDescription_ =
        TrCode("Click to the [Add] button to create the work unit.\nNote:\nItems in the global settings referred by a "
               "work unit are linked by name.If changing item name or deleting an item in the situation where work "
               "units are not contained in the project, links to the items will be lost.");

    auto* grid = new QGridLayout;
    const auto addRow = [&](int row, const char* iconName, const char* image, const char* labelName, const char* text,
                            QWidget* field) {
        auto* label = new SprockQt::HoveredLabel(this);
        label->setObjectName(QLatin1String(labelName));
        label->setText(TrDesigned(text));
        const int side = QFontMetrics(label->font()).height();
        grid->addWidget(MakePicture(this, iconName, image, side), row, 0);
        grid->addWidget(label, row, 1);
        grid->addWidget(field, row, 2);
        connect(label, &SprockQt::HoveredLabel::enter, this, &DialogCreateWorkUnit::enter);
        connect(label, &SprockQt::HoveredLabel::leave, this, &DialogCreateWorkUnit::leave);
    };
    addRow(0, "iconWorkUnitName", ":/kestoobjects/images/icon_workunit.png", "labelWorkUnitName", "Work Unit Name",
           lineEditWorkUnitName_);
    addRow(1, "iconRootBusMap", ":/kestoobjects/images/icon_busmap.png", "label_rootBusMap", "Default BusMap",
           comboBox_rootBusMap_);
    addRow(2, "iconUseIndividualMaterial", ":/kestoobjects/images/icon_materialinfofile.png",
           "labelUseIndividualMaterial", "Manage Materials Locally", checkBoxUseIndividualMaterial_);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 6);

    QLabel* information = MakeLabel(this, "labelInformation", TrCode("Information"));
    information->setFrameShape(QFrame::Box);
    information->setFrameShadow(QFrame::Plain);
    information->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    information->setFixedSize(information->sizeHint());
    labelDescription_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    labelDescription_->setWordWrap(true);
    labelDescription_->setTextFormat(Qt::AutoText);
    labelDescription_->setAutoFillBackground(true);
    labelDescription_->setStyleSheet(QStringLiteral("background-color : palette(window); padding : 10px;"));
    labelDescription_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelDescription_->setText(defaultDescription_);

    QHBoxLayout* buttons = MakeAddCancelRow();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(information);
    layout->addWidget(labelDescription_);
    layout->addLayout(buttons);
}

void DialogCreateWorkUnit::SetWorkUnitName(const QString& name) { lineEditWorkUnitName_->setText(name); }

void DialogCreateWorkUnit::SetBusMaps(const std::vector<KfOoBusMap*>& busMaps, KfOoBusMap* current)
{
    if (busMaps.empty())
        return;
    std::vector<Selka::Selka2Object*> entries(busMaps.begin(), busMaps.end());
    KfCore::Utils::FillObjectComboBox(comboBox_rootBusMap_, entries, false);
    // Positions count in the given list, whose null entry (the "None" item)
    // stands first when it has one.
    int position = -1;
    for (std::size_t i = 0; i < busMaps.size(); ++i)
        if (busMaps[i] == current)
            position = static_cast<int>(i);
    if (position >= 0)
        comboBox_rootBusMap_->setCurrentIndex(position);
}

QString DialogCreateWorkUnit::GetWorkUnitName() const { return lineEditWorkUnitName_->text(); }

QString DialogCreateWorkUnit::GetBusMapPath() const { return comboBox_rootBusMap_->currentData().toString(); }

bool DialogCreateWorkUnit::IsManageMaterialsLocally() const { return checkBoxUseIndividualMaterial_->isChecked(); }

void DialogCreateWorkUnit::enter(QWidget* widget)
{
    const auto help = widget ? helpTexts_.find(widget->objectName()) : helpTexts_.end();
    if (help != helpTexts_.end())
        labelDescription_->setText(help->second);
}

void DialogCreateWorkUnit::leave(QWidget*) { labelDescription_->setText(defaultDescription_); }

void DialogCreateWorkUnit::accept()
{
    const QString name = GetWorkUnitName();
    if (name.isEmpty()) {
        ShowError(TrCode("WorkUnit name is empty."));
        return;
    }
    const std::string upper = UpperCase(name.toStdString());
    if (std::find(existingNames_.begin(), existingNames_.end(), upper) != existingNames_.end()) {
        ShowError(TrCode("A WorkUnit of the same name already exists."));
        return;
    }
    // The name becomes the work unit's folder and file names.
    const std::string problem = DescribeFileObjectNameProblem("work unit", name.toStdString());
    if (!problem.empty()) {
        ShowError(QString::fromStdString(problem));
        return;
    }
    QDialog::accept();
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
