#pragma once

#include <cstdint>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/tom/KfTomBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCategory;
class KfOoCueSynth;
class KfOoSelectorLabel;
class KfOoSoundProgramKeyGroup;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// Whether the output version has the 1.44 commands; an unset version does.
bool IsOutputVersionAtLeast1_44(const ConfigItem::FormatVersion& version);
// Toward zero, held to the 32-bit range; not-a-number gives 0.
std::int32_t TruncToInt32(double value);

// Turns the settings of cue-synth objects into their command lists, in the
// project's units; the stream writer scales and encodes them.
class KfMakeTomCommand : public KfMakeKcbItemBase {
public:
    using Commands = KfTomObjects::KfTomCommand::List;

    explicit KfMakeTomCommand(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // The settings every cue-synth object has, combined with those of the
    // enclosing object where one is given.
    Commands ConvertTomObjectCommand(const KfCore::KfOoCueSynth* object, const KfCore::KfOoCueSynth* enclosing);
    // The settings only a cue (or a sub-synth in its place) has.
    Commands ConvertTomCueCommand(const KfCore::KfOoCueSynth* cue);

    KfTomObjects::KfTomCommand* MakeVolumeValueCommand(float volume) const;
    KfTomObjects::KfTomCommand* MakeSelectorLabelCommand(const KfCore::KfOoSelectorLabel* label) const;
    KfTomObjects::KfTomCommand* MakePanTypeCommand(const KfCore::KfOoCueSynth* object) const;
    // Null after an error, and for no categories.
    KfTomObjects::KfTomCommand* MakeCategoryCommand(Selka::Selka2Object* object,
                                                    const std::vector<KfCore::KfOoCategory*>& categories) const;
    KfTomObjects::KfTomCommand* MakeCategoryCommandFor(Selka::Selka2Object* object) const;
    // The envelope of a key group of a sound program.
    void MakeEnvelopeCommands(const KfCore::KfOoSoundProgramKeyGroup& group, Commands& out) const;
    KfTomObjects::KfTomCommand* MakeBeatSyncCommand(const KfCore::KfOoCueSynth* object) const;
    void MakeRandom3dCommands(const KfCore::KfOoCueSynth* object, Commands& out) const;
    // The pallet commands of the object: a cue's own pallets and those of
    // its ancestors below the cue sheet, the farthest first.
    void MakeParameterPalletCommands(const KfCore::KfOoCueSynth* object, Commands& out) const;
    // The track-mono command of a track.
    KfTomObjects::KfTomCommand* MakeTrackMonoCommand(const KfCore::KfOoCueSynth* object) const;

    static bool HasDefaultSelectorLabel(const Selka::Selka2Object* object);

private:
    KfTomObjects::KfTomCommand* NewCommand(std::int32_t code, std::vector<std::int32_t> ints = {},
                                           std::vector<float> floats = {}) const;
    KfTomObjects::KfTomCommand* MakeVolumeCommand(const KfCore::KfOoCueSynth& o, const KfCore::KfOoCueSynth* e) const;
    KfTomObjects::KfTomCommand* MakeSwitchVariableCommand(const KfCore::KfOoCueSynth& o) const;
    KfTomObjects::KfTomCommand* MakePitchCommand(const KfCore::KfOoCueSynth& o, const KfCore::KfOoCueSynth* e) const;
    KfTomObjects::KfTomCommand* MakeBiquadFilterCommand(const KfCore::KfOoCueSynth& o,
                                                        const KfCore::KfOoCueSynth* e) const;
    KfTomObjects::KfTomCommand* MakeBandPassCommand(const KfCore::KfOoCueSynth& o,
                                                    const KfCore::KfOoCueSynth* e) const;
    KfTomObjects::KfTomCommand* MakeOutputPortCommand(const KfCore::KfOoCueSynth& o) const;
    void MakeEnvelopeCommands(const KfCore::KfOoCueSynth& o, Commands& out) const;
    template <class Source>
    void MakeEnvelopeCommandsOf(const Source& o, Commands& out) const;
    void MakePanCommands(const KfCore::KfOoCueSynth& o, const KfCore::KfOoCueSynth* e, Commands& out) const;
    void MakePos3dCommands(const KfCore::KfOoCueSynth& o, const KfCore::KfOoCueSynth* e, Commands& out) const;
    void MakeBusSendCommands(const KfCore::KfOoCueSynth& o, const KfCore::KfOoCueSynth* e, Commands& out) const;
    KfTomObjects::KfTomCommand* MakeBusSendCommand(const KfCore::KfOoCueSynth& o, const KfCore::KfOoCueSynth* e,
                                                   int slot) const;
    KfTomObjects::KfTomCommand* MakeMuteCommand(const KfCore::KfOoCueSynth& o, const KfCore::KfOoCueSynth* e) const;
    void MakeMusicTransitionCommands(const KfCore::KfOoCueSynth& o, Commands& out) const;
    KfTomObjects::KfTomCommand* MakeTrackTransitionBpmCommand(const KfCore::KfOoCueSynth& o) const;
    KfTomObjects::KfTomCommand* MakeTrackTransitionDestinationCommand(const KfCore::KfOoCueSynth& o) const;
    KfTomObjects::KfTomCommand* MakeSilentModeCommand(const KfCore::KfOoCueSynth& cue) const;
    void MakeDefaultSelectorLabelCommand(const KfCore::KfOoCueSynth& cue, Commands& out) const;
    std::int32_t StringIndex(const std::string& text) const;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
