#include "model/KfOoCueSheet.h"

#include <typeinfo>

#include "framework/objects/Selka2Tree.h"
#include "model/KfOoTargetConfig.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoCueSheet::KfOoCueSheet() : mEncryptionKeyType(EncryptionKeyType::Default)
{
    mObjectColor = QivColor::GetEmpty();
}

KfOoBusMap* KfOoCueSheet::GetInheritedBusMap() const
{
    return FindInheritedBusMap(*this);
}

std::vector<KfOoCueSynthCue*> CollectChildObjects(const KfOoCueSheet* cueSheet)
{
    Selka::NodeList found;
    // Cues are taken without their insides; cue folders (private ones too)
    // are searched in place; anything else is passed over with its subtree.
    Selka::CollectDescendantsIf(
        const_cast<KfOoCueSheet*>(cueSheet), found,
        [](Selka::Selka2Object* node, bool& descend) {
            const bool isCue = typeid(*node) == typeid(KfOoCueSynthCue);
            descend = !isCue && dynamic_cast<KfOoCueFolder*>(node) != nullptr;
            return isCue;
        },
        true);
    std::vector<KfOoCueSynthCue*> cues;
    cues.reserve(found.size());
    for (Selka::Selka2Object* node : found)
        cues.push_back(static_cast<KfOoCueSynthCue*>(node));
    return cues;
}

bool IsKeyCodeFieldName(const std::string& fieldName)
{
    return fieldName == "KeyCode";
}

KfOoCueSheetFolder::KfOoCueSheetFolder() : mEncryptionKeyType(EncryptionKeyType::Default)
{
    SetExpand(true);
}

KfOoCueSheetSubFolder::KfOoCueSheetSubFolder()
{
    SetExpand(false);
}

KfOoBusMap* KfOoCueSheetSubFolder::GetInheritedBusMap() const
{
    return FindInheritedBusMap(*this);
}

KfOoCueFolder::KfOoCueFolder()
{
    mObjectColor = QivColor::GetEmpty();
}

KfOoBusMap* KfOoCueFolder::GetInheritedBusMap() const
{
    return FindInheritedBusMap(*this);
}

KfOoBookMarkFolder::KfOoBookMarkFolder()
{
    SetIsEdited(false);
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
