#pragma once

namespace Qivx::Platform {

// Asks the system to start putting `length` bytes of an open file, from
// `offset` on, on its disk, and returns without waiting for them: a sync
// that follows has less left to wait for. Only a hint: nothing is reported,
// and a system without such a call does nothing.
void StartWriteBack(int descriptor, long long offset, long long length);

} // namespace Qivx::Platform
