#pragma once

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoDspFxCustomPlugin;
class KfOoDspFxIRReverb;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// What a plug-in's own editor changed, brought back into the project: the
// live parameter list of one effect, and a new impulse-response list of an
// IR reverb for every IR reverb of its mixer folder.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

// Stores the instance's live parameters in the effect's "Parameters" when
// they differ (values within 2^-23, and NaN against NaN, count as equal) and
// hands every typed field that changed with them to the effect's
// counterparts in the other settings and snapshots. Throws the text "ERROR!
// Filed getter is undefined" when a parameter field of the effect's class
// cannot be read.
void SyncCustomPluginParameters(KfCore::KfCoreManager* core, KfCore::KfOoDspFxCustomPlugin* effect);

// After the IR reverb reported a new impulse-response list: the project's IR
// items follow the list, every IR reverb of the same mixer folder selects
// the impulse response it selected before (0 when it is gone) and every
// running IR reverb instance gets the new list.
void UpdateIRReverbParameters(KfCore::KfCoreManager* core, KfCore::KfOoDspFxIRReverb* effect);

// The periodic pass over every custom plug-in effect of the project with a
// live instance: its editor's parameter changes are stored, and an IR reverb
// whose instance reports "NotifyUpdateIRWaves" brings its new list in. Undo
// is not recorded. A failure (an unreadable field, a plug-in that fails)
// ends only that effect's step and is logged with its text.
void SyncPluginParameters(KfCore::KfCoreManager* core);

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
