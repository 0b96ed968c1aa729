#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/wave/QivWaveStream.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

class WstmWrapper;

// Closes a wave-stream handle, drops the file image it reads and then lets
// go of the wrapper, which finalises the wave-file streams with its last owner.
struct WstmDeleter {
    std::shared_ptr<WstmWrapper> Owner;
    void operator()(WstmObj* handle) const;
};

using WstmSharedHandle = std::shared_ptr<WstmObj>;

// The one shared owner of the wave-file streams: the module stays set up
// exactly as long as the wrapper or one of its handles is held.
class WstmWrapper {
public:
    WstmWrapper(const WstmWrapper&) = delete;
    WstmWrapper& operator=(const WstmWrapper&) = delete;
    ~WstmWrapper();

    static std::shared_ptr<WstmWrapper> GetInstance();

    // Reads the whole file into memory; empty (with a line on standard error)
    // when it cannot be read or decoded.
    WstmSharedHandle Open(const std::string& path);
    // A WAV file's chunks without its samples: the chunks up to the samples
    // and the small chunks after them (markers, labels, loops), which are
    // put before the sample chunk's header. The handle answers the format,
    // the frame count, markers and loops as one over the whole file does,
    // reads no sample, and holds a bounded image whatever the file's size;
    // its file size is its image's, so callers ask the file system for the
    // file's. Other files are read whole, as Open reads them.
    WstmSharedHandle OpenWithoutSamples(const std::string& path);
    // The block stays the caller's and must outlive the handle.
    WstmSharedHandle OpenRefMem(const void* block, std::int64_t length);
    // The header of an image whose samples the caller reads (WSTM_OpenRefMemHeader).
    WstmSharedHandle OpenRefMemHeader(const void* block, std::int64_t blockLength, std::int64_t length);
    WstmSharedHandle CreateRefMem(void* block, std::int64_t length, std::int32_t samplingRate,
                                  std::int32_t channels, std::int32_t bitsWithFlags, std::int64_t frames,
                                  std::int32_t fileType);

private:
    WstmWrapper();
    WstmSharedHandle Wrap(WstmObj* handle);
    // A handle over bytes that the image table keeps until it is closed.
    WstmSharedHandle Keep(std::vector<char> bytes, std::int64_t length, const std::string& path);

    std::weak_ptr<WstmWrapper> mSelf;
};

// The size every wave image in memory is allocated with. Samples take whole
// bytes, so 12- and 20-bit data count two and three bytes.
std::int64_t WaveImageSize(std::int64_t headerLength, std::int64_t channels, std::int64_t bits, std::int64_t frames);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
