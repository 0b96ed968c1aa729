#include "views/KfWidgetCreationDialogRunner.h"

#include <memory>

#include <QStringList>
#include <QWidget>

#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"
#include "views/DialogAddLanguageSetting.h"
#include "views/DialogAddMarker.h"
#include "views/DialogAddMixerTaven.h"
#include "views/DialogAddTaven.h"
#include "views/DialogCreateExternalCueLink.h"
#include "views/DialogCreateSelectorLabel.h"
#include "views/DialogCreateSoundProgramBank.h"
#include "views/DialogCreateWorkUnit.h"
#include "views/DialogTargetConfig.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using namespace KfCore;

QWidget* ParentWidget(const KfCreationDialogContext& context)
{
    return qobject_cast<QWidget*>(context.dialogParent);
}

QStringList ToStringList(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list.append(QString::fromStdString(text));
    return list;
}

// Runs the dialog through the context's prompt, which answers its boxes
// too; true when it was accepted.
bool Run(const KfCreationDialogContext& context, KfPromptedDialog& dialog)
{
    if (!context.coreManager)
        return false;
    IKfQuestionPrompt& prompt = context.coreManager->GetPrompt();
    dialog.SetPrompt(&prompt);
    return prompt.RunDialog(dialog) == IKfQuestionPrompt::kAccepted;
}

} // namespace

std::optional<KfMarkerChoice> KfWidgetCreationDialogRunner::RunAddMarker(const Context& context,
                                                                         const KfMarkerDialogInput& input)
{
    DialogAddMarker dialog(input.parent, ParentWidget(context));
    dialog.SetMarkerEndTime(input.endTime);
    dialog.SetMarkerInfiniteLoop(input.infiniteLoop);
    dialog.SetMarkerLoopCount(input.loopCount);
    dialog.SetMarkerStartTime(input.startTime);
    if (!Run(context, dialog))
        return std::nullopt;
    KfMarkerChoice choice;
    choice.type = dialog.GetMarkerType();
    choice.name = dialog.GetMarkerName().toStdString();
    choice.startTime = dialog.GetMarkerStartTime();
    choice.endTime = dialog.GetMarkerEndTime();
    choice.infiniteLoop = dialog.IsMarkerInfiniteLoop();
    choice.loopCount = dialog.GetMarkerLoopCount();
    choice.callbackId = dialog.GetMarkerCallbackId();
    choice.callbackTag = dialog.GetMarkerCallbackTag().toStdString();
    return choice;
}

std::optional<KfSoundProgramBankChoice>
KfWidgetCreationDialogRunner::RunCreateSoundProgramBank(const Context& context,
                                                        const KfSoundProgramBankDialogInput& input)
{
    DialogCreateSoundProgramBank dialog(ToStringList(input.existingNames), ParentWidget(context));
    dialog.SetBankName(QString::fromStdString(input.name));
    if (!Run(context, dialog))
        return std::nullopt;
    return KfSoundProgramBankChoice{dialog.GetBankName().toStdString(), dialog.GetNumPrograms()};
}

std::optional<KfAddMixerTavenChoice> KfWidgetCreationDialogRunner::RunAddMixerTaven(const Context& context,
                                                                                    const KfMixerTavenDialogInput& input)
{
    auto* mixerTaven = dynamic_cast<KfOoMixerTaven*>(input.parent);
    // A graph belongs to the mixer TAVEN, whose own name the dialog shows.
    std::unique_ptr<DialogAddMixerTaven> made =
        input.graphMode && mixerTaven
            ? std::make_unique<DialogAddMixerTaven>(mixerTaven, context.coreManager, ParentWidget(context))
            : std::make_unique<DialogAddMixerTaven>(input.parent, context.coreManager,
                                                    QString::fromStdString(input.name), ParentWidget(context),
                                                    input.graphMode);
    DialogAddMixerTaven& dialog = *made;
    if (!Run(context, dialog))
        return std::nullopt;
    KfAddMixerTavenChoice choice;
    choice.graphType = dialog.GetGraphType();
    choice.name = dialog.GetName().toStdString();
    choice.control = dialog.GetTavenControl();
    choice.bus = dialog.GetBus();
    choice.busLink = dialog.GetBusSend();
    return choice;
}

std::optional<KfAddTavenChoice> KfWidgetCreationDialogRunner::RunAddTaven(const Context& context,
                                                                          const KfTavenDialogInput& input)
{
    DialogAddTaven dialog(input.parent, context.coreManager, QString::fromStdString(input.name), ParentWidget(context));
    if (!Run(context, dialog))
        return std::nullopt;
    KfAddTavenChoice choice;
    choice.graphType = dialog.GetTavenGraphType();
    choice.control = dialog.GetControlOrVariable();
    choice.name = dialog.GetTavenName().toStdString();
    choice.busName = dialog.GetGraphName().toStdString();
    choice.midiOrParameter = dialog.GetRawParameterIndex();
    return choice;
}

std::optional<KfExternalCueLinkChoice>
KfWidgetCreationDialogRunner::RunCreateExternalCueLink(const Context& context,
                                                       const KfExternalCueLinkDialogInput& input)
{
    DialogCreateExternalCueLink dialog(input.project, false, ParentWidget(context));
    if (!Run(context, dialog))
        return std::nullopt;
    KfExternalCueLinkChoice choice;
    choice.cueName = dialog.GetLinkCueName().toStdString();
    choice.cueId = dialog.GetLinkCueId();
    choice.cueSheet = dialog.GetLinkCueSheet();
    choice.lengthMs = dialog.GetLinkLength();
    return choice;
}

std::optional<KfWorkUnitChoice> KfWidgetCreationDialogRunner::RunCreateWorkUnit(const Context& context,
                                                                                const KfWorkUnitDialogInput& input)
{
    DialogCreateWorkUnit dialog(input.existingNames, ParentWidget(context));
    dialog.SetWorkUnitName(QString::fromStdString(input.name));
    dialog.SetBusMaps(input.busMaps, input.currentBusMap);
    if (!Run(context, dialog))
        return std::nullopt;
    return KfWorkUnitChoice{dialog.GetWorkUnitName().toStdString(), dialog.GetBusMapPath().toStdString(),
                            dialog.IsManageMaterialsLocally()};
}

std::optional<KfLanguageSettingChoice>
KfWidgetCreationDialogRunner::RunAddLanguageSetting(const Context& context, const KfLanguageSettingDialogInput& input)
{
    DialogAddLanguageSetting dialog(context.coreManager, QString::fromStdString(input.name),
                                    ToStringList(input.existingNames), ToStringList(input.existingReferenceFolders),
                                    ToStringList(input.existingOutputFolders), ParentWidget(context));
    if (!Run(context, dialog))
        return std::nullopt;
    return KfLanguageSettingChoice{dialog.GetName().toStdString(), dialog.GetReferenceFolderName().toStdString(),
                                   dialog.GetOutputFolderName().toStdString()};
}

std::optional<KfSelectorLabelChoice>
KfWidgetCreationDialogRunner::RunCreateSelectorLabel(const Context& context, const KfSelectorLabelDialogInput& input)
{
    DialogCreateSelectorLabel dialog(QString::fromStdString(input.name), input.setToDefault, input.selector,
                                     ParentWidget(context));
    if (!Run(context, dialog))
        return std::nullopt;
    return KfSelectorLabelChoice{dialog.GetName().toStdString(), dialog.IsSetToDefault()};
}

std::optional<KfTargetConfigChoice> KfWidgetCreationDialogRunner::RunCreateTargetConfig(const Context& context,
                                                                                        const KfTargetConfigDialogInput& input)
{
    DialogTargetConfig dialog(context.coreManager, input.type, QString::fromStdString(input.name), ParentWidget(context));
    if (!Run(context, dialog))
        return std::nullopt;
    KfOoTargetPreviewSettingMap* map = dialog.GetPreviewSettingMap();
    return KfTargetConfigChoice{dialog.GetName().toStdString(), map && map->GetParent() ? map : nullptr};
}

KfWidgetCreationDialogRunner& WidgetCreationDialogRunner()
{
    static KfWidgetCreationDialogRunner runner;
    return runner;
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
