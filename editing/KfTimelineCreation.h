#pragma once

#include <string>
#include <vector>

class QObject;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

// Timeline objects of cues and sub-synths: markers (by the user or from the
// markers of a waveform file), blocks and their destinations, selector
// labels and beat sync.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
struct KfMarkerChoice;
class KfOoBeatSync;
class KfOoBeatSyncLabel;
class KfOoBeatSyncParam;
class KfOoBlock;
class KfOoCueSynthCue;
class KfOoCueSynthWaveform;
class KfOoSelector;
class KfOoSelectorLabel;
class KfOoWaveMarkerTagSetting;
class KfOoWaveform;

// What one marker label carries besides its keyword ("NAME=Intro LOOPS=3").
struct MarkerAttributes {
    std::string name;
    std::string loopCount;
    std::string id;
    std::string tag;
};

namespace Utils {

// The marker of the add-marker dialog under the parent, which opens at the
// position with the project's template loop; null when the dialog is
// rejected (always so under the logged runner).
Selka::Selka2Object* CreateMarkerWithDialog(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                            double position, Core::ComponentBase* sender,
                                            QObject* dialogParent = nullptr);
// The marker of the choice, its name made unique among the parent's
// children, as one undoable addition; null for a class that is no marker.
Selka::Selka2Object* CreateMarkerFromChoice(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                            const KfMarkerChoice& choice, Core::ComponentBase* sender);

// Events made from the markers of the material's file, added to the
// nearest sub-synth above `owner`, else to its cue. Event names pass the
// name rules of new objects.
void CreateEventsFromWaveMarkers(KfCoreManager* coreManager, const KfOoWaveMarkerTagSetting* tags,
                                 const KfOoCueSynthWaveform* region, const KfOoWaveform* material,
                                 Core::ComponentBase* sender, Selka::Selka2Object* owner);

// One block at the end of the cue. A duration of 0 or less takes the last
// block's, else the cue's length.
KfOoBlock* CreateObject_KfOoBlock(KfCoreManager* coreManager, Selka::Selka2Object* cue, double duration,
                                  Core::ComponentBase* sender);
// Blocks that cover the cue up to each start of the waveform regions of its
// first track and then up to its end, in one undo step; the last block.
KfOoBlock* CreateBlocksToWaveformStarts(KfCoreManager* coreManager, Selka::Selka2Object* cue,
                                        Core::ComponentBase* sender);
// A destination folder (with one destination back to the block) and a
// single destination; null for a parent of another kind.
Selka::Selka2Object* CreateBlockDestFolder(KfCoreManager* coreManager, Selka::Selka2Object* block,
                                           const std::string& name, Core::ComponentBase* sender);
Selka::Selka2Object* CreateBlockDest(KfCoreManager* coreManager, Selka::Selka2Object* folder,
                                     const std::string& name, Core::ComponentBase* sender);

// With the dialog the user names the label and may make it the selector's
// default (proposed for its first label); a rejected dialog gives null.
// Without it the label takes the name and the default stays.
KfOoSelectorLabel* CreateObject_KfOoSelectorLabel(KfCoreManager* coreManager, Selka::Selka2Object* selector,
                                                  const std::string& name, bool withDialog,
                                                  Core::ComponentBase* sender, QObject* dialogParent = nullptr);

// A beat-sync track in the cue after `insertAfter` (a child of the cue) or
// at the end, with the target label; the second also makes its first
// parameter. Announced together once the undo step is closed.
KfOoBeatSync* CreateObject_KfOoBeatSync(KfCoreManager* coreManager, Selka::Selka2Object* cue,
                                        KfOoBeatSyncLabel* label, Selka::Selka2Object* insertAfter,
                                        Core::ComponentBase* sender);
KfOoBeatSync* CreateBeatSyncWithParam(KfCoreManager* coreManager, Selka::Selka2Object* cue, KfOoBeatSyncLabel* label,
                                      Selka::Selka2Object* insertAfter, Core::ComponentBase* sender);
KfOoBeatSyncParam* CreateObject_KfOoBeatSyncParam(KfCoreManager* coreManager, Selka::Selka2Object* beatSync,
                                                  double position, Core::ComponentBase* sender);

} // namespace Utils

// The keyword of a marker label and its attributes, the keys being those of
// the tag setting.
std::string ParseMarkerLabel(const std::string& label, const KfOoWaveMarkerTagSetting& tags,
                             MarkerAttributes& attributes);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
