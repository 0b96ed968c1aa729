#pragma once

// The sound instruments: programs and their banks, the folders that hold
// them and the key groups of a program.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Program index, volume, categories, omission and colour.
void MetaKfOoSoundProgram_Register();
// No fields of its own.
void MetaKfOoSoundProgramFolder_Register();
// A file of its own: version texts, name, volume, bank index and its 7-bit
// halves, categories and expanded state.
void MetaKfOoSoundProgramBank_Register();
// Note range, waveform, volume and amplitude envelope.
void MetaKfOoSoundProgramKeyGroup_Register();
// Saves its expanded state, which the base object keeps out of files.
void MetaKfOoSoundProgramBankFolder_Register();
// The top of the instruments, in a file of its own.
void MetaKfOoSoundInstrumentFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
