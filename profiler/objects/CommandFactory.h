#pragma once

#include "profiler/objects/CommandBaseObject.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

namespace Qivx::Zel2::Profiler::Objects {

// Makes command objects of the classes that the records' command codes name
// (code = 2000 + command index); a code without a class gives a plain
// CommandBaseObject.
class CommandFactory {
public:
    static constexpr std::size_t kNumSlots = 544;
    using Creator = CommandBaseObjectPtr (*)(const std::uint8_t* record, std::size_t size);
    using CreatorTable = std::array<Creator, kNumSlots>;

    // The object of the record at `record`, of which `size` bytes may be
    // read; never null. A record that is not whole within them gives an
    // empty object and a line on the standard error stream.
    static CommandBaseObjectPtr Create(const std::uint8_t* record, std::size_t size);
    // The objects of the records laid end to end in `bytes`, in their order;
    // with a filter, only those whose command index it holds. A length of 0
    // ends the records; a record shorter than its header or longer than the
    // bytes left ends them too, with a line on the standard error stream.
    static std::vector<CommandBaseObjectPtr> CreateList(std::span<const std::uint8_t> bytes,
                                                        const std::set<std::uint32_t>& filter = {});
    // Fills the creator table on its first call; later calls do nothing.
    static void InitCreators();
    // The filled table, for a look at which index has a class.
    static const CreatorTable& Creators();
};

// Fills the slot of every command class; generated from the command table.
void FillCommandCreators(CommandFactory::CreatorTable& slots);

} // namespace Qivx::Zel2::Profiler::Objects
