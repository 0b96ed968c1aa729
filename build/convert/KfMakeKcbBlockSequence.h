#pragma once

#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomPlayables.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBlock;
class KfOoCueSynth;
class KfOoTaven;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// A cue whose timeline is divided into blocks, each with its own window of
// the timeline and its transition rules.
class ConvertTomBlockSequence : public KfMakeKcbItemBase {
public:
    using Tavens = std::vector<KfCore::KfOoTaven*>;

    explicit ConvertTomBlockSequence(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // Null when the object may not have blocks.
    KfTomObjects::KfTomBlockSequence* Convert(KfCore::KfOoCueSynth* object, KfCore::KfOoCueSynth* enclosing,
                                              KfTomObjects::KfTomCommand::List commands, Tavens inheritedTavens);
    // Milliseconds from the start of the first block.
    double GetBlockStartTime(const KfCore::KfOoBlock* block) const;
    void ConvertBlockTransition(const KfCore::KfOoBlock* block, KfTomObjects::KfTomBlock& tomBlock,
                                const std::vector<KfCore::KfOoBlock*>& blocks) const;

private:
    void ConvertBlockSequenceTracks(KfCore::KfOoCueSynth* object, KfTomObjects::KfTomBlockSequence& sequence);
    void ConvertBlocks(KfCore::KfOoCueSynth* object, KfTomObjects::KfTomBlockSequence& sequence);
    void ConvertBlockDestinations(const KfCore::KfOoBlock* block, KfTomObjects::KfTomBlock& tomBlock,
                                  const std::vector<KfCore::KfOoBlock*>& blocks) const;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
