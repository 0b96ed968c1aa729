#include "runtime/base/QivSjRbf.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivCs.h"

#include <algorithm>
#include <cstring>

struct QivSjRbf {
    const char* name;
    std::uint8_t* ring;
    std::int32_t capacity;
    std::int32_t extra;
    std::int32_t position[2]; // front of each line within the ring
    std::int32_t bytes[2];
    QivCs* lock;
};

static_assert(sizeof(QivSjRbf) <= QIVSJRBF_HEADER_SIZE);
static_assert(QIVSJRBF_HEADER_SIZE_WITH_LOCK - QIVSJRBF_HEADER_SIZE == QIV_CS_WORK_SIZE);

namespace {

bool ValidConfig(const QivSjRbfConfig* config)
{
    return config != nullptr && config->capacity > 0 && config->extra >= 0 && config->alignment >= 1 &&
           (config->alignment & (config->alignment - 1)) == 0 && (config->useLock == 0 || config->useLock == 1);
}

bool ValidLine(int line) { return line == QIVSJ_LINE_FREE || line == QIVSJ_LINE_DATA; }

struct RbfLock {
    explicit RbfLock(QivSjRbf* rbf) : lock(rbf->lock)
    {
        if (lock != nullptr)
            qivCs_Enter(lock);
    }
    ~RbfLock()
    {
        if (lock != nullptr)
            qivCs_Leave(lock);
    }
    RbfLock(const RbfLock&) = delete;
    RbfLock& operator=(const RbfLock&) = delete;
    QivCs* lock;
};

std::int32_t Offset(const QivSjRbf* rbf, const std::uint8_t* p) { return static_cast<std::int32_t>(p - rbf->ring); }

// Whether the chunk lies inside the ring and its extra room. A chunk split
// from one that crossed the ring's end may begin in the extra room.
bool Inside(const QivSjRbf* rbf, const QivSjChunk* chunk)
{
    if (chunk == nullptr || chunk->size < 0 || chunk->data < rbf->ring)
        return false;
    const std::int64_t start = chunk->data - rbf->ring;
    const std::int64_t end = std::int64_t{rbf->capacity} + rbf->extra;
    return start <= end && start + chunk->size <= end;
}

} // namespace

std::int32_t qivSjRbf_CalculateWorkSize(const QivSjRbfConfig* config)
{
    if (!ValidConfig(config))
        return -1;
    const std::int64_t total = std::int64_t{config->useLock ? QIVSJRBF_HEADER_SIZE_WITH_LOCK : QIVSJRBF_HEADER_SIZE} +
                               config->alignment + config->capacity + config->extra;
    return total > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(total);
}

QivSjRbf* qivSjRbf_Create(const QivSjRbfConfig* config, void* work, std::size_t workSize)
{
    const std::int32_t needed = qivSjRbf_CalculateWorkSize(config);
    if (needed < 0 || work == nullptr || workSize < static_cast<std::size_t>(needed))
        return nullptr;
    auto* base = static_cast<std::uint8_t*>(work);
    auto* rbf = static_cast<QivSjRbf*>(qivAlign_Pointer(base, workSize, 8, sizeof(QivSjRbf)));
    if (rbf == nullptr)
        return nullptr;
    *rbf = QivSjRbf{};
    rbf->name = config->name;
    rbf->capacity = config->capacity;
    rbf->extra = config->extra;
    std::uint8_t* rest = base + QIVSJRBF_HEADER_SIZE;
    if (config->useLock) {
        rbf->lock = qivCs_Create(rest, QIV_CS_WORK_SIZE);
        if (rbf->lock == nullptr)
            return nullptr;
        rest += QIV_CS_WORK_SIZE;
    }
    const std::size_t used = static_cast<std::size_t>(rest - base);
    rbf->ring = static_cast<std::uint8_t*>(qivAlign_Pointer(rest, workSize - used, static_cast<std::size_t>(config->alignment),
                                                            static_cast<std::size_t>(config->capacity + config->extra)));
    if (rbf->ring == nullptr) {
        if (rbf->lock != nullptr)
            qivCs_Destroy(rbf->lock);
        return nullptr;
    }
    qivSjRbf_Reset(rbf);
    return rbf;
}

void qivSjRbf_Destroy(QivSjRbf* rbf)
{
    if (rbf == nullptr)
        return;
    if (rbf->lock != nullptr)
        qivCs_Destroy(rbf->lock);
    rbf->lock = nullptr;
}

void qivSjRbf_Reset(QivSjRbf* rbf)
{
    RbfLock guard(rbf);
    rbf->position[QIVSJ_LINE_FREE] = 0;
    rbf->position[QIVSJ_LINE_DATA] = 0;
    rbf->bytes[QIVSJ_LINE_FREE] = rbf->capacity;
    rbf->bytes[QIVSJ_LINE_DATA] = 0;
}

void qivSjRbf_GetChunk(QivSjRbf* rbf, int line, std::int32_t wanted, QivSjChunk* chunk)
{
    *chunk = QivSjChunk{nullptr, 0};
    if (!ValidLine(line) || wanted <= 0)
        return;
    RbfLock guard(rbf);
    const std::int32_t position = rbf->position[line];
    const std::int32_t n = std::min({wanted, rbf->bytes[line], rbf->capacity - position + rbf->extra});
    if (n <= 0)
        return;
    const std::int32_t overflow = position + n - rbf->capacity;
    // Data that wrapped to the ring's start is mirrored behind its end.
    if (line == QIVSJ_LINE_DATA && overflow > 0)
        std::memcpy(rbf->ring + rbf->capacity, rbf->ring, static_cast<std::size_t>(overflow));
    chunk->data = rbf->ring + position;
    chunk->size = n;
    rbf->position[line] = (position + n) % rbf->capacity;
    rbf->bytes[line] -= n;
}

void qivSjRbf_PutChunk(QivSjRbf* rbf, int line, const QivSjChunk* chunk)
{
    if (!ValidLine(line) || !Inside(rbf, chunk) || chunk->size == 0)
        return;
    RbfLock guard(rbf);
    const std::int32_t room = rbf->capacity - rbf->bytes[line];
    const std::int32_t n = std::min(chunk->size, room);
    // Data written behind the ring's end belongs at its start.
    const std::int32_t start = Offset(rbf, chunk->data);
    const std::int32_t behind = std::max(start, rbf->capacity);
    const std::int32_t overflow = start + n - behind;
    if (line == QIVSJ_LINE_DATA && overflow > 0)
        std::memmove(rbf->ring + (behind - rbf->capacity), rbf->ring + behind, static_cast<std::size_t>(overflow));
    rbf->bytes[line] += n;
}

void qivSjRbf_UngetChunk(QivSjRbf* rbf, int line, const QivSjChunk* chunk)
{
    if (!ValidLine(line) || !Inside(rbf, chunk) || chunk->size == 0)
        return;
    RbfLock guard(rbf);
    const std::int32_t n = std::min(chunk->size, rbf->capacity - rbf->bytes[line]);
    rbf->position[line] = ((rbf->position[line] - n) % rbf->capacity + rbf->capacity) % rbf->capacity;
    rbf->bytes[line] += n;
}

std::int32_t qivSjRbf_GetNumData(QivSjRbf* rbf, int line)
{
    if (!ValidLine(line))
        return 0;
    RbfLock guard(rbf);
    return rbf->bytes[line];
}

const char* qivSjRbf_GetName(const QivSjRbf* rbf) { return rbf->name; }

void qivSjChunk_Split(const QivSjChunk* chunk, std::int32_t offset, QivSjChunk* first, QivSjChunk* second)
{
    const QivSjChunk whole = *chunk;
    const std::int32_t at = std::clamp(offset, 0, whole.size);
    *first = QivSjChunk{whole.data, at};
    *second = QivSjChunk{whole.data != nullptr ? whole.data + at : nullptr, whole.size - at};
}
