#pragma once

namespace Qivx::Platform {

// A write past the process's file-size limit (`ulimit -f`) then fails with
// "File too large", which the writer reports, instead of the signal ending
// the program without a word. Programs that write files call it first.
void FailWritesPastFileSizeLimit();

} // namespace Qivx::Platform
