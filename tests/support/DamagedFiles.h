#pragma once

#include <functional>
#include <string>
#include <vector>

namespace QivTest {

// What a copied project folder, a damaged disk or a mistake can leave where
// the program looks for a file.
enum class DamageKind {
    Folder,
    DanglingLink,
    LinkToDevice, // a link to /dev/zero: bytes without end
    Fifo, // opens block until a writer comes
    Empty,
    Truncated, // the first half of the good bytes
    RandomBytes,
    NoPermission,
};

const std::vector<DamageKind>& AllDamageKinds();
const char* DamageName(DamageKind kind);

// Replaces whatever stands at `path` with the damage; `good` is what the
// file held when whole. False when this kind cannot be made here: no
// permission means nothing to a process running as root, which reads every
// file whatever its mode.
bool MakeDamaged(const std::string& path, DamageKind kind, const std::string& good);

// Runs the work on a thread of its own and waits for it up to the tests'
// patience. A read that blocks for ever cannot be called off: the test
// program then ends at once, naming what hung, instead of hanging CI.
void RunWithinPatience(const std::function<void()>& work, const std::string& what);

} // namespace QivTest
