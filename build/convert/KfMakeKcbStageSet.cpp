#include "build/convert/KfMakeKcbStageSet.h"

#include "build/convert/KfMakeKcbSequence.h"
#include "build/convert/KfMakeKcbSoundProgram.h"
#include "build/convert/KfMakeKcbStages.h"
#include "build/convert/KfMakeKcbSynth.h"
#include "build/convert/KfMakeKcfParamPalette.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;

void InstallKcbStages()
{
    KfMakeKcbStages& stages = KfMakeKcbStages::Installed();
    stages.ConvertSequence = [](const KfMakeKcbItemBase& item, KfCore::KfOoCueSynth* object,
                                KfCore::KfOoCueSynth* enclosing, KfTomCommand::List commands,
                                KfMakeKcbStages::Tavens tavens) -> KfTomObjectBase* {
        return KfMakeKcbTomCueSequence(item).Convert(object, enclosing, std::move(commands), std::move(tavens));
    };
    stages.ConvertSynth = [](const KfMakeKcbItemBase& item, KfCore::KfOoCueSynth* object,
                             KfCore::KfOoCueSynth* enclosing, KfTomCommand::List commands,
                             KfMakeKcbStages::Tavens tavens) -> KfTomObjectBase* {
        return KfMakeKcbTomSynth(item).Convert(object, enclosing, std::move(commands), std::move(tavens));
    };
    stages.ConvertExternalLink = [](const KfMakeKcbItemBase& item,
                                    KfCore::KfOoCueSynth* object) -> KfTomObjectBase* {
        return KfMakeKcbTomSynth(item).ConvertExternalLink(
            dynamic_cast<KfCore::KfOoCueSynthExternalSynthLink*>(object));
    };
    stages.ConvertPalletParameter = [](const KfMakeKcbItemBase& item, KfCore::KfOoParamBase* parameter, bool cue,
                                       KfTomCommand::List& commands) {
        if (parameter != nullptr) {
            ConfigItem::KfMakeTomParameterPallet(item).ConvertParameter(*parameter, commands, cue, false);
        }
    };
    // A generated sound-program cue sheet carries the programs it was made for.
    stages.ConvertProgramCueSheet = [](const KfMakeKcbItemBase& item, const KfCore::KfOoCueSheet* cueSheet) {
        return cueSheet != nullptr && KfMakeSoundProgramBank(item).ConvertProgramCueSheet(cueSheet->GetSoundPrograms());
    };
    stages.ConvertMidiCueBanks = [](const KfMakeKcbItemBase& item, std::vector<KfCore::KfOoCueSynthCue*> cues) {
        return KfMakeSoundProgramBank(item).ConvertMidiCueBanks(std::move(cues));
    };
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
