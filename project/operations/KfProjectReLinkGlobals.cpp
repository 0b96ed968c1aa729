// Relink of the global folder's subtree after the globals file is read, and
// of a default-value preset after its file is read.

#include <future>
#include <string>
#include <vector>

#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;

std::vector<KfOoCueSynth*> AsCueSynths(const std::vector<KfOoCueSynthWaveform*>& regions)
{
    return {regions.begin(), regions.end()};
}

bool KfProjectReLink::ReLinkGlobals()
{
    Operation operation(*this);
    Selka2Object* root = GetRootObject();
    globalFolder_ = FindChildObject<KfOoGlobalFolder>(root, false, false);
    if (!globalFolder_)
        return false;

    auto globalTavens = std::async(std::launch::async, CollectGlobalTavensByName, globalFolder_);
    tavenLinks = FindChildObjects<KfOoTavenLink>(globalFolder_, true, true);
    bool result = ReLinkGlobalTavenControl(globalFolder_);
    globalTavensByName = globalTavens.get();

    result = ReLinkGlobalTaven(globalFolder_) && result;
    result = ReLinkDspBusSetting() && result;
    result = ReLinkDspBusSettingSideChain() && result;
    result = ReLinkMixerTavenGraph() && result;
    result = ReLinkDspFxCustomPlugin() && result;
    result = ReLinkKavun() && result;
    result = ReLinkLanguageSetting() && result;
    result = ReLinkReplaceSpeakerSetting() && result;
    result = ReLinkBookMark() && result;
    result = ReLinkDefaultSelectorLabel() && result;
    // A mixer that is gone leaves the default to the runtime.
    ReLinkDefaultMixer();

    if (auto* project = FindChildObject<KfOoProjectV2>(root, false, false)) {
        const std::string& file = project->GetProjectFilePath();
        std::string path = FileUtility::GetDirectoryPath(file) + "/" + FileUtility::GetFileNameWithoutExtension(file) +
                           ".ksfgglobal";
        for (char& c : path)
            if (c == '\\')
                c = '/';
        globalFolder_->SetGlobalAbsolutePath(path);
    }
    return result;
}

bool KfProjectReLink::ReLinkDefaultValuePreset(KfOoDefaultValuePreset* preset)
{
    cueSynths = {FindChildObject<KfOoCueSynthCue>(preset, true, true)};
    ReLinkCategory(preset);
    ReLinkCueTavenControls();
    ReLinkSelectorLabel(preset);
    ReLinkSwitchVariable(preset);
    ReLinkBusMapOfObjects(preset);
    cueSynthWaveforms = {FindChildObject<KfOoCueSynthWaveform>(preset, true, true)};
    return ReLinkVoiceLimitLink(AsCueSynths(cueSynthWaveforms));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
