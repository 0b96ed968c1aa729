#pragma once

#include <cstdint>
#include <string>

#include "build/encode/QivKestoCodecs.h"

class QLibrary;

namespace Qivx::Zel2::Codecs {

// The AAC encoder library's two entry points, as it exports them (C names):
//   int qivAACEncoder_CalcBufferSize(const char* input, int quality, int channels, int rate);
//   int qivAACEncoder_Encode(const char* input, const char* output, int quality, int channels, int rate,
//                            int loopStart, int loopEnd, uint64_t key, EncoderMessageCallback, void* context);
// CalcBufferSize answers the bytes the encode needs, or a negative number
// when the input cannot be read.
using AacCalcBufferSizeFunction = int (*)(const char*, int, int, int);
using AacEncodeFunction = int (*)(const char*, const char*, int, int, int, int, int, std::uint64_t,
                                  EncoderMessageCallback, void*);

void SetAacEncoderLibrary(QLibrary* library);
// 0 on success; -257 no library, -258 or -259 an entry point missing, -273
// input not readable, or the library's own failure code.
int EncodeAacFile(const std::string& input, const std::string& output, int quality, int channels, int rate,
                  int loopStart, int loopEnd, std::uint64_t key, EncoderMessageCallback callback, void* context);

} // namespace Qivx::Zel2::Codecs
