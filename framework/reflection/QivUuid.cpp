#include "framework/reflection/QivUuid.h"

#include <utility>

void qiv_uuid::CreateNil(qiv_uuid& uuid)
{
    Qivx::Platform::UuidCreateNil(uuid);
}

int qiv_uuid::Create(qiv_uuid& uuid)
{
    return Qivx::Platform::UuidCreate(uuid);
}

bool qiv_uuid::IsNil() const
{
    return Qivx::Platform::UuidIsNil(*this);
}

int qiv_uuid::Compare(const qiv_uuid& a, const qiv_uuid& b)
{
    return Qivx::Platform::UuidCompare(a, b);
}

void qiv_uuid::ToString(const qiv_uuid& uuid, std::string& text)
{
    std::string converted;
    if (Qivx::Platform::UuidToString(uuid, converted) == Qivx::Platform::UuidOk)
        text = std::move(converted);
}

int qiv_uuid::FromString(const std::string& text, qiv_uuid& uuid)
{
    return Qivx::Platform::UuidFromString(text, uuid);
}

void qiv_uuid::SwapByteOrder(const qiv_uuid& uuid, qiv_uuid& swapped)
{
    qiv_uuid result = uuid;
    result.data1 = ((uuid.data1 & 0x000000FFu) << 24) | ((uuid.data1 & 0x0000FF00u) << 8) |
                   ((uuid.data1 & 0x00FF0000u) >> 8) | ((uuid.data1 & 0xFF000000u) >> 24);
    result.data2 = static_cast<std::uint16_t>((uuid.data2 << 8) | (uuid.data2 >> 8));
    result.data3 = static_cast<std::uint16_t>((uuid.data3 << 8) | (uuid.data3 >> 8));
    swapped = result;
}

namespace Qivx {

const TypeInfo& TypeInfoOfUuid()
{
    return TypeInfoOf<qiv_uuid>();
}

} // namespace Qivx
