#include "views/DialogAddMixerTaven.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include "editing/KfCreationDialogInputs.h"
#include "editing/KfEditRanges.h"
#include "editing/KfObjectCreation.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "registry/KfTavenGraphTypeAttribute.h"
#include "views/KfColorQt.h"
#include "views/widgets/IgnoreWheelWidgets.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using namespace KfCore;

constexpr int kSendLevel = 3;
constexpr const char* kInvalidGraphType = "Mixer TAVEN graph type is invalid.";

QComboBox* MakeChoiceBox(QWidget* parent, const char* name)
{
    auto* box = new SprockQt::ComboBoxIgnoreWheel(parent);
    box->setObjectName(QLatin1String(name));
    // Narrower than the longest entry, so that the labels keep their room.
    box->setMinimumWidth(100);
    return box;
}

template <class T>
T* At(const std::vector<T*>& list, int index)
{
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : nullptr;
}

} // namespace

DialogAddMixerTaven::DialogAddMixerTaven(Selka::Selka2Object* parentObject, KfCoreManager* coreManager,
                                         const QString& name, QWidget* parent, bool graphMode)
    : KfPromptedDialog(parent), parentObject_(parentObject), graphMode_(graphMode),
      lineEditTavenName_(MakeNameEdit(this, "lineEditTavenName", true, false)),
      comboBoxTavenControl_(MakeChoiceBox(this, "comboBoxTavenControl")),
      comboBoxTargetBus_(MakeChoiceBox(this, "comboBoxTargetBus")),
      comboBoxGraphType_(MakeChoiceBox(this, "comboBoxGraphType")),
      groupBoxBusSend_(new QGroupBox(TrDesigned("Bus Send"), this)), comboBoxSendTo_(new QComboBox(groupBoxBusSend_)),
      pushButtonOk_(MakeButton(this, "pushButtonOk", TrDesigned("Add")))
{
    setObjectName(QStringLiteral("DialogAddMixerTaven"));
    setWindowTitle(TrDesigned(kAddMixerTavenTitle));
    SetInitialSize(400, 342);
    groupBoxBusSend_->setObjectName(QStringLiteral("groupBoxBusSend"));
    comboBoxSendTo_->setObjectName(QStringLiteral("comboBoxSendTo"));
    // Shown as given: the validator judges typed characters only.
    lineEditTavenName_->setText(name);

    auto* grid = new QGridLayout;
    const auto addRow = [&](int row, const char* labelName, const char* text, QWidget* field) {
        grid->addWidget(MakeLabel(this, labelName, TrDesigned(text)), row, 0);
        grid->addWidget(field, row, 1);
    };
    addRow(0, "labelTavenName", "Mixer TAVEN Name", lineEditTavenName_);
    addRow(1, "labelTavenControl", "TAVEN Control (ID: Name)", comboBoxTavenControl_);
    addRow(2, "labelTargetBus", "Target Bus", comboBoxTargetBus_);
    addRow(3, "labelGraphType", "Graph Type", comboBoxGraphType_);
    grid->setColumnStretch(1, 1);
    auto* send = new QFormLayout(groupBoxBusSend_);
    send->addRow(MakeLabel(groupBoxBusSend_, "labelSendTo", TrDesigned("Destination")), comboBoxSendTo_);
    groupBoxBusSend_->setEnabled(false);

    QPushButton* cancel = MakeButton(this, "pushButtonCancel", TrDesigned("Cancel"));
    pushButtonOk_->setDefault(true);
    QHBoxLayout* buttons = MakeButtonRow({pushButtonOk_, cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(groupBoxBusSend_);
    layout->addStretch();
    layout->addLayout(buttons);

    const KfMixerTavenOffer offer =
        CollectMixerTavenOffer(coreManager ? coreManager->GetRootObject() : nullptr, parentObject, graphMode);
    controls_ = offer.controls;
    for (KfOoTavenControl* control : controls_)
        comboBoxTavenControl_->addItem(
            QStringLiteral("%1: %2").arg(control->GetControlId()).arg(QString::fromStdString(control->GetName())));
    if (!controls_.empty())
        comboBoxTavenControl_->setCurrentIndex(offer.currentControl);
    buses_ = offer.buses;
    for (KfOoDspBus* bus : buses_)
        comboBoxTargetBus_->addItem(QString::fromStdString(bus->GetName()));
    if (graphMode) {
        lineEditTavenName_->setEnabled(false);
        comboBoxTavenControl_->setEnabled(false);
        existingGraphs_ = offer.existingGraphs;
    }

    connect(lineEditTavenName_, &QLineEdit::textChanged, this, &DialogAddMixerTaven::updateUiEnableState);
    connect(comboBoxGraphType_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogAddMixerTaven::updateUiEnableState);
    connect(comboBoxSendTo_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogAddMixerTaven::updateUiEnableState);
    connect(comboBoxTargetBus_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogAddMixerTaven::busChanged);
    connect(pushButtonOk_, &QPushButton::clicked, this, &DialogAddMixerTaven::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    busChanged();
}

DialogAddMixerTaven::DialogAddMixerTaven(Selka::Selka2Object* dspSetting, KfCoreManager* coreManager,
                                         const QString& name, QWidget* parent)
    : DialogAddMixerTaven(dspSetting, coreManager, name, parent, false)
{
}

DialogAddMixerTaven::DialogAddMixerTaven(KfOoMixerTaven* mixerTaven, KfCoreManager* coreManager, QWidget* parent)
    : DialogAddMixerTaven(mixerTaven, coreManager,
                          mixerTaven ? QString::fromStdString(mixerTaven->GetName()) : QString(), parent, true)
{
}

void DialogAddMixerTaven::busChanged()
{
    busSends_.clear();
    comboBoxGraphType_->blockSignals(true);
    comboBoxSendTo_->blockSignals(true);
    comboBoxGraphType_->clear();
    comboBoxSendTo_->clear();
    comboBoxSendTo_->addItem(TrDesigned("None"));
    if (KfOoDspBus* bus = GetBus()) {
        for (int type : OfferedMixerTavenGraphTypes(bus, existingGraphs_)) {
            const KfAttributes::KfTavenGraphTypeAttribute* attribute = GetMixerTavenGraphTypeInfo(type);
            comboBoxGraphType_->addItem(MakeColorIcon(attribute->GraphColour),
                                        QString::fromStdString(attribute->GraphName), type);
        }
        busSends_ = OfferedMixerTavenBusSends(bus, existingGraphs_);
        for (KfOoDspBusLink* link : busSends_)
            comboBoxSendTo_->addItem(QString::fromStdString(link->GetBusSend()->GetName()));
    }
    comboBoxGraphType_->blockSignals(false);
    comboBoxSendTo_->blockSignals(false);
    updateUiEnableState();
}

void DialogAddMixerTaven::updateUiEnableState()
{
    const QVariant type = comboBoxGraphType_->currentData();
    const bool sendLevel = type.isValid() && type.toInt() == kSendLevel;
    groupBoxBusSend_->setEnabled(sendLevel);
    pushButtonOk_->setEnabled(!controls_.empty() && !buses_.empty() && type.isValid() &&
                              !lineEditTavenName_->text().isEmpty() &&
                              (!sendLevel || comboBoxSendTo_->currentIndex() > 0));
}

void DialogAddMixerTaven::accept()
{
    if (!graphMode_) {
        const std::string name = GetName().toStdString();
        if (Utils::MakeUniqueChildName(parentObject_, name) != name) {
            ShowError(TrCode("A Mixer TAVEN of the same name already exists."));
            return;
        }
    }
    QDialog::accept();
}

QString DialogAddMixerTaven::GetName() const { return lineEditTavenName_->text(); }

KfOoTavenControl* DialogAddMixerTaven::GetTavenControl() const
{
    return At(controls_, comboBoxTavenControl_->currentIndex());
}

KfOoDspBus* DialogAddMixerTaven::GetBus() const { return At(buses_, comboBoxTargetBus_->currentIndex()); }

int DialogAddMixerTaven::GetGraphType() const
{
    const QVariant type = comboBoxGraphType_->currentData();
    if (!type.isValid()) {
        qWarning("%s", kInvalidGraphType);
        return 0;
    }
    return type.toInt();
}

KfOoDspBusLink* DialogAddMixerTaven::GetBusSend() const
{
    const QVariant type = comboBoxGraphType_->currentData();
    if (!type.isValid()) {
        qWarning("%s", kInvalidGraphType);
        return nullptr;
    }
    return type.toInt() == kSendLevel ? At(busSends_, comboBoxSendTo_->currentIndex() - 1) : nullptr;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
