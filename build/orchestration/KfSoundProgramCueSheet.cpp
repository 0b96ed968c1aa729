#include "build/orchestration/KfSoundProgramCueSheet.h"

#include <algorithm>
#include <iostream>

#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectSave.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfIdUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfObjectUtility {

std::string GetIdentityPathName(const Selka::Selka2Object* object)
{
    std::vector<std::string> names;
    for (const Selka::Selka2Object* at = object; at != nullptr; at = at->GetParent()) {
        names.push_back(at->GetName());
        if (at->GetTypeInfo() == KfCore::StaticTypeInfoOf<KfCore::KfOoSoundProgramBank>())
            break;
    }
    std::string joined;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        joined += (name == names.rbegin() ? "" : "_") + *name;
    return joined;
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjectUtility

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using QivKestoForge::KfObjectUtility::GetIdentityPathName;

namespace {

KfOoWorkUnit* FindPreviewWorkUnit(Selka::Selka2Object* root)
{
    KfOoWorkUnit* found = nullptr;
    for (KfOoWorkUnit* unit : KfSearchObjectUtility::GetAllWorkUnits(root))
        if (unit->GetName() == kPreviewWorkUnitName)
            found = unit;
    return found;
}

std::string GeneratedName(const std::vector<KfOoSoundProgram*>& programs, bool previewNaming)
{
    const KfOoSoundProgram* first = programs.front();
    const auto* bank = first != nullptr ? FindParentObject<KfOoSoundProgramBank>(first, false, false) : nullptr;
    if (bank == nullptr)
        return {};
    return std::string(previewNaming ? "__pcs_sp_" : "__bcs_spb_") + bank->GetName() + "_" + first->GetName();
}

// The generated work unit is never saved, so its objects go in without undo
// steps; the components still hear of them.
class UndoPause {
public:
    explicit UndoPause(KfCoreManager* core) : core_(core) { core_->SuspendUndo(); }
    ~UndoPause() { core_->ResumeUndo(); }
    UndoPause(const UndoPause&) = delete;
    UndoPause& operator=(const UndoPause&) = delete;

private:
    KfCoreManager* core_;
};

void CreateCue(KfCoreManager* core, KfOoCueSheet* cueSheet, const std::string& name)
{
    UndoPause pause(core);
    KfProjectGenerator(core).CreateCue(cueSheet, name, true);
}

std::vector<std::string> IdentityNames(const std::vector<KfOoSoundProgram*>& programs)
{
    std::vector<std::string> names;
    for (const KfOoSoundProgram* program : programs)
        names.push_back(GetIdentityPathName(program));
    return names;
}

// A program listed twice gets one cue.
void CreateMissingCues(KfCoreManager* core, KfOoCueSheet* cueSheet, const std::vector<std::string>& names, bool tell)
{
    for (const std::string& name : names) {
        const std::vector<KfOoCueSynthCue*> cues = FindChildObjects<KfOoCueSynthCue>(cueSheet, false, false);
        if (std::any_of(cues.begin(), cues.end(), [&](const KfOoCueSynthCue* cue) { return cue->GetName() == name; }))
            continue;
        if (tell)
            std::cout << "Create Cue : " << name << std::endl;
        CreateCue(core, cueSheet, name);
    }
}

void UpdateCues(KfCoreManager* core, KfOoCueSheet* cueSheet, const std::vector<std::string>& names)
{
    CreateMissingCues(core, cueSheet, names, true);
    for (KfOoCueSynthCue* cue : FindChildObjects<KfOoCueSynthCue>(cueSheet, false, false)) {
        if (std::find(names.begin(), names.end(), cue->GetName()) != names.end())
            continue;
        std::cout << "Delete Cue : " << cue->GetName() << std::endl;
        KfProjectGenerator::DeleteObjectWithoutUndo(core, cue);
    }
}

class NotificationPause {
public:
    explicit NotificationPause(KfCoreManager* core) : core_(core) { core_->SuspendNotifyEvent(); }
    ~NotificationPause() { core_->ResumeNotifyEvent(); }
    NotificationPause(const NotificationPause&) = delete;
    NotificationPause& operator=(const NotificationPause&) = delete;

private:
    KfCoreManager* core_;
};

} // namespace

KfOoWorkUnit* CreatePreviewWorkUnit(KfCoreManager* coreManager, Selka::Selka2Object* root)
{
    auto* folder = FindChildObject<KfOoWorkUnitFolder>(root, false, false);
    if (folder == nullptr || coreManager == nullptr)
        return nullptr;
    KfOoBusMap* busMap = nullptr;
    if (KfOoBusMapFolder* busMaps = KfSearchObjectUtility::GetBusMapFolder(root, true))
        busMap = FindChildObject<KfOoBusMap>(busMaps, false, true);
    return KfProjectGenerator(coreManager).CreateWorkUnit(folder, kPreviewWorkUnitName, true, busMap);
}

KfOoCueSheet* MakeSoundProgramCueSheet(KfCoreManager* coreManager, std::vector<KfOoSoundProgram*> soundPrograms,
                                       bool previewNaming, std::string name)
{
    if (soundPrograms.empty() || coreManager == nullptr)
        return nullptr;
    NotificationPause pause(coreManager);
    Selka::Selka2Object* root = coreManager->GetRootObject();
    KfOoWorkUnit* unit = FindPreviewWorkUnit(root);
    if (unit == nullptr)
        unit = CreatePreviewWorkUnit(coreManager, root);
    if (unit == nullptr)
        return nullptr;
    if (name.empty())
        name = GeneratedName(soundPrograms, previewNaming);

    KfOoCueSheet* cueSheet = nullptr;
    for (KfOoCueSheet* candidate : FindChildObjects<KfOoCueSheet>(unit, true, false))
        if (candidate->GetName() == name)
            cueSheet = candidate;
    std::cout << "Create SoundProgram CueSheet" << std::endl;

    const std::vector<std::string> names = IdentityNames(soundPrograms);
    if (cueSheet != nullptr) {
        UpdateCues(coreManager, cueSheet, names);
    } else {
        auto* folder = FindChildObject<KfOoCueSheetFolder>(unit, false, false);
        if (folder != nullptr) {
            UndoPause undoPause(coreManager);
            cueSheet = KfProjectGenerator(coreManager).CreateCueSheet(folder, name);
        }
        if (cueSheet == nullptr)
            return nullptr;
        CreateMissingCues(coreManager, cueSheet, names, false);
    }
    cueSheet->SetSoundPrograms(std::move(soundPrograms));
    return cueSheet;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
