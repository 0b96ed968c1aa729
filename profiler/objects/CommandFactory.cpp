#include "profiler/objects/CommandFactory.h"

#include <string>

namespace Qivx::Zel2::Profiler::Objects {

namespace {

CommandFactory::CreatorTable& Table()
{
    // Filled once, even when two threads make their first objects together.
    static CommandFactory::CreatorTable table = [] {
        CommandFactory::CreatorTable slots{};
        FillCommandCreators(slots);
        return slots;
    }();
    return table;
}

void Report(const std::string& line) { ReportRecordProblem((line + "\n").c_str()); }

CommandBaseObjectPtr CreateWhole(const std::uint8_t* record, std::size_t size)
{
    const std::uint32_t index = std::uint32_t(RecordCode(record)) - kCommandCodeBase;
    if (index < CommandFactory::kNumSlots) {
        if (const CommandFactory::Creator creator = Table()[index])
            return creator(record, size);
    }
    return std::make_shared<CommandBaseObject>(record, size);
}

} // namespace

void CommandFactory::InitCreators() { Table(); }

const CommandFactory::CreatorTable& CommandFactory::Creators() { return Table(); }

CommandBaseObjectPtr CommandFactory::Create(const std::uint8_t* record, std::size_t size)
{
    if (record == nullptr || !WholeRecordLength(record, size)) {
        const std::string problem = record != nullptr ? DescribeBrokenRecord(record, size, 0) : std::string();
        Report(problem.empty() ? "Profiler records: no record at offset 0; an empty object stands for it." : problem);
        return std::make_shared<CommandBaseObject>();
    }
    return CreateWhole(record, size);
}

std::vector<CommandBaseObjectPtr> CommandFactory::CreateList(std::span<const std::uint8_t> bytes,
                                                             const std::set<std::uint32_t>& filter)
{
    std::vector<CommandBaseObjectPtr> objects;
    objects.reserve(bytes.size() / kRecordHeaderSize);
    for (std::size_t at = 0; at < bytes.size();) {
        const std::uint8_t* record = bytes.data() + at;
        const std::optional<std::uint32_t> length = WholeRecordLength(record, bytes.size() - at);
        if (!length) {
            const std::string problem = DescribeBrokenRecord(bytes.data(), bytes.size(), at);
            if (!problem.empty())
                Report(problem);
            break;
        }
        if (filter.empty() || filter.contains(std::uint32_t(RecordCode(record)) - kCommandCodeBase))
            objects.push_back(CreateWhole(record, *length));
        at += *length;
    }
    return objects;
}

} // namespace Qivx::Zel2::Profiler::Objects
