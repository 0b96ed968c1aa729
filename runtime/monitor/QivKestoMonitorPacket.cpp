#include "runtime/monitor/QivKestoMonitorPacket.h"

#include "runtime/monitor/QivKestoMonitorNames.h"

#include <algorithm>
#include <cstring>

namespace {

void PutBig(std::uint8_t* p, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        p[i] = static_cast<std::uint8_t>(value & 0xFF);
}

std::uint64_t GetBig(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

bool IsArrayType(std::int32_t type)
{
    return type == QIVKESTO_MONITOR_TYPE_INT_ARRAY || type == QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY ||
           type == QIVKESTO_MONITOR_TYPE_FLOAT_ARRAY;
}

std::int64_t ElementBytes(std::int32_t type) { return type == QIVKESTO_MONITOR_TYPE_VECTOR_ARRAY ? 12 : 4; }

std::uint32_t FloatBits(double value)
{
    const float narrowed = static_cast<float>(value);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &narrowed, sizeof bits);
    return bits;
}

} // namespace

QivKestoPacketHeader qivKestoPacket_ParameterHeader(std::uint16_t kind, std::uint8_t category, std::uint64_t timeStamp,
                                                   std::uint16_t code, std::uint32_t targetId, std::uint64_t threadId)
{
    QivKestoPacketHeader header;
    header.kind = kind;
    header.handleWidth = QIVKESTO_PACKET_HANDLE_WIDTH;
    header.category = category;
    header.timeStamp = timeStamp;
    header.code = code;
    header.targetId = targetId;
    header.threadId = threadId;
    return header;
}

std::int64_t qivKestoPacket_SizeFor(std::int64_t parameterBytes)
{
    return (std::max<std::int64_t>(parameterBytes, 0) + 39) / 8 * 8;
}

void qivKestoPacket_PutHeader(std::uint8_t* out, const QivKestoPacketHeader& h)
{
    PutBig(out, h.size, 4);
    PutBig(out + 4, h.kind, 2);
    out[6] = h.handleWidth;
    out[7] = h.category;
    PutBig(out + 8, h.timeStamp, 8);
    PutBig(out + 16, h.code, 2);
    PutBig(out + 18, h.padding, 2);
    PutBig(out + 20, h.targetId, 4);
    PutBig(out + 24, h.threadId, 8);
}

bool qivKestoPacket_GetHeader(const std::uint8_t* bytes, std::int64_t available, QivKestoPacketHeader* h)
{
    if (bytes == nullptr || available < QIVKESTO_PACKET_HEADER_SIZE || h == nullptr)
        return false;
    h->size = static_cast<std::uint32_t>(GetBig(bytes, 4));
    h->kind = static_cast<std::uint16_t>(GetBig(bytes + 4, 2));
    h->handleWidth = bytes[6];
    h->category = bytes[7];
    h->timeStamp = GetBig(bytes + 8, 8);
    h->code = static_cast<std::uint16_t>(GetBig(bytes + 16, 2));
    h->padding = static_cast<std::uint16_t>(GetBig(bytes + 18, 2));
    h->targetId = static_cast<std::uint32_t>(GetBig(bytes + 20, 4));
    h->threadId = GetBig(bytes + 24, 8);
    return true;
}

void qivKestoPacket_PutChunkHeader(std::uint8_t* out, std::uint16_t kind, std::uint32_t targetId, std::int64_t bytes)
{
    QivKestoPacketHeader h;
    h.size = static_cast<std::uint32_t>(bytes + QIVKESTO_PACKET_HEADER_SIZE);
    h.kind = kind;
    h.targetId = targetId;
    qivKestoPacket_PutHeader(out, h);
}

std::int64_t qivKestoPacket_SocketChunkBytes(std::int64_t remaining)
{
    if (remaining >= QIVKESTO_PACKET_CHUNK_DATA_SIZE)
        return QIVKESTO_PACKET_CHUNK_DATA_SIZE;
    return (std::max<std::int64_t>(remaining, 0) + 31) / 32 * 32;
}

std::int64_t qivKestoPacket_ItemBytes(std::int32_t id)
{
    const std::int32_t type = qivKestoMonitor_GetParameterType(id);
    if (type == QIVKESTO_MONITOR_TYPE_HANDLE)
        return 2 + QIVKESTO_PACKET_HANDLE_WIDTH;
    return 2 + std::max(qivKestoMonitor_GetParameterSize(id), 0);
}

std::int64_t qivKestoPacket_TextItemBytes(std::int32_t length) { return 4 + std::clamp(length, 0, 0xFFFF); }

std::int64_t qivKestoPacket_ArrayItemBytes(std::int32_t id, std::int32_t count)
{
    return 4 + std::clamp(count, 0, 0xFFFF) * ElementBytes(qivKestoMonitor_GetParameterType(id));
}

QivKestoPacketWriter::QivKestoPacketWriter(std::uint8_t* buffer, std::int64_t size) : buffer_(buffer), size_(size)
{
    if (buffer_ == nullptr || size_ < QIVKESTO_PACKET_HEADER_SIZE)
        overflow_ = true;
}

std::uint8_t* QivKestoPacketWriter::Reserve(std::uint16_t id, std::int64_t valueBytes)
{
    if (overflow_ || at_ + 2 + valueBytes > size_) {
        overflow_ = true;
        return nullptr;
    }
    std::uint8_t* p = buffer_ + at_;
    PutBig(p, id, 2);
    at_ += 2 + valueBytes;
    return p + 2;
}

bool QivKestoPacketWriter::Integer(std::uint16_t id, std::uint64_t value)
{
    const std::int32_t type = qivKestoMonitor_GetParameterType(id);
    const int width = type == QIVKESTO_MONITOR_TYPE_HANDLE ? QIVKESTO_PACKET_HANDLE_WIDTH
                                                            : std::clamp(qivKestoMonitor_GetParameterSize(id), 0, 8);
    std::uint8_t* p = Reserve(id, width);
    if (p != nullptr)
        PutBig(p, value, width);
    return p != nullptr;
}

bool QivKestoPacketWriter::Float(std::uint16_t id, double value)
{
    std::uint8_t* p = Reserve(id, 4);
    if (p != nullptr)
        PutBig(p, FloatBits(value), 4);
    return p != nullptr;
}

bool QivKestoPacketWriter::Text(std::uint16_t id, const char* text, std::int32_t length)
{
    const std::int32_t n = text != nullptr ? std::clamp(length, 0, 0xFFFF) : 0;
    std::uint8_t* p = Reserve(id, 2 + n);
    if (p == nullptr)
        return false;
    PutBig(p, static_cast<std::uint64_t>(n), 2);
    if (n > 0) {
        // Only the text's own bytes are read: a length beyond its end gives
        // zeros, never bytes that follow it in memory.
        const std::size_t own = std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(n - 1));
        std::memcpy(p + 2, text, own);
        std::memset(p + 2 + own, 0, static_cast<std::size_t>(n) - own);
    }
    return true;
}

bool QivKestoPacketWriter::Bytes16(std::uint16_t id, const void* bytes)
{
    std::uint8_t* p = Reserve(id, 16);
    if (p == nullptr)
        return false;
    if (bytes != nullptr)
        std::memcpy(p, bytes, 16);
    else
        std::memset(p, 0, 16);
    return true;
}

bool QivKestoPacketWriter::Block128(std::uint16_t id, const std::uint16_t* values)
{
    std::uint8_t* p = Reserve(id, 128);
    if (p == nullptr)
        return false;
    for (int i = 0; i < 64; ++i)
        PutBig(p + 2 * i, values != nullptr ? values[i] : 0, 2);
    return true;
}

bool QivKestoPacketWriter::Vector(std::uint16_t id, double x, double y, double z)
{
    std::uint8_t* p = Reserve(id, 12);
    if (p == nullptr)
        return false;
    PutBig(p, FloatBits(x), 4);
    PutBig(p + 4, FloatBits(y), 4);
    PutBig(p + 8, FloatBits(z), 4);
    return true;
}

bool QivKestoPacketWriter::Array(std::uint16_t id, std::int32_t count, const void* elements)
{
    const std::int32_t n = elements != nullptr ? std::clamp(count, 0, 0xFFFF) : 0;
    const std::int64_t bytes = n * ElementBytes(qivKestoMonitor_GetParameterType(id));
    std::uint8_t* p = Reserve(id, 2 + bytes);
    if (p == nullptr)
        return false;
    PutBig(p, static_cast<std::uint64_t>(n), 2);
    if (bytes > 0)
        std::memcpy(p + 2, elements, static_cast<std::size_t>(bytes));
    return true;
}

bool QivKestoPacketWriter::Finish(QivKestoPacketHeader header)
{
    if (buffer_ == nullptr || size_ < QIVKESTO_PACKET_HEADER_SIZE)
        return false;
    const std::int64_t used = std::min(at_, size_);
    std::memset(buffer_ + used, 0, static_cast<std::size_t>(size_ - used));
    header.size = static_cast<std::uint32_t>(size_);
    header.padding = static_cast<std::uint16_t>(std::min<std::int64_t>(size_ - used, 0xFFFF));
    qivKestoPacket_PutHeader(buffer_, header);
    return !overflow_;
}

std::uint64_t QivKestoPacketItem::Unsigned() const
{
    return value != nullptr ? GetBig(value, std::clamp(bytes, 0, 8)) : 0;
}

std::int64_t QivKestoPacketItem::Signed() const
{
    const int width = std::clamp(bytes, 0, 8);
    const std::uint64_t v = Unsigned();
    if (width == 0 || width == 8)
        return static_cast<std::int64_t>(v);
    const std::uint64_t sign = std::uint64_t{1} << (8 * width - 1);
    return static_cast<std::int64_t>((v ^ sign) - sign);
}

float QivKestoPacketItem::Float() const
{
    if (value == nullptr || bytes != 4)
        return 0.0F;
    const auto bits = static_cast<std::uint32_t>(GetBig(value, 4));
    float f = 0.0F;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

QivKestoPacketReader::QivKestoPacketReader(const std::uint8_t* packet, std::int64_t available) : packet_(packet)
{
    if (!qivKestoPacket_GetHeader(packet, available, &header_))
        return;
    const std::int64_t size = header_.size;
    valid_ = size >= QIVKESTO_PACKET_HEADER_SIZE && size <= available &&
             header_.padding <= size - QIVKESTO_PACKET_HEADER_SIZE;
    end_ = valid_ ? size - header_.padding : 0;
}

bool QivKestoPacketReader::ItemAt(std::int64_t at, QivKestoPacketItem* item, std::int64_t* next) const
{
    if (!valid_ || at + 2 > end_)
        return false;
    const auto id = static_cast<std::uint16_t>(GetBig(packet_ + at, 2));
    if (id > QIVKESTO_MONITOR_MAX_PARAMETER_ID)
        return false;
    const std::int32_t type = qivKestoMonitor_GetParameterType(id);
    std::int64_t valueAt = at + 2;
    std::int64_t bytes = 0;
    std::int64_t count = 0;
    if (type == QIVKESTO_MONITOR_TYPE_STRING || IsArrayType(type)) {
        if (valueAt + 2 > end_)
            return false;
        count = static_cast<std::int64_t>(GetBig(packet_ + valueAt, 2));
        valueAt += 2;
        bytes = type == QIVKESTO_MONITOR_TYPE_STRING ? count : count * ElementBytes(type);
    } else if (type == QIVKESTO_MONITOR_TYPE_HANDLE) {
        bytes = header_.handleWidth;
    } else {
        bytes = std::max(qivKestoMonitor_GetParameterSize(id), 0);
    }
    if (valueAt + bytes > end_)
        return false;
    item->id = id;
    item->type = type;
    item->value = packet_ + valueAt;
    item->bytes = static_cast<std::int32_t>(bytes);
    item->count = static_cast<std::int32_t>(count);
    *next = valueAt + bytes;
    return true;
}

bool QivKestoPacketReader::Next(QivKestoPacketItem* item)
{
    std::int64_t next = 0;
    if (item == nullptr || !ItemAt(at_, item, &next)) {
        at_ = end_;
        return false;
    }
    at_ = next;
    return true;
}

bool QivKestoPacketReader::Find(std::uint16_t id, QivKestoPacketItem* item) const
{
    QivKestoPacketItem found;
    std::int64_t next = 0;
    for (std::int64_t at = QIVKESTO_PACKET_HEADER_SIZE; ItemAt(at, &found, &next); at = next) {
        if (found.id == id) {
            if (item != nullptr)
                *item = found;
            return true;
        }
    }
    return false;
}

bool QivKestoPacketReader::Integer(std::uint16_t id, std::int64_t* value) const
{
    QivKestoPacketItem item;
    if (!Find(id, &item) || item.type == QIVKESTO_MONITOR_TYPE_STRING || IsArrayType(item.type) ||
        item.bytes > 8)
        return false;
    if (value != nullptr)
        *value = item.Signed();
    return true;
}

bool QivKestoPacketReader::Float(std::uint16_t id, float* value) const
{
    QivKestoPacketItem item;
    if (!Find(id, &item) || item.type != QIVKESTO_MONITOR_TYPE_FLOAT)
        return false;
    if (value != nullptr)
        *value = item.Float();
    return true;
}

bool QivKestoPacketReader::Text(std::uint16_t id, char* buffer, std::size_t bufferSize) const
{
    QivKestoPacketItem item;
    if (buffer == nullptr || bufferSize == 0 || !Find(id, &item) || item.type != QIVKESTO_MONITOR_TYPE_STRING)
        return false;
    std::size_t n = std::min(static_cast<std::size_t>(item.bytes), bufferSize - 1);
    const void* nul = std::memchr(item.value, 0, n);
    if (nul != nullptr)
        n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - item.value);
    std::memcpy(buffer, item.value, n);
    buffer[n] = '\0';
    return true;
}

bool QivKestoPacketReader::Bytes16(std::uint16_t id, std::uint8_t (&bytes)[16]) const
{
    QivKestoPacketItem item;
    if (!Find(id, &item) || item.bytes != 16)
        return false;
    std::memcpy(bytes, item.value, 16);
    return true;
}

std::uint32_t qivKestoPacket_Be32(const std::uint8_t* at) { return static_cast<std::uint32_t>(GetBig(at, 4)); }

std::uint64_t qivKestoPacket_Be64(const std::uint8_t* at) { return GetBig(at, 8); }
