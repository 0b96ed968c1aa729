#include "runtime/playback/parameter/QivKestoExParameterBlock.h"

#include "runtime/base/QivErr.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"

#include <cstring>

struct QivKestoExParameterBlockHeader {
    QivKestoExParameterBlockPool* pool;
    QivKestoExParameterBlockHeader* next;
};
static_assert(sizeof(QivKestoExParameterBlockHeader) + QIVKESTOEX_PARAMETER_BLOCK_PAYLOAD ==
              QIVKESTOEX_PARAMETER_BLOCK_SIZE);

namespace {

QivKestoExParameterBlockPool g_libraryPool{};

// The global set has no TAVEN, category or bus-send slots, so its record
// alone fits; the buffer is sized with room to spare for alignment.
alignas(8) unsigned char g_globalBuffer[1024];
KestoSoundParameter* g_global = nullptr;
std::int32_t g_globalUses = 0;

} // namespace

void qivKestoExParameterBlock_SetupPool(QivKestoExParameterBlockPool* pool, void* work,
                                        std::size_t size)
{
    if (pool == nullptr)
        return;
    *pool = QivKestoExParameterBlockPool{};
    if (work == nullptr || size < 8)
        return;
    const std::size_t count = (size - 8) / QIVKESTOEX_PARAMETER_BLOCK_SIZE;
    if (count == 0)
        return;
    const auto address = reinterpret_cast<std::uintptr_t>(work);
    auto* base = reinterpret_cast<unsigned char*>((address + 7) & ~std::uintptr_t{7});
    QivKestoExParameterBlockHeader* next = nullptr;
    for (std::size_t i = count; i-- > 0;) {
        auto* block =
            reinterpret_cast<QivKestoExParameterBlockHeader*>(base + i * QIVKESTOEX_PARAMETER_BLOCK_SIZE);
        block->pool = pool;
        block->next = next;
        next = block;
    }
    pool->freeHead = next;
    pool->numBlocks = static_cast<std::int32_t>(count);
    pool->numUsed = 0;
}

std::size_t qivKestoExParameterBlock_CalculateWorkSize(std::int32_t count)
{
    return 8 + static_cast<std::size_t>(count > 0 ? count : 0) * QIVKESTOEX_PARAMETER_BLOCK_SIZE;
}

QivKestoExParameterBlockPool* qivKestoExParameterBlock_GetLibraryPool() { return &g_libraryPool; }

void* qivKestoExParameterBlock_Allocate(QivKestoExParameterBlockPool* pool)
{
    if (pool == nullptr)
        pool = &g_libraryPool;
    QivKestoExParameterBlockHeader* block = pool->freeHead;
    if (block == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR,
                      "E2013102377:Number of parameter blocks is not enough.(To avoid this error, "
                      "increase max_parameter_blocks of QivKestoExConfig.)");
        return nullptr;
    }
    pool->freeHead = block->next;
    std::memset(static_cast<void*>(block), 0, QIVKESTOEX_PARAMETER_BLOCK_SIZE);
    block->pool = pool;
    ++pool->numUsed;
    return block + 1;
}

void qivKestoExParameterBlock_Free(void* payload)
{
    if (payload == nullptr)
        return;
    auto* block = static_cast<QivKestoExParameterBlockHeader*>(payload) - 1;
    QivKestoExParameterBlockPool* pool = block->pool;
    block->next = pool->freeHead;
    pool->freeHead = block;
    --pool->numUsed;
}

void qivKestoExGlobalParameter_Initialize()
{
    if (g_globalUses == 0) {
        const KestoSoundParameterConfig config{0, 0, 0, 29};
        g_global = qivKestoSoundParameter_Create(config, g_globalBuffer, sizeof(g_globalBuffer));
    }
    ++g_globalUses;
}

void qivKestoExGlobalParameter_Finalize()
{
    if (g_globalUses <= 0)
        return;
    if (--g_globalUses == 0 && g_global != nullptr) {
        qivKestoSoundParameter_Release(g_global);
        g_global = nullptr;
    }
}

KestoSoundParameter* qivKestoExGlobalParameter_Get() { return g_global; }

void qivKestoExGlobalParameter_MarkChanged()
{
    if (g_global != nullptr)
        qivKestoSoundParameter_MarkChanged(g_global);
}

std::int32_t qivKestoExGameVariable_IsControlId(std::int32_t id)
{
    if (id <= 0x5FFFF)
        return 0;
    const QivKestoExKcfReader* reader = qivKestoExKcf_GetRegistered();
    QivKestoExKcfSummary summary{};
    if (reader == nullptr || qivKestoExKcf_GetSummary(reader, &summary) == 0)
        return 0;
    for (std::int32_t i = 0; i < summary.numGameVariables; ++i) {
        std::uint32_t variableId = 0;
        if (qivKestoExKcf_GetGameVariableInfo(reader, i, &variableId, nullptr) != 0 &&
            static_cast<std::int64_t>(id) == 0x60000 + static_cast<std::int64_t>(variableId))
            return 1;
    }
    return 0;
}
