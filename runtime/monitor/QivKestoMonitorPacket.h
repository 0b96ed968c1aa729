#pragma once

#include <cstddef>
#include <cstdint>

// Monitor packets, the bytes every runtime monitor and every tool exchange:
// a 32-byte big-endian header, then typed parameter items (a 16-bit id of
// the parameter table and its value) and up to 7 zero bytes of padding; a
// data upload's chunks carry raw bytes after their header instead. The
// runtime's writers, the preview's connectors and the profilers build and
// read them here, so all of them agree on every byte.

inline constexpr std::int32_t QIVKESTO_PACKET_HEADER_SIZE = 32;
// The data bytes of every chunk of an upload but the last (1 MiB less a
// chunk header).
inline constexpr std::int32_t QIVKESTO_PACKET_CHUNK_DATA_SIZE = 0xFFFE0;
// Handle values are 8 bytes in every packet this system builds.
inline constexpr std::uint8_t QIVKESTO_PACKET_HANDLE_WIDTH = 8;

// Packet kinds. From a tool to a runtime: uploads are a begin packet and
// its chunks (begin, begin + 2).
inline constexpr std::uint16_t QIVKESTO_PACKET_RAW_DATA = 6;
inline constexpr std::uint16_t QIVKESTO_PACKET_CONNECT = 10;
inline constexpr std::uint16_t QIVKESTO_PACKET_DISCONNECT = 12;
inline constexpr std::uint16_t QIVKESTO_PACKET_LOG_START = 22;
inline constexpr std::uint16_t QIVKESTO_PACKET_LOG_STOP = 24;
inline constexpr std::uint16_t QIVKESTO_PACKET_COMMAND = 26;
inline constexpr std::uint16_t QIVKESTO_PACKET_FILE_SYSTEM = 47;
inline constexpr std::uint16_t QIVKESTO_PACKET_KCF_DATA = 49;
inline constexpr std::uint16_t QIVKESTO_PACKET_NEW_KCB_DATA = 53;
inline constexpr std::uint16_t QIVKESTO_PACKET_KCB_UPDATE = 65;
inline constexpr std::uint16_t QIVKESTO_PACKET_KCB_REPLY = 74;
inline constexpr std::uint16_t QIVKESTO_PACKET_REQUESTED_KCB = 75;
inline constexpr std::uint16_t QIVKESTO_PACKET_KCF_UPDATE = 83;
inline constexpr std::uint16_t QIVKESTO_PACKET_KCF_REPLY = 88;
inline constexpr std::uint16_t QIVKESTO_PACKET_REQUESTED_KCF = 89;
inline constexpr std::uint16_t QIVKESTO_PACKET_START_BOUNCE = 99;
inline constexpr std::uint16_t QIVKESTO_PACKET_STOP_BOUNCE = 101;
// The same kinds as the commands the monitor's executor reads.
inline constexpr std::uint16_t QIVKESTO_COMMAND_FILE_SYSTEM = 47;
inline constexpr std::uint16_t QIVKESTO_COMMAND_START_CAPTURE = 99;
inline constexpr std::uint16_t QIVKESTO_COMMAND_STOP_CAPTURE = 101;
inline constexpr std::uint16_t QIVKESTO_PACKET_VERSION = 111;
inline constexpr std::uint16_t QIVKESTO_PACKET_BUSY = 114;
// From a runtime to a tool.
inline constexpr std::uint16_t QIVKESTO_PACKET_CLOSE_SECOND = 4;
inline constexpr std::uint16_t QIVKESTO_PACKET_CLOSE = 5;
inline constexpr std::uint16_t QIVKESTO_PACKET_LOG_RECORD = 31;
inline constexpr std::uint16_t QIVKESTO_PACKET_ERROR_COPY = 32;
inline constexpr std::uint16_t QIVKESTO_PACKET_TRANSFER_RESULT = 41;
inline constexpr std::uint16_t QIVKESTO_PACKET_PERFORMANCE = 43;
inline constexpr std::uint16_t QIVKESTO_PACKET_PLAYBACK_STARTED = 57;
inline constexpr std::uint16_t QIVKESTO_PACKET_PLAYBACK_ENDED = 59;
inline constexpr std::uint16_t QIVKESTO_PACKET_PLAYERS = 61;
inline constexpr std::uint16_t QIVKESTO_PACKET_AUTO_MODULATION = 63;
inline constexpr std::uint16_t QIVKESTO_PACKET_KCB_REQUEST = 73;
inline constexpr std::uint16_t QIVKESTO_PACKET_KCB_RELEASED = 79;
inline constexpr std::uint16_t QIVKESTO_PACKET_KCF_REQUEST = 87;
inline constexpr std::uint16_t QIVKESTO_PACKET_BUS_LEVELS = 93;
inline constexpr std::uint16_t QIVKESTO_PACKET_RACK_CHANGE = 95;
inline constexpr std::uint16_t QIVKESTO_PACKET_BUS_SPECTRA = 97;
inline constexpr std::uint16_t QIVKESTO_PACKET_SEQUENCE_CALLBACK = 103;
inline constexpr std::uint16_t QIVKESTO_PACKET_TRACK_MUTE = 105;
inline constexpr std::uint16_t QIVKESTO_PACKET_PLAYBACK_INFO = 107;
inline constexpr std::uint16_t QIVKESTO_PACKET_STREAM_KWB = 109;
inline constexpr std::uint16_t QIVKESTO_PACKET_VERSION_VARIANT = 112;
inline constexpr std::uint16_t QIVKESTO_PACKET_PLAYBACK_STATUS = 113;

// The code of an upload's begin packet.
inline constexpr std::uint16_t QIVKESTO_PACKET_UPLOAD_CODE = 1015;
// The protocol version of this system's monitors; the only one a tool
// accepts.
inline constexpr std::uint32_t QIVKESTO_PROTOCOL_VERSION = 0x01000000;
// A target id that names a preview item carries this bit.
inline constexpr std::uint32_t QIVKESTO_ITEM_BIT = 0x80000000u;

struct QivKestoPacketHeader {
    std::uint32_t size = 0;
    std::uint16_t kind = 0;
    std::uint8_t handleWidth = 0;
    std::uint8_t category = 0;
    std::uint64_t timeStamp = 0;
    std::uint16_t code = 0;
    std::uint16_t padding = 0;
    std::uint32_t targetId = 0;
    std::uint64_t threadId = 0;
};

// The header of a parameter packet (size and padding come from the writer).
QivKestoPacketHeader qivKestoPacket_ParameterHeader(std::uint16_t kind, std::uint8_t category, std::uint64_t timeStamp,
                                                   std::uint16_t code, std::uint32_t targetId, std::uint64_t threadId);
// The packet size for `parameterBytes` bytes of items: the smallest
// multiple of 8 that holds them after the header.
std::int64_t qivKestoPacket_SizeFor(std::int64_t parameterBytes);
void qivKestoPacket_PutHeader(std::uint8_t* out, const QivKestoPacketHeader& header);
// False when fewer than 32 bytes are given.
bool qivKestoPacket_GetHeader(const std::uint8_t* bytes, std::int64_t available, QivKestoPacketHeader* header);
// A chunk header: size = bytes + 32, byte 6 = 0, the target id, all else 0.
void qivKestoPacket_PutChunkHeader(std::uint8_t* out, std::uint16_t kind, std::uint32_t targetId, std::int64_t bytes);
// The bytes the next chunk over a socket carries for `remaining` data
// bytes: a full chunk, or the rest rounded up to a multiple of 32.
std::int64_t qivKestoPacket_SocketChunkBytes(std::int64_t remaining);

// Bytes of an item (its id included) of a parameter whose value is a
// number, a handle or a fixed block; of a text with `length` bytes (its NUL
// included, 0 for none); of an array of `count` elements.
std::int64_t qivKestoPacket_ItemBytes(std::int32_t id);
std::int64_t qivKestoPacket_TextItemBytes(std::int32_t length);
std::int64_t qivKestoPacket_ArrayItemBytes(std::int32_t id, std::int32_t count);

// Writes the items of one packet into a buffer of its full size. An item
// that would end beyond the buffer is refused and nothing is written past
// it; Finish then says so.
class QivKestoPacketWriter {
public:
    QivKestoPacketWriter(std::uint8_t* buffer, std::int64_t size);

    // Types 0 to 3 and 6, narrowed to the type's width.
    bool Integer(std::uint16_t id, std::uint64_t value);
    // Type 4; a double is narrowed to single precision.
    bool Float(std::uint16_t id, double value);
    // Type 5: `length` bytes with the NUL, which is always written; a null
    // text or length 0 is the absent text.
    bool Text(std::uint16_t id, const char* text, std::int32_t length);
    // Type 7, in memory order.
    bool Bytes16(std::uint16_t id, const void* bytes);
    // Type 8: 64 values of 16 bits.
    bool Block128(std::uint16_t id, const std::uint16_t* values);
    // Type 9.
    bool Vector(std::uint16_t id, double x, double y, double z);
    // Types 10 to 12: the elements as they lie in memory, not swapped.
    bool Array(std::uint16_t id, std::int32_t count, const void* elements);

    // Writes the header (size and padding from what was written) and zeros
    // the padding; false when an item was refused.
    bool Finish(QivKestoPacketHeader header);
    std::int64_t Written() const { return at_; }

private:
    std::uint8_t* Reserve(std::uint16_t id, std::int64_t valueBytes);

    std::uint8_t* buffer_;
    std::int64_t size_;
    std::int64_t at_ = QIVKESTO_PACKET_HEADER_SIZE;
    bool overflow_ = false;
};

// One item as a reader sees it.
struct QivKestoPacketItem {
    std::uint16_t id = 0;
    std::int32_t type = 0;
    // The value: for texts and arrays the bytes after their 16-bit count.
    const std::uint8_t* value = nullptr;
    std::int32_t bytes = 0; // of the value (texts: the NUL included)
    std::int32_t count = 0; // texts: their length field; arrays: elements

    // Big-endian value of up to 8 bytes (types 0 to 3 and 6).
    std::uint64_t Unsigned() const;
    // Sign-extended from the value's width.
    std::int64_t Signed() const;
    float Float() const;
};

// Reads the items of a packet of which `available` bytes are at hand. Items
// lie from offset 32 up to size - padding; reading stops there, at an id
// beyond the table's last (477), and at an item whose value (or count)
// would reach past that end.
class QivKestoPacketReader {
public:
    QivKestoPacketReader(const std::uint8_t* packet, std::int64_t available);

    // A header whose size lies between 32 and the bytes at hand and whose
    // padding fits.
    bool Valid() const { return valid_; }
    const QivKestoPacketHeader& Header() const { return header_; }
    const std::uint8_t* Bytes() const { return packet_; }
    // Where the items end.
    std::int64_t End() const { return end_; }

    // The item after the one before (the first after Rewind); false when
    // no further item can be read.
    bool Next(QivKestoPacketItem* item);
    void Rewind() { at_ = QIVKESTO_PACKET_HEADER_SIZE; }

    // The first item with the id; the reading position is kept.
    bool Find(std::uint16_t id, QivKestoPacketItem* item) const;
    bool Integer(std::uint16_t id, std::int64_t* value) const;
    bool Float(std::uint16_t id, float* value) const;
    // The text cut to the buffer (always closed by a NUL) and ended at its
    // own first NUL; false when absent.
    bool Text(std::uint16_t id, char* buffer, std::size_t bufferSize) const;
    bool Bytes16(std::uint16_t id, std::uint8_t (&bytes)[16]) const;

private:
    bool ItemAt(std::int64_t at, QivKestoPacketItem* item, std::int64_t* next) const;

    const std::uint8_t* packet_;
    QivKestoPacketHeader header_;
    std::int64_t end_ = 0;
    std::int64_t at_ = QIVKESTO_PACKET_HEADER_SIZE;
    bool valid_ = false;
};

// Big-endian reads at a fixed offset, for the kinds read by position; the
// caller checks the offset against the packet's end.
std::uint32_t qivKestoPacket_Be32(const std::uint8_t* at);
std::uint64_t qivKestoPacket_Be64(const std::uint8_t* at);
