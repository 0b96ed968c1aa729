// The wave-file readers on any bytes: from memory, from a path read whole
// and streamed, and a header whose samples are decoded beside it, every
// frame read through, one at a time and in blocks.
#include "fuzz/FuzzSupport.h"
#include "runtime/wave/QivWaveStream.h"

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    WSTM_Initialize();
    return 0;
}

namespace {

void ReadThrough(WstmHn handle)
{
    if (handle == nullptr)
        return;
    std::vector<std::int32_t> frame(static_cast<std::size_t>(WSTM_GetNumChannels(handle)) + 1);
    // Bounded, so a huge declared count cannot hang a run.
    for (int i = 0; i < 65536 && WSTM_GetSamples(handle, frame.data(), static_cast<std::int32_t>(frame.size())) >= 0; ++i) {
    }
    WSTM_Seek(handle, 0, 0);
    std::vector<std::int32_t> block(static_cast<std::size_t>(WSTM_GetNumChannels(handle)) * 64);
    for (int i = 0; i < 1024 && WSTM_GetFrames(handle, block.data(), 64) > 0; ++i) {
    }
    WSTM_Seek(handle, 0, 0);
    std::vector<float> floats(block.size());
    for (int i = 0; i < 1024 && WSTM_GetFloatFrames(handle, floats.data(), 64) > 0; ++i) {
    }
    std::string label;
    for (std::int32_t i = 0; i < WSTM_GetNumMarkers(handle); ++i)
        WSTM_GetMarkerLabel(handle, i, label);
    WSTM_Close(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly `size` bytes, so reading past it is a finding.
    const std::vector<std::uint8_t> image(data, data + size);
    ReadThrough(WSTM_OpenRefMem(image.data(), static_cast<std::int64_t>(image.size())));
    static const std::string input = QivFuzz::ScratchPath("input.wav");
    QivFuzz::WriteBytes(input, data, size);
    ReadThrough(WSTM_Open(input.c_str()));
    ReadThrough(WSTM_OpenFileStream(input.c_str()));
    // The header alone: its samples, as far as the image holds them, decoded
    // from the bytes beside it.
    if (WstmHn whole = WSTM_OpenRefMem(image.data(), static_cast<std::int64_t>(image.size()))) {
        const std::int64_t offset = WSTM_GetDataOffset(whole);
        const std::int64_t frames = std::min<std::int64_t>(WSTM_GetNumSamples(whole), 4096);
        WSTM_Close(whole);
        if (WstmHn header = WSTM_OpenRefMemHeader(image.data(), offset, static_cast<std::int64_t>(image.size()))) {
            std::vector<std::int32_t> values(static_cast<std::size_t>(frames * WSTM_GetNumChannels(header)));
            if (offset + frames * WSTM_GetFrameSize(header) <= static_cast<std::int64_t>(image.size()))
                WSTM_DecodeFrames(header, image.data() + offset, frames, values.data());
            WSTM_Close(header);
        }
    }
    return 0;
}
