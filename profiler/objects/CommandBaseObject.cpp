#include "profiler/objects/CommandBaseObject.h"

#include "profiler/objects/ParameterValue.h"

#include <cstdlib>
#include <cstring>

namespace Qivx::Zel2::Profiler::Objects {

namespace {

std::size_t CopyCapacity(std::uint32_t length) { return (std::size_t(length) + 63) / 64 * 64; }

} // namespace

void CommandBaseObject::FreeBuffer::operator()(std::uint8_t* buffer) const noexcept { std::free(buffer); }

CommandBaseObject::CommandBaseObject(const std::uint8_t* record, std::size_t size)
{
    const std::optional<std::uint32_t> length = WholeRecordLength(record, size);
    if (!length)
        return;
    // Only the record's own bytes are copied into the rounded buffer.
    record_.reset(static_cast<std::uint8_t*>(std::malloc(CopyCapacity(*length))));
    if (record_ == nullptr)
        throw RecordCopyFailure();
    std::memcpy(record_.get(), record, *length);
    parameters_ = ParseOwnParameters(record_.get(), *length);
    for (const ParameterEntry& entry : parameters_)
        if (entry.id == kLogIdParameter) {
            GetParameterValue(entry, logId_);
            break;
        }
}

CommandBaseObject::~CommandBaseObject() = default;

std::size_t CommandBaseObject::GetRecordCapacity() const
{
    return record_ != nullptr ? CopyCapacity(RecordLength(record_.get())) : 0;
}

std::uint64_t CommandBaseObject::GetTimeStamp() const
{
    return record_ != nullptr ? ReadBigEndian(record_.get() + kRecordTimeStampOffset, 8) : 0;
}

void CommandBaseObject::ReleaseParameters() { ParameterList().swap(parameters_); }

} // namespace Qivx::Zel2::Profiler::Objects
