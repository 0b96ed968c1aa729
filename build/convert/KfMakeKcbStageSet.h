#pragma once

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// Installs the conversions of sequences, synths, links to other cue sheets,
// pallet parameters and sound programs as the cue-sheet build's stages.
// Start-up only.
void InstallKcbStages();

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
