#include "runtime/voice/QivKestoKwb.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoKwbToc.h"

#include <cstddef>

namespace {

struct OnMemoryBank {
    QivKestoKwbObj base;
    const std::uint8_t* data;
    std::int64_t dataSize;
    void* area;
    std::int32_t areaSize;
    std::int32_t allocated;
};

OnMemoryBank* AsMemory(QivKestoKwbHn bank)
{
    return reinterpret_cast<OnMemoryBank*>(bank);
}

std::int32_t IsInMemory(QivKestoKwbHn)
{
    return 1;
}

std::int32_t IsStreamed(QivKestoKwbHn)
{
    return 0;
}

void Destroy(QivKestoKwbHn bank)
{
    OnMemoryBank* own = AsMemory(bank);
    if (own == nullptr)
        return;
    void* area = own->area;
    const bool allocated = own->allocated != 0;
    qivMem_Clear(own, sizeof *own);
    if (allocated)
        qivKesto_Free(area);
}

std::int32_t Status(QivKestoKwbHn)
{
    return 2;
}

std::int32_t NumContents(QivKestoKwbHn bank)
{
    const OnMemoryBank* own = AsMemory(bank);
    if (own == nullptr)
        return 0;
    const std::uint32_t count = qivKestoKwbToc_GetCount(own->data, own->dataSize);
    if (count >= 65536) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2011121201:Num contents is over specified.(%d in)", count);
        return 0;
    }
    return static_cast<std::int32_t>(count);
}

std::int32_t ContentById(QivKestoKwbHn bank, std::int32_t id, const void** data, std::int64_t* size)
{
    const OnMemoryBank* own = AsMemory(bank);
    QivKestoKwbContent content{};
    if (own == nullptr || qivKestoKwbToc_GetContentById(own->data, own->dataSize, id, &content) == 0)
        return 0;
    if (data != nullptr)
        *data = own->data + content.offset;
    if (size != nullptr)
        *size = content.size;
    return 1;
}

std::int32_t IdByIndex(QivKestoKwbHn bank, std::int32_t index)
{
    const OnMemoryBank* own = AsMemory(bank);
    if (own == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2023022102", -2);
        return -1;
    }
    const std::int32_t position = static_cast<std::uint16_t>(index);
    if (position >= NumContents(bank)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023021503:Specified index is out of range.");
        return -1;
    }
    QivKestoKwbContent content{};
    if (qivKestoKwbToc_GetContentByIndex(own->data, own->dataSize, position, &content) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2015052123:Specified index is out of range.");
        return -1;
    }
    return content.id;
}

std::int32_t HeaderValue(QivKestoKwbHn bank)
{
    const OnMemoryBank* own = AsMemory(bank);
    return own != nullptr ? qivKestoKwbToc_GetHeaderValue(own->data, own->dataSize) : 0;
}

const QivKestoKwbOps kOnMemoryOps = {
    IsInMemory, IsStreamed, Destroy, Status, NumContents, nullptr, nullptr, ContentById, IdByIndex, nullptr,
    HeaderValue,
};

} // namespace

QivKestoKwbHn qivKestoKwb_CreateOnMemory(const void* data, std::int64_t dataSize, void* area, std::int32_t areaSize)
{
    if (data == nullptr || dataSize <= 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2016020201", -2);
        return nullptr;
    }
    if (qivKestoKwbToc_IsValid(data, dataSize) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20160113020:Illegal KWB file.");
        return nullptr;
    }
    bool allocated = false;
    if (area == nullptr && areaSize == 0) {
        areaSize = QIV_KESTO_KWB_ON_MEMORY_MIN_AREA;
        area = qivKesto_Allocate(static_cast<std::uint64_t>(areaSize));
        if (area == nullptr) {
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011042204", -3);
            return nullptr;
        }
        allocated = true;
    } else if (areaSize < QIV_KESTO_KWB_ON_MEMORY_MIN_AREA) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011042205", -2);
        return nullptr;
    } else if (area == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011042206", -2);
        return nullptr;
    }
    auto* bank = static_cast<OnMemoryBank*>(
        qivAlign_Pointer(area, static_cast<std::size_t>(areaSize), alignof(OnMemoryBank), sizeof(OnMemoryBank)));
    if (bank == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011082202", -3);
        if (allocated)
            qivKesto_Free(area);
        return nullptr;
    }
    qivMem_Clear(area, static_cast<std::size_t>(areaSize));
    bank->base.operations = &kOnMemoryOps;
    bank->data = static_cast<const std::uint8_t*>(data);
    bank->dataSize = dataSize;
    bank->area = area;
    bank->areaSize = areaSize;
    bank->allocated = allocated ? 1 : 0;
    return &bank->base;
}

void qivKestoKwb_Destroy(QivKestoKwbHn bank)
{
    if (bank != nullptr && bank->operations->destroy != nullptr)
        bank->operations->destroy(bank);
}

std::int32_t qivKestoKwb_GetNumContents(QivKestoKwbHn bank)
{
    return bank != nullptr ? bank->operations->numContents(bank) : 0;
}

std::int32_t qivKestoKwb_GetContentById(QivKestoKwbHn bank, std::int32_t id, const void** data, std::int64_t* size)
{
    return bank != nullptr ? bank->operations->contentById(bank, id, data, size) : 0;
}

std::int32_t qivKestoKwb_GetIdByIndex(QivKestoKwbHn bank, std::int32_t index)
{
    return bank != nullptr ? bank->operations->idByIndex(bank, index) : -1;
}
