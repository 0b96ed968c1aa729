#pragma once

#include "runtime/fs/QivFs.h"
#include "runtime/voice/QivKestoStreamBandwidth.h"
#include "runtime/voice/QivKestoStreamBuffer.h"

#include <cstdint>

// A streamed voice's reader: fills one-channel stream buffers from a file,
// or from one entry of a bank file, through a file-system loader. Line 0 of
// the attached queue holds free buffer records, line 1 filled ones; the
// record that ends a file carries the end flag and no bytes.

inline constexpr int QIVKESTO_FILESOURCE_STATE_STOPPED = 0;
inline constexpr int QIVKESTO_FILESOURCE_STATE_RUNNING = 1;
inline constexpr int QIVKESTO_FILESOURCE_STATE_END = 4;
inline constexpr int QIVKESTO_FILESOURCE_STATE_ERROR = 5;

inline constexpr int QIVKESTO_FILESOURCE_LIST_FREE = 0;
inline constexpr int QIVKESTO_FILESOURCE_LIST_FILLED = 1;

struct QivKestoFileInfo {
    QivFsBinderHn binder = nullptr;
    const char* path = nullptr;
    // A file already open (a bank's), read in place of the path.
    QivFsFileHn file = nullptr;
    std::int64_t start = 0;
    std::int64_t length = -1; // -1: to the end
    std::uint64_t tag = 0;
    std::int32_t contentId = -1;
    // Where the content lies in its file, when the caller knows it (a bank
    // entry); -1 leaves the whole file.
    std::int64_t contentBase = -1;
    std::int64_t contentSize = -1;
};

struct QivKestoFileSource;
using QivKestoFileSourceEndCbFunc = void (*)(void* user, QivKestoFileSource* source);

struct QivKestoFileSourceConfig {
    std::int32_t readUnit = 1;        // the file system's read unit
    std::int32_t bufferSize = 32768;  // rounded up to the read unit
    std::int32_t numBuffers = 3;
    std::int32_t buffersPerRead = 1;  // most buffers one read may fill
};

inline constexpr int QIVKESTO_FILESOURCE_NUM_RECORDS = 3;
inline constexpr std::int32_t QIVKESTO_FILESOURCE_RECORD_SIZE = 320;

// The data buffers lie one after the other in one area; each read fills
// one or more of them in one block, handed on in one of the source's three
// buffer records.
struct QivKestoFileSource {
    std::int32_t state;
    std::uint32_t flags;
    QivKestoBufferQueue* queue; // the queue the records circulate in
    std::uint8_t* bufferArea;
    std::int32_t bufferSize;
    std::int32_t numBuffers;
    std::int32_t buffersPerRead;
    std::int32_t nextBuffer;
    std::int32_t unitsInFlight; // buffers of the read in flight
    std::int32_t inCallback;
    QivFsLoaderHn loader;
    std::uint64_t tag;
    std::int64_t readStart;
    std::int64_t length;
    std::int64_t delivered;
    std::int64_t contentBase;
    std::int64_t contentSize;
    QivKestoBufferRecord* current;
    QivKestoFileSourceEndCbFunc endCallback;
    void* endUser;
    // Its place in the bit-rate control while it streams.
    QivKestoSorvStream sorv;
    float bitRate;
    std::int32_t requestSize; // 0: the control holds reading back
    std::int32_t group;
    std::int32_t skip; // bytes before the region in the first block
    QivKestoStreamBufferN<1> records[QIVKESTO_FILESOURCE_NUM_RECORDS];
};

static_assert(sizeof(QivKestoFileSource) <= QIVKESTO_FILESOURCE_RECORD_SIZE);

inline constexpr std::uint32_t QIVKESTO_FILESOURCE_FLAG_STOP = 1;
inline constexpr std::uint32_t QIVKESTO_FILESOURCE_FLAG_ERROR = 2;
inline constexpr std::uint32_t QIVKESTO_FILESOURCE_FLAG_LAST = 4;
inline constexpr std::uint32_t QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT = 8;
// The source's own marks beside the reading state.
inline constexpr std::uint32_t QIVKESTO_FILESOURCE_FLAG_FILE_KNOWN = 0x10;
inline constexpr std::uint32_t QIVKESTO_FILESOURCE_FLAG_ADMITTED = 0x20;
inline constexpr std::uint32_t QIVKESTO_FILESOURCE_READ_FLAGS = 0xF;

// The file system's read unit; requests start on a multiple of it.
std::int32_t qivKestoFileSource_GetReadAlignment();
void qivKestoFileSource_SetReadAlignment(std::int32_t bytes);

// u × (⌈s/u⌉ × n + 1) + the loader's work + the record; -1 when out of range.
std::int32_t qivKestoFileSource_CalculateWorkSize(const QivKestoFileSourceConfig* config);
// Null when the work is too small or no loader can be made. Reads nothing
// until a queue is attached.
QivKestoFileSource* qivKestoFileSource_Create(const QivKestoFileSourceConfig* config, void* work,
                                              std::int32_t workSize);
// Gives every buffer back to its queue and destroys the loader.
void qivKestoFileSource_Destroy(QivKestoFileSource* source);
// The records make the queue's free line (0) their home and wait there.
void qivKestoFileSource_AttachQueue(QivKestoFileSource* source, QivKestoBufferQueue* queue);
// Every filled buffer back to its home line.
void qivKestoFileSource_ReturnBuffers(QivKestoFileSource* source);
// How many buffers a read starting at `next` covers: further ones while the
// one after them is still inside the area (the area's last buffer is never
// an added one) and the per-read limit allows.
std::int32_t qivKestoFileSource_PlanRead(std::int32_t next, std::int32_t numBuffers, std::int32_t buffersPerRead);

std::int32_t qivKestoFileSource_SetFileInfo(QivKestoFileSource* source, const QivKestoFileInfo* info);
void qivKestoFileSource_SetEndCallback(QivKestoFileSource* source, QivKestoFileSourceEndCbFunc callback, void* user);
std::int32_t qivKestoFileSource_Start(QivKestoFileSource* source);
void qivKestoFileSource_Stop(QivKestoFileSource* source);
std::int32_t qivKestoFileSource_GetState(const QivKestoFileSource* source);

// Loader status handlers: -1 ends the driver's work for this step.
std::int32_t qivKestoFileSource_OnIdle(QivKestoFileSource* source);
std::int32_t qivKestoFileSource_OnLoading(QivKestoFileSource* source);
std::int32_t qivKestoFileSource_OnComplete(QivKestoFileSource* source);
std::int32_t qivKestoFileSource_OnError(QivKestoFileSource* source);

// One step of the driver: answers a finished request and issues the next;
// always 0.
std::int32_t qivKestoFileSource_Execute(QivKestoFileSource* source);
// Registers the stream with the bit-rate control (group 0 to 7) while the
// control runs; from then on the control's request size gates reading.
void qivKestoFileSource_Admit(QivKestoFileSource* source, float bitRate, std::int32_t group);
// A refused change keeps the old rate.
void qivKestoFileSource_ChangeBitRate(QivKestoFileSource* source, float bitRate);
void qivKestoFileSource_Withdraw(QivKestoFileSource* source);

// A filled buffer taken by the consumer goes back with this.
void qivKestoFileSource_ReleaseBuffer(QivKestoFileSource* source, QivKestoBufferRecord* buffer);
