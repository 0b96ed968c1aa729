#include "views/DialogAddTaven.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "editing/KfCreationDialogInputs.h"
#include "editing/KfObjectCreation.h"
#include "editing/KfTavenQueries.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfNameValidation.h"
#include "views/KfGraphCreationMenus.h"
#include "views/KfObjectComboBox.h"
#include "views/KfTavenGraphMenu.h"
#include "views/widgets/PushButtonWithArrow.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using namespace KfCore;

constexpr int kPluginGraphType = 55;
constexpr int kFirstParameter = 128;

QString ItemText(KfOoBase* object)
{
    if (auto* control = dynamic_cast<KfOoTavenControl*>(object))
        return QStringLiteral("%1: ").arg(control->GetControlId()) + QString::fromStdString(control->GetName());
    return object ? QString::fromStdString(object->GetName()) : QString();
}

KfOoCueSynthInstrumentPluginTrack* InstrumentTrackAtOrAbove(Selka::Selka2Object* object)
{
    for (; object; object = object->GetParent())
        if (auto* track = dynamic_cast<KfOoCueSynthInstrumentPluginTrack*>(object))
            return track;
    return nullptr;
}

} // namespace

DialogAddTaven::DialogAddTaven(Selka::Selka2Object* parentObject, KfCoreManager* coreManager, const QString& name,
                               QWidget* parent)
    : KfPromptedDialog(parent), parentObject_(parentObject),
      lineEditTavenName_(MakeNameEdit(this, "lineEditTavenName", true, false)),
      comboBoxTavenControl_(new KfObjectComboBox(this)), graphTypeButton_(new PushButtonWithArrow(this)),
      pushButtonOk_(MakeButton(this, "pushButtonOk", TrDesigned("Add")))
{
    setObjectName(QStringLiteral("DialogAddTaven"));
    setWindowTitle(TrDesigned(kAddTavenTitle));
    setFixedSize(468, 161);
    comboBoxTavenControl_->setObjectName(QStringLiteral("comboBoxTavenControl"));
    graphTypeButton_->setObjectName(QStringLiteral("graphTypeButton"));
    graphTypeButton_->setCheckable(true);
    lineEditTavenName_->setText(name);
    comboBoxTavenControl_->SetTextFunction(&ItemText);

    auto* grid = new QGridLayout;
    grid->addWidget(MakeLabel(this, "labelIconTaven", QString()), 0, 0);
    grid->addWidget(MakeLabel(this, "labelTavenName", TrDesigned("TAVEN Name")), 0, 1);
    grid->addWidget(lineEditTavenName_, 0, 2);
    grid->addWidget(MakeLabel(this, "labelIconTavenControl", QString()), 1, 0);
    grid->addWidget(MakeLabel(this, "labelTavenControlIdName", TrDesigned("TAVEN Control / Game Variable")), 1, 1);
    grid->addWidget(comboBoxTavenControl_, 1, 2);
    grid->addWidget(MakeLabel(this, "labelTavenGraphType", TrDesigned("TAVEN Graph Type")), 2, 1);
    grid->addWidget(graphTypeButton_, 2, 2);
    grid->setColumnStretch(2, 1);
    QPushButton* cancel = MakeButton(this, "pushButtonCancel", TrDesigned("Cancel"));
    pushButtonOk_->setDefault(true);
    QHBoxLayout* buttons = MakeButtonRow({pushButtonOk_, cancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    Selka::Selka2Object* root = coreManager ? coreManager->GetRootObject() : nullptr;
    const KfTavenCandidates candidates = CollectTavenCandidates(root, parentObject);
    comboBoxTavenControl_->SetObjects(candidates.objects);

    auto* global = root ? FindChildObject<KfOoGlobalFolder>(root, false, false) : nullptr;
    KfOoCueSynthInstrumentPluginTrack* track = InstrumentTrackAtOrAbove(parentObject);
    TavenGraphMenu graphMenu;
    if (track) {
        topMenu_ = std::make_unique<QMenu>();
        graphMenu = Utils::BuildTavenGraphMenu(nullptr, topMenu_.get(), global);
        graphMenu.menu->setTitle(TrCode("Create Graph"));
        GraphMenuSet plugin = Utils::CreateGraphMenus(coreManager ? coreManager->GetEffectPluginManager() : nullptr,
                                                      track);
        for (QMenu* menu : plugin.menus) {
            topMenu_->addMenu(menu);
            pluginMenus_.emplace_back(menu);
        }
        for (const auto& [index, entry] : plugin.actions) {
            pluginEntries_[entry] = index;
            Offer(entry);
        }
    } else {
        graphMenu = Utils::BuildTavenGraphMenu(nullptr, nullptr, global);
        graphTypeMenu_.reset(graphMenu.menu);
    }
    for (QAction* entry : graphMenu.actions)
        Offer(entry);
    if (!graphMenu.actions.isEmpty()) {
        QAction* first = graphMenu.actions.front();
        graphType_ = first->data().toInt();
        graphTypeButton_->setText(first->text());
        graphTypeButton_->setIcon(first->icon());
    }

    if (candidates.objects.empty())
        pushButtonOk_->setEnabled(false);
    if (candidates.initial >= 0)
        comboBoxTavenControl_->SetCurrentIndex(candidates.initial);

    connect(pushButtonOk_, &QPushButton::clicked, this, &DialogAddTaven::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(graphTypeButton_, &QPushButton::clicked, this, &DialogAddTaven::ChooseGraphType);
    connect(lineEditTavenName_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (pushButtonOk_->isEnabled() != !text.isEmpty())
            pushButtonOk_->setEnabled(!text.isEmpty());
    });
}

DialogAddTaven::~DialogAddTaven() = default;

QMenu* DialogAddTaven::GraphMenu() const { return topMenu_ ? topMenu_.get() : graphTypeMenu_.get(); }

void DialogAddTaven::Offer(QAction* entry)
{
    connect(entry, &QAction::triggered, this, [this, entry] { TakeEntry(entry); });
}

void DialogAddTaven::ChooseGraphType()
{
    QMenu* menu = GraphMenu();
    graphTypeButton_->setChecked(true);
    if (menu)
        menu->exec(graphTypeButton_->mapToGlobal(graphTypeButton_->rect().bottomLeft()));
    graphTypeButton_->setChecked(false);
}

void DialogAddTaven::TakeEntry(QAction* entry)
{
    const auto plugin = pluginEntries_.find(entry);
    if (plugin != pluginEntries_.end()) {
        parameterIndex_ = plugin->second;
        graphType_ = kPluginGraphType;
    } else {
        parameterIndex_ = -1;
        graphType_ = entry->data().toInt();
    }
    QString label = entry->text();
    if (IsTavenBusSendGraphType(graphType_)) {
        graphName_ = entry->text();
        if (auto* menu = qobject_cast<QMenu*>(entry->parent()))
            label = Utils::FormatNameWithDetail(menu->title(), entry->text());
    }
    graphTypeButton_->setText(label);
    graphTypeButton_->setIcon(entry->icon());
}

void DialogAddTaven::accept()
{
    if (!GetControlOrVariable()) {
        ShowError(TrCode("TAVEN control type is not set.\nPlease set TAVEN Control or Game Variable."));
        return;
    }
    const std::string name = GetTavenName().toStdString();
    std::string refusal;
    const KfNameCallback report = [&refusal](const std::string& text, bool) {
        refusal = text;
        return false;
    };
    // A TAVEN without a parent: the name rules alone, no sibling.
    if (!ValidateName(TypeInfoOf<KfOoTaven>(), nullptr, std::string(), name, true, false, report)) {
        ShowError(QString::fromStdString(refusal));
        return;
    }
    if (Utils::MakeUniqueChildName(parentObject_, name) != name) {
        ShowError(TrCode("An TAVEN of the same name already exists."));
        return;
    }
    QDialog::accept();
}

QString DialogAddTaven::GetTavenName() const { return lineEditTavenName_->text(); }

KfOoBase* DialogAddTaven::GetControlOrVariable() const { return comboBoxTavenControl_->CurrentObject(); }

bool DialogAddTaven::IsPluginParameter() const
{
    return graphType_ == kPluginGraphType && parameterIndex_ >= kFirstParameter;
}

int DialogAddTaven::GetParameterIndex() const
{
    return parameterIndex_ < kFirstParameter ? parameterIndex_ : parameterIndex_ - kFirstParameter;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
