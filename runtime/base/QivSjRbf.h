#pragma once

#include <cstddef>
#include <cstdint>

// A ring buffer joint with two lanes: lane 0 holds the free space, lane 1
// the data. A writer takes free space, fills it and puts it to the data
// lane; a reader takes data and puts it back as free space. The extra room
// behind the ring lets a chunk that crosses the ring's end stay contiguous:
// the part beyond the end is mirrored to or from the ring's start.

inline constexpr int QIVSJ_LINE_FREE = 0;
inline constexpr int QIVSJ_LINE_DATA = 1;

struct QivSjRbfConfig {
    std::int32_t useLock;   // 1: the lanes are guarded by a lock of their own
    std::int32_t capacity;  // bytes of the ring
    std::int32_t extra;     // largest chunk that may cross the ring's end
    std::int32_t alignment; // of the ring's start; a power of two
    const char* name;
};

struct QivSjChunk {
    std::uint8_t* data;
    std::int32_t size;
};

struct QivSjRbf;

inline constexpr std::int32_t QIVSJRBF_HEADER_SIZE = 88;
inline constexpr std::int32_t QIVSJRBF_HEADER_SIZE_WITH_LOCK = 160;

// -1 for a configuration that cannot be built.
std::int32_t qivSjRbf_CalculateWorkSize(const QivSjRbfConfig* config);
// Null when the configuration is unusable or the work is too small.
QivSjRbf* qivSjRbf_Create(const QivSjRbfConfig* config, void* work, std::size_t workSize);
void qivSjRbf_Destroy(QivSjRbf* rbf);
// All space free, no data.
void qivSjRbf_Reset(QivSjRbf* rbf);
// Up to `wanted` contiguous bytes from the front of the line; the chunk may
// be smaller (an empty chunk when the line is empty).
void qivSjRbf_GetChunk(QivSjRbf* rbf, int line, std::int32_t wanted, QivSjChunk* chunk);
// Appends the chunk to the end of the line.
void qivSjRbf_PutChunk(QivSjRbf* rbf, int line, const QivSjChunk* chunk);
// Gives the chunk last taken back to the front of its line.
void qivSjRbf_UngetChunk(QivSjRbf* rbf, int line, const QivSjChunk* chunk);
std::int32_t qivSjRbf_GetNumData(QivSjRbf* rbf, int line);
const char* qivSjRbf_GetName(const QivSjRbf* rbf);
// Splits at an offset within the chunk (clamped to its size).
void qivSjChunk_Split(const QivSjChunk* chunk, std::int32_t offset, QivSjChunk* first, QivSjChunk* second);
