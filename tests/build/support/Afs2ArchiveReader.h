#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

// A reader of "AFS2" wave-bank archives for the tests, written from the
// format alone. It checks the head, the ids and offsets, that every entry
// lies inside the data, that only zero bytes fill the gaps and that nothing
// follows the last entry; a break throws Afs2ReadError saying what is wrong.
namespace QivTest {

class Afs2ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Afs2Entry {
    std::uint32_t id = 0;
    std::uint64_t start = 0;
    std::vector<std::uint8_t> bytes;
};

struct Afs2Archive {
    std::uint8_t version = 0;
    std::uint8_t offsetSize = 0;
    std::uint8_t idSize = 0;
    std::uint16_t alignment = 0;
    std::uint16_t keyValue = 0;
    std::uint64_t headerSize = 0;
    std::vector<std::uint64_t> offsets;
    std::vector<Afs2Entry> entries;
};

Afs2Archive ReadAfs2Archive(std::span<const std::uint8_t> data);

} // namespace QivTest
