#include "build/orchestration/descriptions/KfMakeFileIntermediateInfo.h"

#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "framework/utilities/SplitString.h"
#include "project/KfModelIncludes.h"
#include "project/KfTreeSearch.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using Info = KfMakeKestoFile::KfMakeFileIntermediateInfo;

Info::KfMakeFileIntermediateInfo(KfCoreManager* context) : mContext(context)
{
    Selka::Selka2Object* root = context != nullptr ? context->GetRootObject() : nullptr;
    mProject = FirstExactChild<KfOoProjectV2>(root);
    mGlobalFolder = FirstExactChild<KfOoGlobalFolder>(root);
    GatherConfiguration();
    for (KfOoCueSheet* cueSheet : CollectBelow<KfOoCueSheet>(FirstExactChild<KfOoWorkUnitFolder>(root)))
        mCues.Add(cueSheet, CollectBelow<KfOoCueSynthCue>(cueSheet));
}

void Info::GatherConfiguration()
{
    if (mGlobalFolder == nullptr)
        return;
    for (KfOoCategoryGroup* group : ExactChildren<KfOoCategoryGroup>(FirstExactChild<KfOoCategoryFolder>(mGlobalFolder)))
        mCategories.Add(group, ExactChildren<KfOoCategory>(group));
    mVoiceLimitGroups = CollectBelow<KfOoVoiceLimitGroup>(FirstExactChild<KfOoVoiceLimitGroupFolder>(mGlobalFolder));
    mKavuns = CollectBelow<KfOoKavun>(FirstExactChild<KfOoKavunFolder>(mGlobalFolder));
    for (KfOoSelector* selector : CollectBelow<KfOoSelector>(FirstExactChild<KfOoSelectorFolder>(mGlobalFolder)))
        mSelectors.Add(selector, CollectBelow<KfOoSelectorLabel>(selector));
    mGameVariables = CollectBelow<KfOoGameVariable>(FirstExactChild<KfOoGameVariableFolder>(mGlobalFolder));
    mDspSettings = ExactChildren<KfOoDspSetting>(FirstExactChild<KfOoDspSettingFolder>(mGlobalFolder));
    for (KfOoDspSetting* setting : mDspSettings) {
        mBuses.Add(setting, ExactChildren<KfOoDspBus>(setting));
        mSnapshots.Add(setting, ExactChildren<KfOoDspSettingSnapshot>(setting));
    }
    mGlobalTavens = CollectBelow<KfOoTaven>(FirstExactChild<KfOoGlobalTavenFolder>(mGlobalFolder));
    mTavenControls = CollectBelow<KfOoTavenControl>(FirstExactChild<KfOoTavenControlFolder>(mGlobalFolder));
    mOutputPorts = CollectBelow<KfOoOutputPort>(FirstExactChild<KfOoOutputPortFolder>(mGlobalFolder));
}

bool Info::SaveFile(std::string path, std::string data)
{
    std::string reason;
    if (Descriptions::ReplaceWithBytes(path, std::vector<unsigned char>(data.begin(), data.end()), reason))
        return true;
    // Whichever writer saves, the text names the tag the JSON files use.
    mErrorText = Descriptions::SaveFailureText("CreateKcfJsonFile", reason);
    return false;
}

void Info::SplitString(const std::string& text, const std::string& separator, std::vector<std::string>& out, bool all)
{
    Qivx::SplitString(text, separator, out, all);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
