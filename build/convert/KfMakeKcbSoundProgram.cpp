#include "build/convert/KfMakeKcbSoundProgram.h"

#include <algorithm>
#include <set>

#include "build/convert/KfMakeKcbCommand.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/convert/KfMakeKcbWaveform.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoProject.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTrack.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
using namespace KfCore;

namespace {

template <class T>
std::vector<T*> ExactDescendants(const Selka::Selka2Object* object)
{
    std::vector<T*> found;
    for (T* candidate : TreeWalk::DescendantsOf<T>(object)) {
        if (TreeWalk::IsExactly<T>(candidate)) {
            found.push_back(candidate);
        }
    }
    return found;
}

void AppendCommand(KfTomCommand::List& list, KfTomCommand* command)
{
    if (command != nullptr) {
        list.push_back(command);
    }
}

} // namespace

KfTomSoundProgramBank* KfMakeSoundProgramBank::NewTomSoundProgramBank() const
{
    return NewBuildObject<KfTomSoundProgramBank>();
}

bool KfMakeSoundProgramBank::ConvertMidiCueBanks(std::vector<KfOoCueSynthCue*> cues)
{
    std::vector<KfOoCueSynthMIDITrack*> tracks;
    for (KfOoCueSynthCue* cue : cues) {
        if (cue->GetSynthType() == KfOoCueSynth::SynthType::MIDI && cue->GetLinkMidi() != nullptr) {
            for (KfOoCueSynthMIDITrack* track : ExactDescendants<KfOoCueSynthMIDITrack>(cue)) {
                tracks.push_back(track);
            }
        }
    }
    if (tracks.empty()) {
        return true;
    }
    std::set<int> named;
    for (const KfOoCueSynthMIDITrack* track : tracks) {
        named.insert(track->GetRefSoundProgramBankIndex());
    }
    KfTomSoundProgramBank* bank = NewTomSoundProgramBank();
    if (bank == nullptr) {
        return true;
    }
    const auto* root = TreeWalk::AncestorOf<KfOoKestoForgeV2Root>(cues.front());
    const auto folders = TreeWalk::ChildrenOf<KfOoSoundInstrumentFolder>(root);
    if (!folders.empty()) {
        for (KfOoSoundProgramBank* bankObject : TreeWalk::ChildrenOf<KfOoSoundProgramBank>(folders.front())) {
            if (GetProperties()->PreviewBuild && named.count(bankObject->GetBankIndex()) == 0) {
                continue;
            }
            ConvertPrograms(*bank, bankObject, ExactDescendants<KfOoSoundProgram>(bankObject));
        }
    }
    GetCueSheet()->SetSoundProgramBanks({bank});
    return true;
}

bool KfMakeSoundProgramBank::ConvertProgramCueSheet(const Programs& programs)
{
    if (programs.empty()) {
        return false;
    }
    std::vector<KfTomSoundProgramBank*> banks = GetCueSheet()->GetSoundProgramBanks();
    KfTomSoundProgramBank* bank = NewTomSoundProgramBank();
    if (bank == nullptr) {
        return true;
    }
    const auto* bankObject = TreeWalk::AncestorOf<KfOoSoundProgramBank>(programs.front());
    if (bankObject != nullptr) {
        AppendCommand(bank->GetCommands(), KfMakeTomCommand(*this).MakeVolumeValueCommand(bankObject->GetVolume()));
    }
    const bool converted = ConvertPrograms(*bank, bankObject, programs);
    banks.push_back(bank);
    GetCueSheet()->SetSoundProgramBanks(std::move(banks));
    return converted;
}

bool KfMakeSoundProgramBank::ConvertPrograms(KfTomSoundProgramBank& bank, const KfOoSoundProgramBank* bankObject,
                                             const Programs& programs)
{
    KfTomSoundProgramBank::Programs records = bank.CopyPrograms();
    KfMakeTomCommand commandMaker(*this);
    for (KfOoSoundProgram* program : programs) {
        if (program->GetOmit()) {
            continue;
        }
        const auto groups = TreeWalk::ChildrenOf<KfOoSoundProgramKeyGroup>(program);
        if (groups.empty()) {
            continue;
        }
        KfTomSoundProgramBank::Program record;
        record.ProgramIndex = program->GetProgramIndex();
        for (const KfOoSoundProgramKeyGroup* group : groups) {
            KfTomSoundProgramBank::KeyGroup keyGroup;
            // The central note lies within the group's range, compared
            // without sign.
            const auto low = static_cast<std::uint32_t>(group->GetMinNoteNumber());
            const auto high = static_cast<std::uint32_t>(group->GetMaxNoteNumber());
            const auto central = static_cast<std::uint32_t>(group->GetCentralNoteNumber());
            keyGroup.CentralNoteNumber = static_cast<std::int32_t>(std::min(std::max(central, low), high));
            AppendCommand(keyGroup.Commands, commandMaker.MakeVolumeValueCommand(group->GetVolume()));
            commandMaker.MakeEnvelopeCommands(*group, keyGroup.Commands);
            keyGroup.Waveform = KfMakeKcbWaveform(*this).ConvertProgramWaveform(group->GetRefWaveform());
            if (keyGroup.Waveform == nullptr) {
                continue;
            }
            keyGroup.GroupNumber = group->GetGroupNumber();
            keyGroup.MinNoteNumber = group->GetMinNoteNumber();
            keyGroup.MaxNoteNumber = group->GetMaxNoteNumber();
            record.KeyGroups.push_back(std::move(keyGroup));
        }
        AppendCommand(record.Commands, commandMaker.MakeCategoryCommandFor(program));
        AppendCommand(record.Commands, commandMaker.MakeVolumeValueCommand(program->GetVolume()));
        if (bankObject != nullptr) {
            AppendCommand(record.Commands2, commandMaker.MakeVolumeValueCommand(bankObject->GetVolume()));
        }
        records.push_back(std::move(record));
    }
    bank.ReplacePrograms(std::move(records));
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
