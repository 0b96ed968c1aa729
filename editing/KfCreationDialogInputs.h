#pragma once

#include <string>
#include <vector>

#include "editing/KfCreationDialogRunner.h"

namespace Qivx::Selka {
class Selka2Object;
}

// What the creation dialogs offer and start with, read from the project,
// for the dialogs that show it and for creation without a dialog, which
// takes what a dialog nobody changed would give.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBase;
class KfOoDspBus;
class KfOoDspBusLink;
class KfOoMixerTavenGraph;
class KfOoTavenControl;

// The marker dialog's first values: start at the position cut to whole
// milliseconds, the length and loop settings of the project's template loop
// (without one, 2000 ms and an infinite loop).
KfMarkerDialogInput MakeMarkerDialogInput(KfCoreManager* coreManager, Selka::Selka2Object* parent,
                                          double position);
// A sequence loop with the input's values, named `name` (empty: "Loop").
KfMarkerChoice DefaultMarkerChoice(const KfMarkerDialogInput& input, const std::string& name);

// The names of the parent's banks and the proposed one.
KfSoundProgramBankDialogInput MakeSoundProgramBankDialogInput(Selka::Selka2Object* parent, const std::string& name);

// The controls, buses and existing graphs of the mixer TAVEN dialog.
struct KfMixerTavenOffer {
    std::vector<KfOoTavenControl*> controls;
    // The control that is current when the dialog opens: in create mode the
    // first that no mixer TAVEN of the DSP setting uses yet (else the first).
    int currentControl = 0;
    std::vector<KfOoDspBus*> buses;
    // Graph mode: the mixer TAVEN's graphs; empty in create mode.
    std::vector<KfOoMixerTavenGraph*> existingGraphs;
};

KfMixerTavenOffer CollectMixerTavenOffer(Selka::Selka2Object* root, Selka::Selka2Object* parent, bool graphMode);
// The graph types offered on the bus, in enumeration order: those with a
// graph-type attribute that no existing graph uses on the bus; "Send
// Level" (3) always, as it is told apart by its send.
std::vector<int> OfferedMixerTavenGraphTypes(const KfOoDspBus* bus,
                                             const std::vector<KfOoMixerTavenGraph*>& existingGraphs);
// The bus's sends, in child order, that have a destination and no "Send
// Level" graph of the existing ones yet. A send without a destination is
// left out with a debug warning.
std::vector<KfOoDspBusLink*> OfferedMixerTavenBusSends(const KfOoDspBus* bus,
                                                       const std::vector<KfOoMixerTavenGraph*>& existingGraphs);
// The choice of the dialog as it opens; false when it could not be added
// (no control, no bus, no graph type, or "Send Level" without a send).
bool DefaultMixerTavenChoice(Selka::Selka2Object* root, const KfMixerTavenDialogInput& input,
                             KfAddMixerTavenChoice& choice);

// The TAVEN dialog's candidates: the project's TAVEN controls, then its
// game variables.
struct KfTavenCandidates {
    std::vector<KfOoBase*> objects;
    // The first that no TAVEN of type 1 of the parent uses; -1 when every
    // candidate is such a control.
    int initial = -1;
};

KfTavenCandidates CollectTavenCandidates(Selka::Selka2Object* root, Selka::Selka2Object* parent);
// The first candidate and the first graph type the graph menu offers.
bool DefaultTavenChoice(Selka::Selka2Object* root, const KfTavenDialogInput& input, KfAddTavenChoice& choice);

// The project's cue sheets, in tree order, that hold a cue identified as
// the project identifies cues of other cue sheets: by the id for link type
// 0, by the name for 1; none for any other type or without a project.
std::vector<KfOoCueSheet*> FindCueSheetsHoldingCue(Selka::Selka2Object* root, int cueId, const std::string& cueName);

// The project's work units upper-cased, the name made unique among them,
// the bus maps for cues and the user settings' current bus map.
KfWorkUnitDialogInput MakeWorkUnitDialogInput(KfCoreManager* coreManager, const std::string& name);
// The bus map that the choice names by the last part of its path; null
// when none of the offered ones has that name.
KfOoBusMap* FindChosenBusMap(const KfWorkUnitDialogInput& input, const std::string& busMapPath);

// The three name lists of the parent's language settings.
KfLanguageSettingDialogInput MakeLanguageSettingDialogInput(Selka::Selka2Object* parent, const std::string& name);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
