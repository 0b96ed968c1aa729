#include "build/encode/AacEncoderBridge.h"

#include <QLibrary>
#include <atomic>

namespace Qivx::Zel2::Codecs {

namespace {
std::atomic<QLibrary*> gLibrary{nullptr};
}

void SetAacEncoderLibrary(QLibrary* library) { gLibrary.store(library); }

int EncodeAacFile(const std::string& input, const std::string& output, int quality, int channels, int rate,
                  int loopStart, int loopEnd, std::uint64_t key, EncoderMessageCallback callback, void* context)
{
    QLibrary* library = gLibrary.load();
    if (library == nullptr || !library->isLoaded()) {
        return -257;
    }
    auto calc = reinterpret_cast<AacCalcBufferSizeFunction>(library->resolve("qivAACEncoder_CalcBufferSize"));
    if (calc == nullptr) {
        return -258;
    }
    auto encode = reinterpret_cast<AacEncodeFunction>(library->resolve("qivAACEncoder_Encode"));
    if (encode == nullptr) {
        return -259;
    }
    if (calc(input.c_str(), quality, channels, rate) < 0) {
        return -273;
    }
    return encode(input.c_str(), output.c_str(), quality, channels, rate, loopStart, loopEnd, key, callback, context);
}

} // namespace Qivx::Zel2::Codecs
