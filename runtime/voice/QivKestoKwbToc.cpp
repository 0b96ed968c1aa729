#include "runtime/voice/QivKestoKwbToc.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int64_t kTocHeadSize = 16;

std::uint64_t ReadLittle(const std::uint8_t* at, int width)
{
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

// Entry widths other than the ones the format has read as 0.
int OffsetWidth(const std::uint8_t* bytes)
{
    const int width = bytes[5];
    return width == 2 || width == 4 || width == 8 ? width : 0;
}

int IdWidth(const std::uint8_t* bytes)
{
    const int width = bytes[6];
    return width == 2 || width == 4 ? width : 0;
}

struct Toc {
    const std::uint8_t* bytes = nullptr;
    std::int64_t size = 0;
    std::int64_t count = 0;
    int idWidth = 0;
    int offsetWidth = 0;
    std::int64_t alignment = 1;

    std::int64_t Id(std::int64_t index) const
    {
        const std::uint64_t raw = ReadLittle(bytes + kTocHeadSize + index * idWidth, idWidth);
        return idWidth == 2 ? static_cast<std::int64_t>(raw) : static_cast<std::int32_t>(raw);
    }
    std::uint64_t Offset(std::int64_t index) const
    {
        return ReadLittle(bytes + kTocHeadSize + count * idWidth + index * offsetWidth, offsetWidth);
    }
};

// The header, when the bank is valid and holds all of it.
bool ReadToc(const void* data, std::int64_t size, Toc& toc)
{
    const std::int64_t headerSize = qivKestoKwbToc_GetHeaderSize(data, size);
    if (headerSize < 0 || headerSize > size)
        return false;
    toc.bytes = static_cast<const std::uint8_t*>(data);
    toc.size = size;
    toc.count = qivKestoKwbToc_GetCount(data, size);
    toc.idWidth = IdWidth(toc.bytes);
    toc.offsetWidth = OffsetWidth(toc.bytes);
    toc.alignment = static_cast<std::int64_t>(ReadLittle(toc.bytes + 12, 2));
    if (toc.alignment == 0)
        toc.alignment = 1;
    return true;
}

} // namespace

std::int32_t qivKestoKwbToc_IsValid(const void* data, std::int64_t size)
{
    if (data == nullptr || size < kTocHeadSize)
        return 0;
    return std::memcmp(data, "AFS2", 4) == 0 || std::memcmp(data, "QIVP", 4) == 0 ? 1 : 0;
}

std::int64_t qivKestoKwbToc_GetHeaderSize(const void* data, std::int64_t size)
{
    if (qivKestoKwbToc_IsValid(data, size) == 0)
        return -1;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::int64_t count = static_cast<std::int64_t>(ReadLittle(bytes + 8, 4));
    return kTocHeadSize + count * IdWidth(bytes) + (count + 1) * OffsetWidth(bytes);
}

std::uint32_t qivKestoKwbToc_GetCount(const void* data, std::int64_t size)
{
    if (qivKestoKwbToc_IsValid(data, size) == 0)
        return 0;
    return static_cast<std::uint32_t>(ReadLittle(static_cast<const std::uint8_t*>(data) + 8, 4));
}

std::uint16_t qivKestoKwbToc_GetHeaderValue(const void* data, std::int64_t size)
{
    if (qivKestoKwbToc_IsValid(data, size) == 0)
        return 0;
    return static_cast<std::uint16_t>(ReadLittle(static_cast<const std::uint8_t*>(data) + 14, 2));
}

namespace {

// The content at an index below the count, inside a bank of `size` bytes.
std::int32_t ContentAt(const Toc& toc, std::int64_t size, std::int64_t index, QivKestoKwbContent* content)
{
    const std::uint64_t begin = toc.Offset(index);
    std::uint64_t end = toc.Offset(index + 1);
    const std::uint64_t alignment = static_cast<std::uint64_t>(toc.alignment);
    if (begin > static_cast<std::uint64_t>(size))
        return 0;
    // A content that ends before its aligned start is not in this bank, nor
    // is one with bytes past the bank's end. An empty one has no bytes to
    // read: the packer may end it past the bank (after the padding it did not
    // write), so it is given at the bank's end.
    std::uint64_t start = begin == end ? begin : (begin + alignment - 1) / alignment * alignment;
    if (start > end || end - start > 0x7FFFFFFF)
        return 0;
    if (end > static_cast<std::uint64_t>(size)) {
        if (start != end)
            return 0;
        start = static_cast<std::uint64_t>(size);
        end = start;
    }
    if (content != nullptr) {
        content->id = static_cast<std::int32_t>(toc.Id(index));
        content->size = static_cast<std::int32_t>(end - start);
        content->offset = static_cast<std::int64_t>(start);
    }
    return 1;
}

} // namespace

std::int32_t qivKestoKwbToc_GetContentByIndex(const void* data, std::int64_t size, std::int32_t index,
                                              QivKestoKwbContent* content)
{
    Toc toc;
    if (index < 0 || !ReadToc(data, size, toc) || index >= toc.count)
        return 0;
    return ContentAt(toc, size, index, content);
}

std::int32_t qivKestoKwbToc_FindContentOutside(const void* data, std::int64_t size, std::int64_t bankSize,
                                               std::int32_t* id)
{
    Toc toc;
    if (!ReadToc(data, size, toc))
        return 0;
    // Only the first 65535 contents can be reached (positions are 16-bit);
    // a table whose entries have no width counts without bound.
    const std::int64_t reached = std::min<std::int64_t>(toc.count, 0xFFFF);
    for (std::int64_t index = 0; index < reached; ++index) {
        if (ContentAt(toc, bankSize, index, nullptr) == 0) {
            if (id != nullptr)
                *id = static_cast<std::int32_t>(toc.Id(index));
            return static_cast<std::int32_t>(std::min<std::int64_t>(index, 0x7FFFFFFF));
        }
    }
    return -1;
}

std::int32_t qivKestoKwbToc_FindIndex(const void* data, std::int64_t size, std::int32_t id)
{
    Toc toc;
    if (!ReadToc(data, size, toc) || toc.count == 0)
        return -1;
    std::int64_t lo = 0;
    std::int64_t hi = (toc.count < 0xFFFF ? toc.count : 0xFFFF) - 1;
    while (lo <= hi) {
        const std::int64_t mid = (lo + hi) / 2;
        const std::int64_t found = toc.Id(mid);
        if (found == id)
            return static_cast<std::int32_t>(mid);
        if (id < found)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

std::int32_t qivKestoKwbToc_GetContentById(const void* data, std::int64_t size, std::int32_t id,
                                           QivKestoKwbContent* content)
{
    const std::int32_t index = qivKestoKwbToc_FindIndex(data, size, id);
    return index >= 0 ? qivKestoKwbToc_GetContentByIndex(data, size, index, content) : 0;
}

QivKestoStreamerCore* qivKestoStreamer_CreateCore(const QivKestoStreamerCoreOps* operations, void* user,
                                                  void* work, std::int32_t workSize)
{
    static_assert(sizeof(QivKestoStreamerCore) == QIV_KESTO_STREAMER_CORE_HEADER_SIZE);
    if (operations == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010041621", -2);
        return nullptr;
    }
    if (work == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010041622", -2);
        return nullptr;
    }
    const std::int64_t needed =
        static_cast<std::int64_t>(operations->calculateCoreWorkSize(user)) + QIV_KESTO_STREAMER_CORE_HEADER_SIZE;
    if (workSize < needed) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010041623", -3);
        return nullptr;
    }
    auto* header = static_cast<QivKestoStreamerCore*>(
        qivAlign_Pointer(work, static_cast<std::size_t>(workSize), alignof(QivKestoStreamerCore),
                         sizeof(QivKestoStreamerCore)));
    if (header != work) {
        // The header is read in place: the caller's work must be aligned for it.
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010041622", -2);
        return nullptr;
    }
    *header = QivKestoStreamerCore{};
    header->identity = operations->identity(user);
    header->core = operations->createCore(user, static_cast<std::uint8_t*>(work) + QIV_KESTO_STREAMER_CORE_HEADER_SIZE,
                                          workSize - QIV_KESTO_STREAMER_CORE_HEADER_SIZE);
    if (header->core == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010041604:failed creation streamer core.");
        return nullptr;
    }
    header->self = header;
    return header;
}
