#pragma once

#include <vector>

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

// The repairs that keep a copied object consistent in its new place: each
// can also be called alone. Unless a function says otherwise it works on the
// copy before it enters the tree and sets fields directly.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoCategoryGroup;
class KfOoCueSynthCue;
class KfOoDspBus;
class KfOoDspFxBase;
class KfOoEventBase;
class KfOoTargetConfigBase;
class KfOoToolConfig;

namespace Utils {

// One copy of the effect on the destination bus and on every other bus of
// that name in its DSP setting and snapshots, in front of `before` when
// given, with notification held back. Each copy is a new object throughout
// and a plug-in effect gets an instance of its own; a copy that a bus
// refuses is freed and not listed. The destination bus's copy comes first.
std::vector<KfOoDspFxBase*> CopyDspFxToBuses(KfOoDspBus* destinationBus, Selka::Selka2Object* before,
                                             KfOoDspFxBase* effect, KfCoreManager* coreManager,
                                             Core::ComponentBase* sender);

// The copied group's categories get names unique among the categories and
// free ids of the destination folder, in tree order.
void RenameCopiedCategories(KfOoCategoryGroup* copy, Selka::Selka2Object* destination, KfOoCategoryGroup* source,
                            const KfOoToolConfig* toolConfig);

// A cue arriving under `destination` (a copy or a moved cue) keeps its id
// when it is free in the cue sheet's id scope and not below the start id,
// else takes a free one; a reference to one of its own custom bus maps
// follows to the copy's bus map with the same bus names. Both as undoable
// changes.
void FixCueIdAndBusMap(KfCoreManager* coreManager, KfOoCueSynthCue* cue, Selka::Selka2Object* destination,
                       Core::ComponentBase* sender);

// The copied configuration gets its own preview-setting map (when the
// source has one) and its own copy of the source's speaker setting.
void CopyTargetConfigCompanions(KfOoTargetConfigBase* copy, Selka::Selka2Object* destination,
                                KfOoTargetConfigBase* source, KfCoreManager* coreManager);

// A pasted event that lands exactly on an event of its own class moves on,
// by a loop's length or by 500 ms, until its time is free.
void ShiftPastedEventTime(KfOoEventBase* event, Selka::Selka2Object* destination);

// Bus sends and side-chain inputs of a copied DSP setting or snapshot point
// at the copy's own buses of the same names (none when there is no such bus).
void ReLinkCopiedDspBusReferences(Selka::Selka2Object* copy);

// Cue links of a copy in another cue sheet that pointed into the source
// point at the corresponding cue of the copy instead. Runs after the copy
// entered the tree.
void ReLinkCopiedCueLinks(Selka::Selka2Object* root, Selka::Selka2Object* source, Selka::Selka2Object* copy);

// The object of the copy that stands where `object` stands below the source
// (the copy itself for the source); null when `object` is not the source or
// below it. Names do not count: the copy's may have been changed.
Selka::Selka2Object* FindCopyOf(Selka::Selka2Object* source, Selka::Selka2Object* copy, Selka::Selka2Object* object);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
