#pragma once

#include <cstdint>

// The table of contents of a KWB wave bank ("AFS2", or "QIVP"), read in place
// (little-endian): magic, version, offset width, id width, a byte, the
// content count, the alignment, a 16-bit value handed out unchanged, the ids
// in ascending order and count + 1 offsets. Every read is checked against
// the bank's size, so a damaged bank finds nothing rather than reading past
// its end.

struct QivKestoKwbContent {
    std::int32_t id;
    std::int32_t size;
    std::int64_t offset; // from the start of the bank, after alignment
};

// 1 when the bytes are at least 16 long and begin with "AFS2" or "QIVP".
std::int32_t qivKestoKwbToc_IsValid(const void* data, std::int64_t size);
// 16 + count × id width + (count + 1) × offset width; -1 when invalid.
std::int64_t qivKestoKwbToc_GetHeaderSize(const void* data, std::int64_t size);
// The content count, 0 when invalid.
std::uint32_t qivKestoKwbToc_GetCount(const void* data, std::int64_t size);
// The 16-bit value of bytes 14-15, 0 when invalid.
std::uint16_t qivKestoKwbToc_GetHeaderValue(const void* data, std::int64_t size);
// The content at an index below the count: 1 and the record, or 0 when the
// bank or its header is cut short, or the content lies outside the bank. An
// empty content is found with size 0 where it begins.
std::int32_t qivKestoKwbToc_GetContentByIndex(const void* data, std::int64_t size, std::int32_t index,
                                              QivKestoKwbContent* content);
// The first content (by index, among the 65535 that can be reached) of the
// table `data` holds (`size` bytes of it) that does not lie inside a bank of
// `bankSize` bytes: its index, with its id; -1 when every content does, 0
// when the table cannot be read.
std::int32_t qivKestoKwbToc_FindContentOutside(const void* data, std::int64_t size, std::int64_t bankSize,
                                               std::int32_t* id);
// The same for the content of an id; only the first 65535 contents are
// searchable, as positions are 16-bit.
std::int32_t qivKestoKwbToc_GetContentById(const void* data, std::int64_t size, std::int32_t id,
                                           QivKestoKwbContent* content);
// The index of an id, -1 when absent.
std::int32_t qivKestoKwbToc_FindIndex(const void* data, std::int64_t size, std::int32_t id);

// A streamer core is made by its operations inside the caller's work, behind
// a header that keeps the operations' identity and the core.
struct QivKestoStreamerCoreOps {
    std::uint64_t (*identity)(void* user);
    std::int32_t (*calculateCoreWorkSize)(void* user);
    // The core built in the given work, or null.
    void* (*createCore)(void* user, void* work, std::int32_t workSize);
};

struct QivKestoStreamerCore {
    std::uint64_t identity;
    void* core;
    QivKestoStreamerCore* self;
    std::int32_t zero;
    std::int32_t padding;
    std::uint64_t reserved; // keeps the header at its 40 bytes
};

inline constexpr std::int32_t QIV_KESTO_STREAMER_CORE_HEADER_SIZE = 40;

// The header at the start of the work, or null: null operations
// "E2010041621", null work "E2010041622" (code -2), a work smaller than the
// core's work size + 40 "E2010041623" (code -3), a core that cannot be made
// "E2010041604".
QivKestoStreamerCore* qivKestoStreamer_CreateCore(const QivKestoStreamerCoreOps* operations, void* user,
                                                  void* work, std::int32_t workSize);
