#include "preview/KfPreviewFinders.h"

#include <algorithm>

#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoProject.h"
#include "model/KfOoUserSettings.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

KfOoProjectV2* FindProject(const Selka::Selka2Object* object, bool recursive)
{
    return FindChild<KfOoProjectV2>(object, recursive, false);
}

KfOoUserSettings* FindUserSettings(const Selka::Selka2Object* object, bool recursive)
{
    return FindChild<KfOoUserSettings>(object, recursive, false);
}

const TypeInfo& UserSettingsTypeInfo()
{
    static const TypeInfo& type = StaticTypeInfoOf<KfOoUserSettings>();
    return type;
}

namespace {

const KfOoCueSynthCue* ExactCue(const Selka::Selka2Object* candidate)
{
    return candidate != nullptr && candidate->GetTypeInfo() == StaticTypeInfoOf<KfOoCueSynthCue>()
               ? dynamic_cast<const KfOoCueSynthCue*>(candidate)
               : nullptr;
}

template <class T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (item != nullptr && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

} // namespace

bool MatchesExternalLinkCueId::operator()(const Selka::Selka2Object* candidate) const
{
    const KfOoCueSynthCue* cue = ExactCue(candidate);
    return cue != nullptr && link_ != nullptr && cue->GetCueID() == link_->GetExternalLinkCueId();
}

bool MatchesExternalLinkCueName::operator()(const Selka::Selka2Object* candidate) const
{
    const KfOoCueSynthCue* cue = ExactCue(candidate);
    return cue != nullptr && link_ != nullptr && cue->GetName() == link_->GetExternalLinkCueName();
}

void GetAdditionalBuildCueSheetRecursivePart(Selka::Selka2Object* object, const KfOoProjectV2* project,
                                             std::vector<KfOoCueSheet*>& cueSheets,
                                             std::vector<KfOoCueSynthCue*>& cues, int maxDepth)
{
    if (object == nullptr || maxDepth <= 0)
        return;
    const bool byName = project != nullptr &&
                        project->GetExternalCueSynthLinkType() == KfOoProjectV2::ExternalCueSynthLinkType::Name;
    std::vector<KfOoCueSynthExternalSynthLink*> links = CollectChildrenDerived<KfOoCueSynthExternalSynthLink>(object, true);
    if (auto* self = dynamic_cast<KfOoCueSynthExternalSynthLink*>(object))
        links.insert(links.begin(), self);
    for (KfOoCueSynthExternalSynthLink* link : links) {
        KfOoCueSheet* sheet = link->GetLinkCueSheet();
        if (sheet == nullptr || !link->GetIsLinkCueSheetRestored())
            continue;
        KfOoCueSynthCue* found = nullptr;
        for (KfOoCueSynthCue* cue : CollectChildrenOfExactType<KfOoCueSynthCue>(sheet, true)) {
            if (byName ? MatchesExternalLinkCueName(link)(cue) : MatchesExternalLinkCueId(link)(cue)) {
                found = cue;
                break;
            }
        }
        if (found == nullptr || std::find(cues.begin(), cues.end(), found) != cues.end())
            continue;
        AddOnce(cueSheets, sheet);
        cues.push_back(found);
        GetAdditionalBuildCueSheetRecursivePart(found, project, cueSheets, cues, maxDepth - 1);
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
