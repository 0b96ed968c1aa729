#pragma once

#include <vector>

class QWidget;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoBase;
class KfOoWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// The lip-sync actions that the script API and the deletion of materials
// reach.
namespace Qivx::Zel2::QivKestoForge::KfAction {

class LipSyncCreateProject {
public:
    // This program makes no lip-sync files: the user is told so through the
    // core manager's prompt, and the answer is false whatever the materials.
    static bool CreateLipSyncFiles(const std::vector<KfCore::KfOoBase*>& materials, KfCore::KfCoreManager* coreManager,
                                   Core::ComponentBase* sender, QWidget* parent);
};

// Removes the waveform's lip-sync file when one is there: a file, or a link
// as a link. A folder at that place stays, and a failed removal is not
// reported. A file that a sibling waveform names too (voice.wav and
// voice.ogg derive one name) stays unless that sibling is in `goingToo`.
void DeleteLipSyncJsonFile(KfCore::KfOoWaveform* waveform,
                           const std::vector<Selka::Selka2Object*>& goingToo = {});

} // namespace Qivx::Zel2::QivKestoForge::KfAction
