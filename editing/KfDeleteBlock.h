#pragma once

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBlock;

namespace Utils {

// Deletes a block of a cue's timeline: transitions that jump to it jump to
// the block that takes its place, the items inside it go with it and the
// items after it move up by its length. True when every deletion made
// succeeded; false without a parent, or when a reference to one of the
// block's items refuses its deletion (then nothing is changed).
bool DeleteBlock(KfCoreManager* coreManager, KfOoBlock* block, Core::ComponentBase* sender);

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
