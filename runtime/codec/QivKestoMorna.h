#pragma once

#include <cstdint>

// "QIVMORNA" blocks: an LZ body decoded back to front, with the first 256
// bytes of the data stored raw at the very end of the block. Every length
// and back-reference is checked against the given buffers, so a corrupt
// block fails with 0 instead of reading or writing outside them.

inline constexpr std::int32_t QIVKESTO_MORNA_HEADER_SIZE = 12;
inline constexpr std::int32_t QIVKESTO_MORNA_HEAD_SIZE = 256;

int qivKestoMorna_IsCompressed(const void* data, std::int64_t length);
// The decompressed body size (the raw head not included); -1 below 12 bytes.
std::int64_t qivKestoMorna_GetBodySize(const void* block, std::int64_t length);
// Fills the output from its end; outputLength, or 0 on a corrupt stream.
// The output may lie over the stream (in place) as long as no write reaches
// input not yet read.
std::int64_t qivKestoMorna_Decompress(const void* stream, std::int64_t streamLength, void* output,
                                      std::int64_t outputLength);

struct QivKestoMornaHeadState {
    std::uint8_t head[QIVKESTO_MORNA_HEAD_SIZE];
};

// Bytes produced (body + 256), or 0 when the block is corrupt or does not
// fit the target.
std::int64_t qivKestoMorna_DecompressWithHead(QivKestoMornaHeadState* state, const void* source,
                                              std::int64_t sourceSize, void* target, std::int64_t targetSize);
// Body size + 256, or -1; also stored in *size when given.
std::int64_t qivKestoMorna_GetSizeWithHead(QivKestoMornaHeadState* state, const void* source, std::int64_t sourceSize,
                                           std::int64_t* size);
