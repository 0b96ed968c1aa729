#include "editing/KfEditingUtility.h"

#include "editing/KfCategorySlotChanges.h"
#include <algorithm>

#include "project/KfModelIncludes.h"
#include "project/operations/KfUniqueNames.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

bool IsWaveformFolder(const Selka2Object* object) { return dynamic_cast<const KfOoWaveformFolder*>(object); }

bool IsDspFxCustomPlugin(const KfOoDspFxBase* effect) { return dynamic_cast<const KfOoDspFxCustomPlugin*>(effect); }

bool IsDspFxCustomPluginKsr(const KfOoDspFxCustomPlugin* customPlugin)
{
    return dynamic_cast<const KfOoDspFxCustomPluginKsr*>(customPlugin);
}

std::string MakeUniqueNameWithNames(const Selka2Object* parent, const Selka2Object* object,
                                    const std::vector<std::string>& extraNames, const KfOoToolConfig* toolConfig)
{
    if (!object)
        return {};
    SiblingNames names = CollectSiblingNames(parent, object->GetTypeInfo());
    for (const std::string& extra : extraNames)
        names.push_back(ToUpperCopy(extra));
    std::sort(names.begin(), names.end());
    return MakeUniqueNameAmong(names, object->GetName(), GetNameSuffixStartNumber(toolConfig));
}

namespace Utils {

bool HasNoOmittedParentCueSynth(const Selka2Object* object)
{
    for (const Selka2Object* above = object ? object->GetParent() : nullptr; above; above = above->GetParent()) {
        const auto* synth = dynamic_cast<const KfOoCueSynth*>(above);
        if (!synth)
            return true;
        if (synth->GetOmit())
            return false;
    }
    return true;
}

KfOoCueSynth* GetOwnerSynth(Selka2Object* object)
{
    if (auto* subSynth = FindAncestorOfType<KfOoCueSynthSubSynth>(object, true, true))
        return subSynth;
    return FindAncestorOfType<KfOoCueSynthCue>(object, true, true);
}

std::vector<KfOoSoundProgramKeyGroup*>::const_iterator FindKeyGroupCoveringNote(
    std::vector<KfOoSoundProgramKeyGroup*>::const_iterator begin,
    std::vector<KfOoSoundProgramKeyGroup*>::const_iterator end, unsigned int note,
    const KfOoSoundProgramKeyGroup* excluded)
{
    for (auto it = begin; it != end; ++it) {
        const KfOoSoundProgramKeyGroup* group = *it;
        if (!group || group == excluded)
            continue;
        if (static_cast<unsigned int>(group->GetMinNoteNumber()) <= note &&
            static_cast<unsigned int>(group->GetMaxNoteNumber()) >= note)
            return it;
    }
    return end;
}

KfOoBase& AsBase(Selka2Object& object) { return dynamic_cast<KfOoBase&>(object); }

KfOoMaterialInfoFile& AsMaterialInfoFile(Selka2Object& object) { return dynamic_cast<KfOoMaterialInfoFile&>(object); }

void SendLog(KfCoreManager* const& coreManager, int level, const std::string& text)
{
    if (coreManager)
        coreManager->SendLogs(nullptr, level, text);
}

QList<Core::UpdateObjectData> MakeCategorySlotChanges(Selka2Object* holder, const QList<KfOoCategory*>& categories,
                                                      bool dependOnParent)
{
    std::vector<KfOoCategory*> list(categories.begin(), categories.end());
    QList<Core::UpdateObjectData> changes;
    for (Core::UpdateObjectData& change : MakeCategorySlotChanges(holder, list, dependOnParent))
        changes.append(std::move(change));
    return changes;
}

} // namespace Utils

UpdateGroupGuard::~UpdateGroupGuard()
{
    if (coreManager_)
        coreManager_->EndUpdate();
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
