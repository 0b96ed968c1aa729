#pragma once

#include <cstddef>
#include <cstdint>

struct KestoSoundParameter;

// Fixed-size blocks that sound parameter sets take for their lazily created
// parameter groups and transitions. Every block names the pool it came
// from, so a block goes back to its own pool whoever frees it.
struct QivKestoExParameterBlockPool {
    struct QivKestoExParameterBlockHeader* freeHead;
    std::int32_t numBlocks;
    std::int32_t numUsed;
};

inline constexpr std::size_t QIVKESTOEX_PARAMETER_BLOCK_SIZE = 88;
inline constexpr std::size_t QIVKESTOEX_PARAMETER_BLOCK_PAYLOAD = 72;

// (size - 8) / 88 blocks carved from the work area; nothing when that is 0.
void qivKestoExParameterBlock_SetupPool(QivKestoExParameterBlockPool* pool, void* work,
                                        std::size_t size);
// The work size that holds `count` blocks.
std::size_t qivKestoExParameterBlock_CalculateWorkSize(std::int32_t count);
// The library's pool, used when a caller passes none.
QivKestoExParameterBlockPool* qivKestoExParameterBlock_GetLibraryPool();
// A cleared 72-byte payload, or null with "E2013102377" when the pool is
// empty (a null pool means the library's pool).
void* qivKestoExParameterBlock_Allocate(QivKestoExParameterBlockPool* pool);
void qivKestoExParameterBlock_Free(void* payload);

// The library-wide set that game variables drive, kept alive by a use count.
void qivKestoExGlobalParameter_Initialize();
void qivKestoExGlobalParameter_Finalize();
KestoSoundParameter* qivKestoExGlobalParameter_Get();
void qivKestoExGlobalParameter_MarkChanged();

// Whether a control id stands for a game variable of the registered KCF
// (0x60000 plus the variable's id).
std::int32_t qivKestoExGameVariable_IsControlId(std::int32_t id);
