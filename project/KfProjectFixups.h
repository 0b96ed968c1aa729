#pragma once

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoCueSheet;

// The first output of a Mersenne Twister freshly seeded from the system's
// random device, cut to 16 bits.
unsigned short GenerateRandomHash16();
// Draws a wave-bank hash for a cue sheet that has none (or always, with
// `force`); true when the stored value changed.
bool RenewKwbHash(KfOoCueSheet* cueSheet, bool force);
// Encryption key types 3 and 4 of older files become 1 and 2.
bool ConvertOldEncryptionKeyType(KfOoCueSheet* cueSheet);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
