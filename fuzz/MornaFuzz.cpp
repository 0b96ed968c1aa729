// MORNA blocks of any bytes, whole and cut short, decoded into a bounded
// target and in place.
#include "fuzz/FuzzSupport.h"
#include "runtime/codec/QivKestoMorna.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::int64_t kMaxTarget = 1 << 16; // larger blocks are refused quickly, keeping runs fast
    const auto length = static_cast<std::int64_t>(size);
    QivKestoMornaHeadState state;
    for (std::int64_t cut : {length, length / 2, length - 1}) {
        if (cut < 0)
            continue;
        // A copy of exactly `cut` bytes, so reading past it is a finding.
        std::vector<std::uint8_t> block(data, data + cut);
        qivKestoMorna_IsCompressed(block.data(), cut);
        const std::int64_t total = qivKestoMorna_GetSizeWithHead(&state, block.data(), cut, nullptr);
        const std::int64_t room = std::clamp<std::int64_t>(total, 0, kMaxTarget);
        std::vector<std::uint8_t> target(static_cast<std::size_t>(room));
        const std::int64_t produced = qivKestoMorna_DecompressWithHead(&state, block.data(), cut, target.data(), room);
        if (produced != 0 && produced != total)
            __builtin_trap();
        // The bare decoder on the raw bytes, output in place over them.
        if (cut > 0)
            qivKestoMorna_Decompress(block.data(), cut, block.data() + cut / 2, cut - cut / 2);
    }
    return 0;
}
