#pragma once

#include <cstdint>
#include <string>

#include "build/encode/AacEncoderInterface.h"
#include "build/encode/QivKestoCodecs.h"

class QLibrary;

namespace Qivx::Zel2::Codecs {

// The library the next encodes use (not owned); the functions resolved
// from a library before are forgotten when another one is given.
void SetAacEncoderLibrary(QLibrary* library);

// Has the library encode the wave file, as 16-bit PCM, in a process of the
// encoder folder's QivKestoEncoderAac, which writes what the library returns
// to `output` (also when it fails, then empty). The library's result, or
// -257 no library, -258 or -259 a function missing, -273 the input not
// readable, the process layer's codes for a run that did not finish (one
// ended by Ctrl+C or SIGTERM held back meanwhile among them).
int EncodeAacFile(const std::string& input, const std::string& output, std::int32_t first, std::int32_t channels,
                  std::int32_t third, std::int32_t fourth, std::int32_t fifth, std::uint64_t sixth,
                  EncoderMessageCallback callback, void* userData);

} // namespace Qivx::Zel2::Codecs
