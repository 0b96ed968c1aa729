#pragma once

#include "editing/KfCreationDialogRunner.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

// The windowed runner of the creation dialogs: each dialog is filled from
// its input and run through the core manager's prompt (which shows it
// modally, or answers it as a test or the dialog harness scripts it), its
// message boxes asked through the same prompt.
class KfWidgetCreationDialogRunner final : public KfCore::IKfCreationDialogRunner {
public:
    using Context = KfCore::KfCreationDialogContext;

    std::optional<KfCore::KfMarkerChoice> RunAddMarker(const Context& context,
                                                       const KfCore::KfMarkerDialogInput& input) override;
    std::optional<KfCore::KfSoundProgramBankChoice>
    RunCreateSoundProgramBank(const Context& context, const KfCore::KfSoundProgramBankDialogInput& input) override;
    std::optional<KfCore::KfAddMixerTavenChoice> RunAddMixerTaven(const Context& context,
                                                                  const KfCore::KfMixerTavenDialogInput& input) override;
    std::optional<KfCore::KfAddTavenChoice> RunAddTaven(const Context& context,
                                                        const KfCore::KfTavenDialogInput& input) override;
    std::optional<KfCore::KfExternalCueLinkChoice>
    RunCreateExternalCueLink(const Context& context, const KfCore::KfExternalCueLinkDialogInput& input) override;
    std::optional<KfCore::KfWorkUnitChoice> RunCreateWorkUnit(const Context& context,
                                                              const KfCore::KfWorkUnitDialogInput& input) override;
    std::optional<KfCore::KfLanguageSettingChoice>
    RunAddLanguageSetting(const Context& context, const KfCore::KfLanguageSettingDialogInput& input) override;
    std::optional<KfCore::KfSelectorLabelChoice>
    RunCreateSelectorLabel(const Context& context, const KfCore::KfSelectorLabelDialogInput& input) override;
    std::optional<KfCore::KfTargetConfigChoice>
    RunCreateTargetConfig(const Context& context, const KfCore::KfTargetConfigDialogInput& input) override;
};

// The process's windowed runner.
KfWidgetCreationDialogRunner& WidgetCreationDialogRunner();

} // namespace Qivx::Zel2::QivKestoForge::KfView
