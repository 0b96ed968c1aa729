#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editing/KfCreationDialogRunner.h"

namespace QivTest {

namespace KfCreation = Qivx::Zel2::QivKestoForge::KfCore;

// A creation dialog runner that answers as the test scripts it: each
// dialog records its title and input and answers its kind's scripted
// choice, rejected when there is none. It is the process's runner while it
// lives. Header only, for the test programs that link the editing library.
class ScriptedCreationDialogRunner : public KfCreation::IKfCreationDialogRunner {
public:
    using Context = KfCreation::KfCreationDialogContext;

    ScriptedCreationDialogRunner() { KfCreation::SetCreationDialogRunner(this); }
    ~ScriptedCreationDialogRunner() override { KfCreation::SetCreationDialogRunner(nullptr); }
    ScriptedCreationDialogRunner(const ScriptedCreationDialogRunner&) = delete;
    ScriptedCreationDialogRunner& operator=(const ScriptedCreationDialogRunner&) = delete;

    std::optional<KfCreation::KfMarkerChoice>
    RunAddMarker(const Context&, const KfCreation::KfMarkerDialogInput& input) override
    {
        return Answer(KfCreation::kAddMarkerTitle, markerInput, input, marker);
    }
    std::optional<KfCreation::KfSoundProgramBankChoice>
    RunCreateSoundProgramBank(const Context&,
                              const KfCreation::KfSoundProgramBankDialogInput& input) override
    {
        return Answer(KfCreation::kAddSoundProgramBankTitle, bankInput, input, bank);
    }
    std::optional<KfCreation::KfAddMixerTavenChoice>
    RunAddMixerTaven(const Context&, const KfCreation::KfMixerTavenDialogInput& input) override
    {
        return Answer(KfCreation::kAddMixerTavenTitle, mixerTavenInput, input, mixerTaven);
    }
    std::optional<KfCreation::KfAddTavenChoice>
    RunAddTaven(const Context&, const KfCreation::KfTavenDialogInput& input) override
    {
        return Answer(KfCreation::kAddTavenTitle, tavenInput, input, taven);
    }
    std::optional<KfCreation::KfExternalCueLinkChoice>
    RunCreateExternalCueLink(const Context&,
                             const KfCreation::KfExternalCueLinkDialogInput& input) override
    {
        return Answer(KfCreation::kAddExternalCueLinkTitle, externalLinkInput, input,
                      externalLink);
    }
    std::optional<KfCreation::KfWorkUnitChoice>
    RunCreateWorkUnit(const Context&, const KfCreation::KfWorkUnitDialogInput& input) override
    {
        return Answer(KfCreation::kAddWorkUnitTitle, workUnitInput, input, workUnit);
    }
    std::optional<KfCreation::KfLanguageSettingChoice>
    RunAddLanguageSetting(const Context&,
                          const KfCreation::KfLanguageSettingDialogInput& input) override
    {
        return Answer(KfCreation::kAddLanguageSettingTitle, languageInput, input, language);
    }
    std::optional<KfCreation::KfSelectorLabelChoice>
    RunCreateSelectorLabel(const Context&,
                           const KfCreation::KfSelectorLabelDialogInput& input) override
    {
        return Answer(KfCreation::kCreateSelectorLabelTitle, selectorLabelInput, input,
                      selectorLabel);
    }
    std::optional<KfCreation::KfTargetConfigChoice>
    RunCreateTargetConfig(const Context&, const KfCreation::KfTargetConfigDialogInput& input) override
    {
        return Answer(KfCreation::kCreateTargetConfigTitle, targetConfigInput, input, targetConfig);
    }

    // The titles of the dialogs run, in order.
    std::vector<std::string> titles;

    // The answers; none: rejected.
    std::optional<KfCreation::KfMarkerChoice> marker;
    std::optional<KfCreation::KfSoundProgramBankChoice> bank;
    std::optional<KfCreation::KfAddMixerTavenChoice> mixerTaven;
    std::optional<KfCreation::KfAddTavenChoice> taven;
    std::optional<KfCreation::KfExternalCueLinkChoice> externalLink;
    std::optional<KfCreation::KfWorkUnitChoice> workUnit;
    std::optional<KfCreation::KfLanguageSettingChoice> language;
    std::optional<KfCreation::KfSelectorLabelChoice> selectorLabel;
    std::optional<KfCreation::KfTargetConfigChoice> targetConfig;

    // What the last dialog of each kind was given.
    KfCreation::KfMarkerDialogInput markerInput;
    KfCreation::KfSoundProgramBankDialogInput bankInput;
    KfCreation::KfMixerTavenDialogInput mixerTavenInput;
    KfCreation::KfTavenDialogInput tavenInput;
    KfCreation::KfExternalCueLinkDialogInput externalLinkInput;
    KfCreation::KfWorkUnitDialogInput workUnitInput;
    KfCreation::KfLanguageSettingDialogInput languageInput;
    KfCreation::KfSelectorLabelDialogInput selectorLabelInput;
    KfCreation::KfTargetConfigDialogInput targetConfigInput;

private:
    template <class Input, class Choice>
    std::optional<Choice> Answer(const char* title, Input& recorded, const Input& input,
                                 const std::optional<Choice>& answer)
    {
        titles.push_back(title);
        recorded = input;
        return answer;
    }
};

} // namespace QivTest
