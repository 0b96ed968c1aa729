#include "tests/build/support/Afs2ArchiveReader.h"

#include <string>

namespace QivTest {

namespace {

std::uint64_t ReadLittle(std::span<const std::uint8_t> data, std::uint64_t at, unsigned size)
{
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value |= std::uint64_t{data[at + i]} << (8 * i);
    return value;
}

void Require(bool condition, const std::string& what)
{
    if (!condition)
        throw Afs2ReadError(what);
}

} // namespace

Afs2Archive ReadAfs2Archive(std::span<const std::uint8_t> data)
{
    Require(data.size() >= 16, "shorter than the 16-byte head");
    Require(data[0] == 'A' && data[1] == 'F' && data[2] == 'S' && data[3] == '2', "magic is not AFS2");
    Afs2Archive archive;
    archive.version = data[4];
    archive.offsetSize = data[5];
    archive.idSize = data[6];
    Require(data[7] == 0, "reserved byte is not 0");
    Require(archive.offsetSize == 2 || archive.offsetSize == 4 || archive.offsetSize == 8, "bad offset size");
    Require(archive.idSize == 2 || archive.idSize == 4, "bad id size");
    const std::uint64_t count = ReadLittle(data, 8, 4);
    archive.alignment = static_cast<std::uint16_t>(ReadLittle(data, 12, 2));
    archive.keyValue = static_cast<std::uint16_t>(ReadLittle(data, 14, 2));
    Require(count >= 1, "no entries");
    Require(archive.alignment >= 1, "alignment 0");
    archive.headerSize = 16 + count * archive.idSize + (count + 1) * archive.offsetSize;
    Require(data.size() >= archive.headerSize, "shorter than its header");

    std::uint64_t at = 16;
    std::vector<std::uint32_t> ids;
    for (std::uint64_t k = 0; k < count; ++k, at += archive.idSize) {
        ids.push_back(static_cast<std::uint32_t>(ReadLittle(data, at, archive.idSize)));
        Require(k == 0 || ids[k] > ids[k - 1], "ids do not ascend");
    }
    for (std::uint64_t k = 0; k <= count; ++k, at += archive.offsetSize)
        archive.offsets.push_back(ReadLittle(data, at, archive.offsetSize));
    Require(archive.offsets[0] == archive.headerSize, "first offset is not the header size");

    std::uint64_t written = archive.headerSize;
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t rest = archive.offsets[k] % archive.alignment;
        const std::uint64_t start = rest == 0 ? archive.offsets[k] : archive.offsets[k] + archive.alignment - rest;
        Require(archive.offsets[k + 1] >= start, "entry " + std::to_string(k) + " ends before it starts");
        const std::uint64_t size = archive.offsets[k + 1] - start;
        Afs2Entry entry{ids[k], start, {}};
        if (size != 0) {
            Require(start + size <= data.size(), "entry " + std::to_string(k) + " runs past the data");
            for (std::uint64_t gap = written; gap < start; ++gap)
                Require(data[gap] == 0, "non-zero padding before entry " + std::to_string(k));
            entry.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                               data.begin() + static_cast<std::ptrdiff_t>(start + size));
            written = start + size;
        }
        archive.entries.push_back(std::move(entry));
    }
    Require(data.size() == written, "bytes follow the last entry");
    return archive;
}

} // namespace QivTest
