#pragma once

#include "runtime/fs/QivFs.h"
#include "runtime/voice/QivKestoStreamBandwidth.h"
#include "runtime/voice/QivKestoStreamBuffer.h"

#include <cstdint>

// A streamed voice's reader: fills one-channel stream buffers from a file,
// or from one entry of a bank file, through a file-system loader. List 0 of
// the queue holds free buffers, list 1 filled ones; the buffer that ends a
// file carries the end flag and no bytes.

inline constexpr int QIVKESTO_FILESOURCE_STATE_STOPPED = 0;
inline constexpr int QIVKESTO_FILESOURCE_STATE_RUNNING = 1;
inline constexpr int QIVKESTO_FILESOURCE_STATE_END = 4;
inline constexpr int QIVKESTO_FILESOURCE_STATE_ERROR = 5;

inline constexpr int QIVKESTO_FILESOURCE_LIST_FREE = 0;
inline constexpr int QIVKESTO_FILESOURCE_LIST_FILLED = 1;

struct QivKestoFileInfo {
    QivFsBinderHn binder = nullptr;
    const char* path = nullptr;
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

struct QivKestoFileSource {
    std::int32_t state;
    QivKestoBufferQueue queue;
    std::int64_t skip;
    QivFsLoaderHn loader;
    std::uint64_t tag;
    std::int64_t readStart;
    std::int64_t length;
    std::int64_t delivered;
    std::int32_t unitsInFlight;
    std::uint32_t flags;
    QivKestoBufferRecord* current;
    std::int32_t inCallback;
    std::int64_t contentBase;
    std::int64_t contentSize;
    QivKestoFileSourceEndCbFunc endCallback;
    void* endUser;
    std::int64_t totalUnits;
    std::int32_t bufferBytes;
    std::int32_t numBuffers;
    bool fileKnown;
    // Its place in the bit-rate control while it streams.
    QivKestoSorvStream sorv;
    float bitRate;
    std::int32_t requestSize; // 0: the control holds reading back
    std::int32_t group;
    bool admitted;
};

inline constexpr std::uint32_t QIVKESTO_FILESOURCE_FLAG_STOP = 1;
inline constexpr std::uint32_t QIVKESTO_FILESOURCE_FLAG_ERROR = 2;
inline constexpr std::uint32_t QIVKESTO_FILESOURCE_FLAG_LAST = 4;
inline constexpr std::uint32_t QIVKESTO_FILESOURCE_FLAG_IN_FLIGHT = 8;

// The file system's read unit; requests start on a multiple of it.
std::int32_t qivKestoFileSource_GetReadAlignment();
void qivKestoFileSource_SetReadAlignment(std::int32_t bytes);

std::int32_t qivKestoFileSource_CalculateWorkSize(std::int32_t bufferBytes, std::int32_t numBuffers);
// Null when the work is too small or no loader can be made.
QivKestoFileSource* qivKestoFileSource_Create(std::int32_t bufferBytes, std::int32_t numBuffers, void* work,
                                              std::int32_t workSize);
void qivKestoFileSource_Destroy(QivKestoFileSource* source);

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

// One step of the driver: answers a finished request and issues the next.
void qivKestoFileSource_Execute(QivKestoFileSource* source);
// Registers the stream with the bit-rate control (group 0 to 7) while the
// control runs; from then on the control's request size gates reading.
void qivKestoFileSource_Admit(QivKestoFileSource* source, float bitRate, std::int32_t group);
// A refused change keeps the old rate.
void qivKestoFileSource_ChangeBitRate(QivKestoFileSource* source, float bitRate);
void qivKestoFileSource_Withdraw(QivKestoFileSource* source);

// A filled buffer taken by the consumer goes back with this.
void qivKestoFileSource_ReleaseBuffer(QivKestoFileSource* source, QivKestoBufferRecord* buffer);
