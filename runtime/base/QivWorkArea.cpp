#include "runtime/base/QivWorkArea.h"

#include "runtime/base/QivErr.h"

void qivWorkArea_Initialize(void* work, std::size_t workSize, QivWorkArea* area)
{
    if (area == nullptr)
        return;
    area->cursor = reinterpret_cast<std::uintptr_t>(work);
    area->end = work != nullptr ? area->cursor + workSize : 0;
}

namespace {

// The aligned start of `size` bytes in the area, or 0 when they do not fit.
std::uintptr_t FitInArea(const QivWorkArea* area, std::size_t size, std::size_t alignment)
{
    const std::uintptr_t start = (area->cursor + alignment - 1) & ~(alignment - 1);
    if (area->cursor == 0 || start < area->cursor || start > area->end || area->end - start < size)
        return 0;
    return start;
}

} // namespace

void* qivWorkArea_Allocate(QivWorkArea* area, std::size_t size, std::size_t alignment)
{
    if (area == nullptr || alignment == 0 || (alignment & (alignment - 1)) != 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024010303", -2);
        return nullptr;
    }
    const std::uintptr_t start = FitInArea(area, size, alignment);
    if (start == 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024010302", -3);
        return nullptr;
    }
    area->cursor = start + size;
    return reinterpret_cast<void*>(start);
}

void* qivWorkArea_TryAllocate(QivWorkArea* area, std::size_t size, std::size_t alignment)
{
    if (area == nullptr || alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    const std::uintptr_t start = FitInArea(area, size, alignment);
    if (start == 0)
        return nullptr;
    area->cursor = start + size;
    return reinterpret_cast<void*>(start);
}

void qivWorkSize_Initialize(QivWorkSize* calculator)
{
    if (calculator != nullptr)
        *calculator = QivWorkSize{};
}

namespace {

int Fail(QivWorkSize* calculator, const char* id)
{
    qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, id, -2);
    calculator->failed = 1;
    return 0;
}

} // namespace

int qivWorkSize_Add(QivWorkSize* calculator, std::int64_t size, std::int64_t count,
                    std::int64_t alignment)
{
    if (calculator == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2018041001", -2);
        return 0;
    }
    if (calculator->failed != 0)
        return Fail(calculator, "E20231204418");
    if (size <= 0 || count <= 0 || alignment <= 0)
        return Fail(calculator, "E2018041001");
    if ((alignment & (alignment - 1)) != 0)
        return Fail(calculator, "E20231204419");
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(size, count, &bytes))
        return Fail(calculator, "E20231204496");
    std::int64_t aligned = 0;
    std::int64_t total = 0;
    if (__builtin_add_overflow(calculator->total, alignment - 1, &aligned)
        || __builtin_add_overflow(aligned & ~(alignment - 1), bytes, &total))
        return Fail(calculator, "E2018041002");
    calculator->total = total;
    if (alignment > calculator->alignment)
        calculator->alignment = alignment;
    return 1;
}

std::int32_t qivWorkSize_GetTotal(const QivWorkSize* calculator)
{
    std::int64_t total = 0;
    if (calculator == nullptr || calculator->failed != 0
        || __builtin_add_overflow(calculator->total, calculator->alignment - 1, &total)
        || total > 2147483647) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2020072200", -2);
        return -1;
    }
    return static_cast<std::int32_t>(total);
}

std::int32_t qivWorkSize_Total(const QivWorkSize* calculator)
{
    return qivWorkSize_GetTotal(calculator);
}
