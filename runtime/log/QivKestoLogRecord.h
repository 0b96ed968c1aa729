#pragma once

#include <cstdint>

#include "runtime/log/QivKestoLog.h"

// Builds one API-log record from named parameters. Each value is stored in
// the width and type that the monitor's parameter table gives its name, so
// a caller passes its fields as they are. While the monitor does not log
// the record's category the builder does nothing.
class QivKestoLogRecord {
public:
    explicit QivKestoLogRecord(std::uint8_t category);
    QivKestoLogRecord(const QivKestoLogRecord&) = delete;
    QivKestoLogRecord& operator=(const QivKestoLogRecord&) = delete;

    bool Active() const { return active_; }
    QivKestoLogRecord& Int(const char* name, std::int64_t value);
    QivKestoLogRecord& Float(const char* name, double value);
    QivKestoLogRecord& Pointer(const char* name, const void* value);
    // A null text leaves the slot empty.
    QivKestoLogRecord& Text(const char* name, const char* text);
    // An array parameter: `count` elements at `elements`.
    QivKestoLogRecord& Array(const char* name, std::int32_t count, const void* elements);
    QivKestoLogRecord& Empty(std::int32_t count = 1);
    // Writes under the API name, with the current thread and time stamp
    // unless given.
    void Write(const char* apiName) const;
    void Write(const char* apiName, std::uint64_t threadId, std::uint64_t timeStamp) const;

private:
    static constexpr std::int32_t kMaxParams = 96;
    QivKestoLogParam* Next(const char* name);

    std::uint8_t category_;
    bool active_;
    std::int32_t count_ = 0;
    // Filled up to count_ before any use, so a record that is not logged
    // costs no clearing.
    QivKestoLogParam params_[kMaxParams];
    std::uint64_t values_[kMaxParams];
    QivKestoLogArray arrays_[4];
    std::int32_t numArrays_ = 0;
};

// Whether the monitor logs records of the category now.
bool qivKestoLog_IsCategoryLogged(std::uint8_t category);
