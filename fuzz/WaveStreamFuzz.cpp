// The wave-file readers on any bytes: from memory and from a path, every
// frame read through.
#include "fuzz/FuzzSupport.h"
#include "runtime/wave/QivWaveStream.h"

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
    return 0;
}
