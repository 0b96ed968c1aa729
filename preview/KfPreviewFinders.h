#pragma once

#include <vector>

#include "framework/reflection/TypeInfo.h"
#include "model/KfObjectTreeSearch.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoCueSynthCue;
class KfOoCueSynthExternalSynthLink;
class KfOoProjectV2;
class KfOoUserSettings;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// The typed searches of the preview over the object tree. An object is a T
// when its class is T or derives from it, and exactly a T when its type
// description equals T's. Children are visited in sibling order; with
// `recursive` a child's subtree follows the child. A null object gives no
// result.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

// The first match, or null.
template <class T>
T* FindChild(const Selka::Selka2Object* object, bool recursive, bool includeDerived)
{
    return KfCore::FindChildObject<T>(object, recursive, includeDerived);
}

template <class T>
std::vector<T*> CollectChildrenOfExactType(const Selka::Selka2Object* object, bool recursive)
{
    return KfCore::FindChildObjects<T>(object, recursive, false);
}

template <class T>
std::vector<T*> CollectChildrenDerived(const Selka::Selka2Object* object, bool recursive)
{
    return KfCore::FindChildObjects<T>(object, recursive, true);
}

// Every match, in pre-order.
template <class T>
std::vector<T*> CollectChildren(const Selka::Selka2Object* object, bool recursive, bool includeDerived)
{
    return includeDerived ? CollectChildrenDerived<T>(object, recursive) : CollectChildrenOfExactType<T>(object, recursive);
}

// The project's and the user settings' objects below an object (the root).
KfCore::KfOoProjectV2* FindProject(const Selka::Selka2Object* object, bool recursive);
KfCore::KfOoUserSettings* FindUserSettings(const Selka::Selka2Object* object, bool recursive);
// Built once on first use, shared by every thread.
const TypeInfo& UserSettingsTypeInfo();

// The cue predicates of an external cue link: the candidate is exactly a
// cue and carries the link's cue id, or its cue name.
class MatchesExternalLinkCueId {
public:
    explicit MatchesExternalLinkCueId(const KfCore::KfOoCueSynthExternalSynthLink* link) : link_(link) {}
    bool operator()(const Selka::Selka2Object* candidate) const;

private:
    const KfCore::KfOoCueSynthExternalSynthLink* link_;
};

class MatchesExternalLinkCueName {
public:
    explicit MatchesExternalLinkCueName(const KfCore::KfOoCueSynthExternalSynthLink* link) : link_(link) {}
    bool operator()(const Selka::Selka2Object* candidate) const;

private:
    const KfCore::KfOoCueSynthExternalSynthLink* link_;
};

// For an object built for preview: the further cue sheets and cues that its
// external cue links play, followed from the cues found at most `maxDepth`
// links deep. The project's `ExternalCueSynthLinkType` chooses whether a
// link names its cue by id (0) or by name (1). Each cue sheet and cue is
// listed once, in the order first found.
void GetAdditionalBuildCueSheetRecursivePart(Selka::Selka2Object* object, const KfCore::KfOoProjectV2* project,
                                             std::vector<KfCore::KfOoCueSheet*>& cueSheets,
                                             std::vector<KfCore::KfOoCueSynthCue*>& cues, int maxDepth = 8);

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
