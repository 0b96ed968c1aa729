#pragma once

#include <cstdint>

// The wave-bank handle: an object whose first member is its operation table,
// so that banks in memory and banks read from files answer the same calls.

struct QivKestoKwbObj;
using QivKestoKwbHn = QivKestoKwbObj*;

struct QivKestoKwbOps {
    // 0: 1 for a bank held in memory.
    std::int32_t (*isInMemory)(QivKestoKwbHn bank);
    // 1: 1 for a bank streamed from a file.
    std::int32_t (*isStreamed)(QivKestoKwbHn bank);
    // 2: frees what the bank allocated.
    void (*destroy)(QivKestoKwbHn bank);
    // 3: 2 once the bank can be read, 1 while its table is being read, 3
    // when it cannot be.
    std::int32_t (*status)(QivKestoKwbHn bank);
    // 4
    std::int32_t (*numContents)(QivKestoKwbHn bank);
    // 5: the binder entry of a file bank.
    std::int32_t (*binderEntry)(QivKestoKwbHn bank, std::uint32_t* bindId);
    // 6: where a content of a file bank lies in its file.
    std::int32_t (*fileInformationById)(QivKestoKwbHn bank, std::int32_t id, std::int64_t* offset,
                                        std::int64_t* size);
    // 7: 1 with the content's bytes; the outputs are set only when found.
    std::int32_t (*contentById)(QivKestoKwbHn bank, std::int32_t id, const void** data, std::int64_t* size);
    // 8: the content id at an index, -1 when none.
    std::int32_t (*idByIndex)(QivKestoKwbHn bank, std::int32_t index);
    // 9
    void (*reserved)(QivKestoKwbHn bank);
    // 10: the 16-bit value of the bank's header.
    std::int32_t (*headerValue)(QivKestoKwbHn bank);
};

struct QivKestoKwbObj {
    const QivKestoKwbOps* operations;
};

// Bytes of area a bank in memory needs; the area must outlive the bank.
inline constexpr std::int32_t QIV_KESTO_KWB_ON_MEMORY_MIN_AREA = 60;

// A bank over the caller's KWB bytes, kept alive by the caller. A null area
// with size 0 is taken from the runtime allocator and freed by destroy.
// Null on failure, with "E2016020201" (no data), "E20160113020:Illegal KWB
// file." (not a bank), "E2011042204" (allocation), "E2011042205" (area
// below 60 bytes), "E2011042206" (null area with a size) or "E2011082202"
// (area too small once aligned).
QivKestoKwbHn qivKestoKwb_CreateOnMemory(const void* data, std::int64_t dataSize, void* area,
                                         std::int32_t areaSize);
// Through the bank's own operations; a null bank does nothing.
void qivKestoKwb_Destroy(QivKestoKwbHn bank);
std::int32_t qivKestoKwb_GetNumContents(QivKestoKwbHn bank);
std::int32_t qivKestoKwb_GetContentById(QivKestoKwbHn bank, std::int32_t id, const void** data,
                                        std::int64_t* size);
std::int32_t qivKestoKwb_GetIdByIndex(QivKestoKwbHn bank, std::int32_t index);
