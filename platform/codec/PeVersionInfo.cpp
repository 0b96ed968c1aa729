#include "platform/codec/PeVersionInfo.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace Qivx::Platform::PeVersionInfo {

namespace {

constexpr std::uint32_t kResourceVersionType = 16;
constexpr int kResourceDirectoryDepth = 3;

// Bounded little-endian reads of a span of bytes: each answers false rather
// than read past the end.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}

    std::uint64_t Size() const { return size_; }
    bool Has(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= size_ && length <= size_ - offset;
    }
    bool U16(std::uint64_t offset, std::uint16_t& value) const
    {
        if (!Has(offset, 2))
            return false;
        value = static_cast<std::uint16_t>(data_[offset] | data_[offset + 1] << 8);
        return true;
    }
    bool U32(std::uint64_t offset, std::uint32_t& value) const
    {
        if (!Has(offset, 4))
            return false;
        value = static_cast<std::uint32_t>(data_[offset]) | static_cast<std::uint32_t>(data_[offset + 1]) << 8 |
                static_cast<std::uint32_t>(data_[offset + 2]) << 16 |
                static_cast<std::uint32_t>(data_[offset + 3]) << 24;
        return true;
    }
    const std::uint8_t* At(std::uint64_t offset) const { return data_ + offset; }

private:
    const std::uint8_t* data_;
    std::uint64_t size_;
};

// The whole file, mapped read-only for the time of one query.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) : file_(QString::fromStdString(path))
    {
        if (file_.open(QIODevice::ReadOnly) && file_.size() > 0)
            data_ = file_.map(0, file_.size());
    }
    ~MappedFile()
    {
        if (data_)
            file_.unmap(data_);
    }
    Bytes Contents() const { return {data_, data_ ? static_cast<std::uint64_t>(file_.size()) : 0}; }

private:
    QFile file_;
    std::uint8_t* data_ = nullptr;
};

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

struct Image {
    PeHeaders headers;
    std::uint32_t resourceRva = 0;
    std::uint32_t resourceSize = 0;
    std::vector<Section> sections;
};

bool ParseImage(const Bytes& file, Image& image, bool withSections)
{
    std::uint16_t dosSignature = 0;
    std::uint32_t peOffset = 0;
    std::uint32_t peSignature = 0;
    if (!file.U16(0, dosSignature) || dosSignature != 0x5A4D || !file.U32(60, peOffset))
        return false;
    // An offset that is not above zero leaves the PE header right after the
    // DOS header.
    const std::uint64_t pe = static_cast<std::int32_t>(peOffset) > 0 ? peOffset : 64;
    std::uint16_t sectionCount = 0;
    std::uint16_t optionalSize = 0;
    if (!file.U32(pe, peSignature) || peSignature != 0x00004550 || !file.U16(pe + 4, image.headers.machine) ||
        !file.U16(pe + 6, sectionCount) || !file.U16(pe + 20, optionalSize) || !file.U16(pe + 24, image.headers.magic))
        return false;
    if (!withSections)
        return true;
    const std::uint64_t optional = pe + 24;
    const bool plus = image.headers.magic == 0x020B;
    if (!plus && image.headers.magic != 0x010B)
        return false;
    std::uint32_t directoryCount = 0;
    const std::uint64_t directories = optional + (plus ? 112 : 96);
    if (!file.U32(optional + (plus ? 108 : 92), directoryCount))
        return false;
    // The resource table is the third data directory, inside the optional
    // header as its size says.
    if (directoryCount > 2 && directories + 24 <= optional + optionalSize) {
        if (!file.U32(directories + 16, image.resourceRva) || !file.U32(directories + 20, image.resourceSize))
            return false;
    }
    const std::uint64_t table = optional + optionalSize;
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        Section section;
        const std::uint64_t entry = table + 40ull * i;
        if (!file.U32(entry + 8, section.virtualSize) || !file.U32(entry + 12, section.virtualAddress) ||
            !file.U32(entry + 16, section.rawSize) || !file.U32(entry + 20, section.rawOffset))
            return false;
        image.sections.push_back(section);
    }
    return true;
}

// The file offset of `length` bytes at the address, inside one section's
// raw data and inside the file.
bool Locate(const Bytes& file, const Image& image, std::uint32_t rva, std::uint32_t length, std::uint64_t& offset)
{
    for (const Section& section : image.sections) {
        const std::uint64_t start = section.virtualAddress;
        if (rva < start || rva - start >= section.rawSize)
            continue;
        const std::uint64_t within = rva - start;
        if (length > section.rawSize - within)
            return false;
        offset = section.rawOffset + within;
        return file.Has(offset, length);
    }
    return false;
}

// The version resource's data entry: type 16, then the first name and the
// first language below it.
bool FindVersionData(const Bytes& file, const Image& image, std::uint32_t& dataRva, std::uint32_t& dataSize)
{
    std::uint64_t base = 0;
    if (image.resourceRva == 0 || image.resourceSize < 16 ||
        !Locate(file, image, image.resourceRva, image.resourceSize, base))
        return false;
    const Bytes resources(file.At(base), image.resourceSize);
    std::uint32_t directory = 0;
    for (int level = 0; level < kResourceDirectoryDepth; ++level) {
        std::uint16_t named = 0;
        std::uint16_t numbered = 0;
        if (!resources.U16(directory + 12, named) || !resources.U16(directory + 14, numbered))
            return false;
        const std::uint32_t count = std::uint32_t(named) + numbered;
        std::uint32_t chosen = 0;
        bool found = false;
        for (std::uint32_t i = 0; i < count && !found; ++i) {
            std::uint32_t name = 0;
            std::uint32_t target = 0;
            const std::uint64_t entry = directory + 16ull + 8ull * i;
            if (!resources.U32(entry, name) || !resources.U32(entry + 4, target))
                return false;
            // The type must be RT_VERSION by number; below it the first
            // entry of each level serves.
            if (level == 0 && ((name & 0x80000000u) != 0 || name != kResourceVersionType))
                continue;
            chosen = target;
            found = true;
        }
        if (!found)
            return false;
        const bool subdirectory = (chosen & 0x80000000u) != 0;
        if (subdirectory != (level + 1 < kResourceDirectoryDepth))
            return false;
        // Three levels at most, so offsets that point back cannot loop.
        directory = chosen & 0x7FFFFFFFu;
    }
    return resources.U32(directory, dataRva) && resources.U32(directory + 4, dataSize);
}

// One block of a VS_VERSIONINFO tree: its length, value and key, and where
// its value and its children lie.
struct Block {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint16_t valueLength = 0;
    std::uint16_t type = 0;
    QString key;
    std::uint64_t value = 0;
    std::uint64_t children = 0;
};

std::uint64_t Align4(std::uint64_t offset) { return (offset + 3) & ~std::uint64_t(3); }

bool ReadBlock(const Bytes& bytes, std::uint64_t start, std::uint64_t limit, Block& block)
{
    std::uint16_t length = 0;
    if (!bytes.U16(start, length) || !bytes.U16(start + 2, block.valueLength) || !bytes.U16(start + 4, block.type))
        return false;
    if (length < 6 || start + length > limit)
        return false;
    block.start = start;
    block.end = start + length;
    std::uint64_t cursor = start + 6;
    block.key.clear();
    for (;;) {
        std::uint16_t unit = 0;
        if (cursor + 2 > block.end || !bytes.U16(cursor, unit))
            return false;
        cursor += 2;
        if (unit == 0)
            break;
        block.key.append(QChar(unit));
    }
    block.value = Align4(cursor);
    // A text value counts its UTF-16 units, any other its bytes.
    const std::uint64_t valueBytes = block.type == 1 ? 2ull * block.valueLength : block.valueLength;
    if (block.value > block.end || valueBytes > block.end - block.value)
        return false;
    block.children = Align4(block.value + valueBytes);
    return true;
}

} // namespace

bool ReadPeHeaders(const std::string& path, PeHeaders& headers)
{
    const MappedFile file(path);
    Image image;
    if (!ParseImage(file.Contents(), image, false))
        return false;
    headers = image.headers;
    return true;
}

bool ReadVersionResource(const std::string& path, std::vector<std::uint8_t>& resource)
{
    resource.clear();
    const MappedFile mapped(path);
    const Bytes file = mapped.Contents();
    Image image;
    std::uint32_t dataRva = 0;
    std::uint32_t dataSize = 0;
    std::uint64_t offset = 0;
    if (!ParseImage(file, image, true) || !FindVersionData(file, image, dataRva, dataSize) || dataSize < 6 ||
        !Locate(file, image, dataRva, dataSize, offset))
        return false;
    resource.assign(file.At(offset), file.At(offset) + dataSize);
    Block root;
    if (!ReadBlock(Bytes(resource.data(), resource.size()), 0, resource.size(), root)) {
        resource.clear();
        return false;
    }
    return true;
}

bool QueryValue(const std::vector<std::uint8_t>& resource, const std::string& subBlock,
                std::vector<std::uint8_t>& value, bool& isText)
{
    value.clear();
    isText = false;
    const Bytes bytes(resource.data(), resource.size());
    Block block;
    if (!ReadBlock(bytes, 0, resource.size(), block))
        return false;
    const QStringList path = QString::fromStdString(subBlock).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& key : path) {
        bool found = false;
        Block child;
        for (std::uint64_t next = block.children; next + 6 <= block.end && !found;) {
            if (!ReadBlock(bytes, next, block.end, child))
                return false;
            found = child.key.compare(key, Qt::CaseInsensitive) == 0;
            next = Align4(child.end);
        }
        if (!found)
            return false;
        block = child;
    }
    isText = block.type == 1;
    if (isText) {
        QString text;
        for (std::uint64_t i = 0; i < block.valueLength; ++i) {
            std::uint16_t unit = 0;
            if (!bytes.U16(block.value + 2 * i, unit) || unit == 0)
                break;
            text.append(QChar(unit));
        }
        const QByteArray utf8 = text.toUtf8();
        value.assign(utf8.begin(), utf8.end());
    } else {
        value.assign(bytes.At(block.value), bytes.At(block.value) + block.valueLength);
    }
    return true;
}

} // namespace Qivx::Platform::PeVersionInfo
