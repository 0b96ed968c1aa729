#pragma once

#include "profiler/objects/CommandRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace Qivx::Zel2::Profiler::Objects {

// Thrown when a record's copy cannot be allocated; it carries an empty text.
class RecordCopyFailure : public std::bad_alloc {
public:
    const char* what() const noexcept override { return ""; }
};

// One record: its own copy of the bytes, the parameters decoded from the
// copy and its log id. Command classes add typed fields, which their
// constructors take from the parameter list; an object never changes once
// it is built, and texts and arrays of the list point into its copy.
class CommandBaseObject {
public:
    // An empty object: log id all ones, no parameters, no copy.
    CommandBaseObject() = default;
    // Copies the record at `record`, of which `size` bytes may be read; a
    // record that is not whole within them gives an empty object.
    CommandBaseObject(const std::uint8_t* record, std::size_t size);
    virtual ~CommandBaseObject();
    CommandBaseObject(const CommandBaseObject&) = delete;
    CommandBaseObject& operator=(const CommandBaseObject&) = delete;

    // The monitor command index the class stands for; 0 ("Non") for this
    // class and for the intermediate bases.
    virtual std::uint32_t GetCommandId() const { return 0; }

    std::uint64_t GetLogId() const { return logId_; }
    const ParameterList& GetParameters() const { return parameters_; }
    // The record copy (null for an empty object); its header gives the
    // other fields at the offsets of CommandRecord.h.
    const std::uint8_t* GetRecord() const { return record_.get(); }
    // Bytes held for the copy: the record's length rounded up to 64.
    std::size_t GetRecordCapacity() const;
    // The sender's log clock in microseconds; 0 for an empty object.
    std::uint64_t GetTimeStamp() const;

    // Empties the parameter list and frees its storage; the record copy and
    // the fields stay.
    void ReleaseParameters();

private:
    struct FreeBuffer {
        void operator()(std::uint8_t* buffer) const noexcept;
    };

    std::uint64_t logId_ = ~std::uint64_t(0);
    ParameterList parameters_;
    std::unique_ptr<std::uint8_t, FreeBuffer> record_;
};

using CommandBaseObjectPtr = std::shared_ptr<const CommandBaseObject>;

} // namespace Qivx::Zel2::Profiler::Objects
