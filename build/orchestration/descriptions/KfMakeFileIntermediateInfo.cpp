#include "build/orchestration/descriptions/KfMakeFileIntermediateInfo.h"

#include "build/orchestration/descriptions/KfGeneratedText.h"
#include "framework/utilities/SplitString.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using Info = KfMakeKestoFile::KfMakeFileIntermediateInfo;

Info::KfMakeFileIntermediateInfo(KfCoreManager* context) : mContext(context)
{
    Selka::Selka2Object* root = context != nullptr ? context->GetRootObject() : nullptr;
    mProject = FindChildObject<KfOoProjectV2>(root, false, false);
    mGlobalFolder = FindChildObject<KfOoGlobalFolder>(root, false, false);
    mWorkUnitFolder = FindChildObject<KfOoWorkUnitFolder>(root, false, false);
    GatherConfiguration();
}

const std::vector<KfOoCueSynthCue*>* Info::GetCuesOf(KfOoCueSheet* cueSheet)
{
    if (cueSheet == nullptr || mWorkUnitFolder == nullptr)
        return nullptr;
    if (const std::vector<KfOoCueSynthCue*>* cues = mCues.Find(cueSheet))
        return cues;
    const Selka::Selka2Object* node = cueSheet->GetParent();
    while (node != nullptr && node != mWorkUnitFolder)
        node = node->GetParent();
    if (node == nullptr)
        return nullptr;
    mCues.Add(cueSheet, FindChildObjects<KfOoCueSynthCue>(cueSheet, true, true));
    return mCues.Find(cueSheet);
}

void Info::GatherConfiguration()
{
    if (mGlobalFolder == nullptr)
        return;
    for (KfOoCategoryGroup* group : FindChildObjects<KfOoCategoryGroup>(FindChildObject<KfOoCategoryFolder>(mGlobalFolder, false, false), false, false))
        mCategories.Add(group, FindChildObjects<KfOoCategory>(group, false, false));
    mVoiceLimitGroups = FindChildObjects<KfOoVoiceLimitGroup>(FindChildObject<KfOoVoiceLimitGroupFolder>(mGlobalFolder, false, false), true, true);
    mKavuns = FindChildObjects<KfOoKavun>(FindChildObject<KfOoKavunFolder>(mGlobalFolder, false, false), true, true);
    for (KfOoSelector* selector : FindChildObjects<KfOoSelector>(FindChildObject<KfOoSelectorFolder>(mGlobalFolder, false, false), true, true))
        mSelectors.Add(selector, FindChildObjects<KfOoSelectorLabel>(selector, true, true));
    mGameVariables = FindChildObjects<KfOoGameVariable>(FindChildObject<KfOoGameVariableFolder>(mGlobalFolder, false, false), true, true);
    mDspSettings = FindChildObjects<KfOoDspSetting>(FindChildObject<KfOoDspSettingFolder>(mGlobalFolder, false, false), false, false);
    for (KfOoDspSetting* setting : mDspSettings) {
        mBuses.Add(setting, FindChildObjects<KfOoDspBus>(setting, false, false));
        mSnapshots.Add(setting, FindChildObjects<KfOoDspSettingSnapshot>(setting, false, false));
    }
    mGlobalTavens = FindChildObjects<KfOoTaven>(FindChildObject<KfOoGlobalTavenFolder>(mGlobalFolder, false, false), true, true);
    mTavenControls = FindChildObjects<KfOoTavenControl>(FindChildObject<KfOoTavenControlFolder>(mGlobalFolder, false, false), true, true);
    mOutputPorts = FindChildObjects<KfOoOutputPort>(FindChildObject<KfOoOutputPortFolder>(mGlobalFolder, false, false), true, true);
}

bool Info::SaveFile(std::string path, std::string data)
{
    std::string reason;
    std::vector<unsigned char> bytes(data.begin(), data.end());
    // A large description is held once while it is written.
    std::string().swap(data);
    if (Descriptions::ReplaceWithBytes(path, bytes, reason))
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
