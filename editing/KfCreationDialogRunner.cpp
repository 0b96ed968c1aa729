#include "editing/KfCreationDialogRunner.h"

#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

IKfCreationDialogRunner* installedRunner = nullptr;

// Logs the refusal and answers nothing, whatever the dialog would give.
template <class Choice>
std::optional<Choice> Reject(const KfCreationDialogContext& context, const char* title)
{
    if (context.coreManager)
        context.coreManager->SendLogs(nullptr, KfLogWarning, DescribeRejectedCreationDialog(title));
    return std::nullopt;
}

} // namespace

std::string DescribeRejectedCreationDialog(const std::string& title)
{
    return title + " : this program has no window to show the dialog in (rejected)";
}

std::optional<KfMarkerChoice> KfLoggedCreationDialogRunner::RunAddMarker(const KfCreationDialogContext& context,
                                                                         const KfMarkerDialogInput&)
{
    return Reject<KfMarkerChoice>(context, kAddMarkerTitle);
}

std::optional<KfSoundProgramBankChoice>
KfLoggedCreationDialogRunner::RunCreateSoundProgramBank(const KfCreationDialogContext& context,
                                                        const KfSoundProgramBankDialogInput&)
{
    return Reject<KfSoundProgramBankChoice>(context, kAddSoundProgramBankTitle);
}

std::optional<KfAddMixerTavenChoice> KfLoggedCreationDialogRunner::RunAddMixerTaven(const KfCreationDialogContext& context,
                                                                                    const KfMixerTavenDialogInput&)
{
    return Reject<KfAddMixerTavenChoice>(context, kAddMixerTavenTitle);
}

std::optional<KfAddTavenChoice> KfLoggedCreationDialogRunner::RunAddTaven(const KfCreationDialogContext& context,
                                                                          const KfTavenDialogInput&)
{
    return Reject<KfAddTavenChoice>(context, kAddTavenTitle);
}

std::optional<KfExternalCueLinkChoice>
KfLoggedCreationDialogRunner::RunCreateExternalCueLink(const KfCreationDialogContext& context,
                                                       const KfExternalCueLinkDialogInput&)
{
    return Reject<KfExternalCueLinkChoice>(context, kAddExternalCueLinkTitle);
}

std::optional<KfWorkUnitChoice> KfLoggedCreationDialogRunner::RunCreateWorkUnit(const KfCreationDialogContext& context,
                                                                                const KfWorkUnitDialogInput&)
{
    return Reject<KfWorkUnitChoice>(context, kAddWorkUnitTitle);
}

std::optional<KfLanguageSettingChoice>
KfLoggedCreationDialogRunner::RunAddLanguageSetting(const KfCreationDialogContext& context,
                                                    const KfLanguageSettingDialogInput&)
{
    return Reject<KfLanguageSettingChoice>(context, kAddLanguageSettingTitle);
}

std::optional<KfSelectorLabelChoice>
KfLoggedCreationDialogRunner::RunCreateSelectorLabel(const KfCreationDialogContext& context,
                                                     const KfSelectorLabelDialogInput&)
{
    return Reject<KfSelectorLabelChoice>(context, kCreateSelectorLabelTitle);
}

std::optional<KfTargetConfigChoice>
KfLoggedCreationDialogRunner::RunCreateTargetConfig(const KfCreationDialogContext& context,
                                                    const KfTargetConfigDialogInput&)
{
    return Reject<KfTargetConfigChoice>(context, kCreateTargetConfigTitle);
}

IKfCreationDialogRunner& GetCreationDialogRunner()
{
    static KfLoggedCreationDialogRunner logged;
    return installedRunner ? *installedRunner : logged;
}

void SetCreationDialogRunner(IKfCreationDialogRunner* runner) { installedRunner = runner; }

} // namespace Qivx::Zel2::QivKestoForge::KfCore
