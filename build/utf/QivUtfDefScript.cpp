#include "build/utf/QivUtfDefScript.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace Qivx::Zel2::TomToBinary {

namespace {

template <class T>
T ToBigEndian(T value)
{
    if constexpr (std::endian::native == std::endian::big || sizeof(T) == 1)
        return value;
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(__builtin_bswap16(value));
    else if constexpr (sizeof(T) == 4)
        return static_cast<T>(__builtin_bswap32(value));
    else
        return static_cast<T>(__builtin_bswap64(value));
}

template <class T>
void PutBig(std::uint8_t* at, T value)
{
    value = ToBigEndian(value);
    std::memcpy(at, &value, sizeof value);
}

constexpr std::uint64_t WidthMask(std::uint32_t type)
{
    const std::uint32_t bytes = UtfTypeSize(type);
    return bytes >= 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
}

const char* TypeName(std::uint32_t type)
{
    static const char* const names[] = {"uint8",   "sint8",   "uint16", "sint16", "uint32",
                                        "sint32",  "uint64",  "sint64", "float32", "float64",
                                        "string",  "data",    "16-byte value"};
    return type < std::size(names) ? names[type] : "unknown";
}

// Truncation toward zero with a defined result for every input: NaN gives 0
// and values beyond 64 bits saturate, so that the low bits kept for narrower
// columns never come from an undefined conversion.
std::uint64_t TruncateToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    value = std::trunc(value);
    if (value >= 18446744073709551616.0)
        return ~0ull;
    if (value >= 9223372036854775808.0)
        return static_cast<std::uint64_t>(value);
    if (value < -9223372036854775808.0)
        return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min());
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

std::uint64_t FloatBits(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

std::uint64_t DoubleBits(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

UtfCell ZeroCell(std::uint32_t type)
{
    return UtfCell{static_cast<std::uint8_t>(type), 0, 0};
}

// Equality used for folding: floats compare as numbers (NaN never equal, +0
// equal to -0), strings by text unless one is null, blobs by pointer and size.
bool CellsEqual(const UtfCell& a, const UtfCell& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case kUtfFloat32:
        return std::bit_cast<float>(static_cast<std::uint32_t>(a.value)) ==
               std::bit_cast<float>(static_cast<std::uint32_t>(b.value));
    case kUtfFloat64:
        return std::bit_cast<double>(a.value) == std::bit_cast<double>(b.value);
    case kUtfString:
        if (a.value == 0 || b.value == 0)
            return a.value == b.value;
        return a.extra == b.extra && std::memcmp(a.Text(), b.Text(), a.extra) == 0;
    case kUtfData:
        return a.value == b.value && static_cast<std::uint32_t>(a.extra) == static_cast<std::uint32_t>(b.extra);
    case kUtf16Bytes:
        return a.value == b.value && a.extra == b.extra;
    default:
        return a.type > kUtf16Bytes || a.value == b.value;
    }
}

bool IsFoldable(const std::vector<UtfCell>& cells)
{
    const UtfCell& first = cells.front();
    return std::all_of(cells.begin() + 1, cells.end(),
                       [&first](const UtfCell& cell) { return CellsEqual(cell, first); });
}

std::uint64_t CTextLength(const std::string& text)
{
    return std::strlen(text.c_str());
}

std::uint64_t RoundUp(std::uint64_t length, std::uint64_t unit)
{
    return unit > 1 ? (length + unit - 1) / unit * unit : length;
}

// The pools are written straight into the output, whose size is worked out
// first: strings and blobs land in the order in which their offsets are
// handed out.
struct PoolWriter {
    std::uint8_t* strings = nullptr;
    std::uint64_t stringsUsed = 0;
    std::uint8_t* data = nullptr;
    std::uint64_t dataUsed = 0;
    std::uint32_t alignment = 1;

    std::uint32_t AddString(const char* text, std::uint64_t length)
    {
        if (text == nullptr)
            return 0;
        const std::uint64_t offset = stringsUsed;
        std::memcpy(strings + offset, text, length);
        stringsUsed += length + 1;
        return static_cast<std::uint32_t>(offset);
    }

    std::uint32_t AddData(const void* blob, std::uint32_t size)
    {
        if (blob == nullptr)
            return 0;
        const std::uint64_t offset = dataUsed;
        if (size != 0)
            std::memcpy(data + offset, blob, size);
        dataUsed += size + BlobPadding(size, alignment);
        return static_cast<std::uint32_t>(offset);
    }

    // A full unit even when the size already is a multiple.
    static std::uint64_t BlobPadding(std::uint64_t size, std::uint32_t alignment)
    {
        return alignment > 1 ? alignment - size % alignment : 0;
    }
};

// Writes one cell encoded by its own type; returns the bytes written.
std::uint32_t WriteCell(std::uint8_t* at, const UtfCell& cell, PoolWriter& pools)
{
    switch (cell.type) {
    case kUtfUint8:
    case kUtfSint8:
        *at = static_cast<std::uint8_t>(cell.value);
        return 1;
    case kUtfUint16:
    case kUtfSint16:
        PutBig(at, static_cast<std::uint16_t>(cell.value));
        return 2;
    case kUtfUint32:
    case kUtfSint32:
    case kUtfFloat32:
        PutBig(at, static_cast<std::uint32_t>(cell.value));
        return 4;
    case kUtfUint64:
    case kUtfSint64:
    case kUtfFloat64:
        PutBig(at, cell.value);
        return 8;
    case kUtfString:
        PutBig(at, pools.AddString(cell.Text(), cell.extra));
        return 4;
    case kUtfData:
        PutBig(at, pools.AddData(cell.Blob(), static_cast<std::uint32_t>(cell.extra)));
        PutBig(at + 4, static_cast<std::uint32_t>(cell.extra));
        return 8;
    case kUtf16Bytes:
        // The 16 bytes (value, then extra, in memory order) reversed.
        PutBig(at, cell.extra);
        PutBig(at + 8, cell.value);
        return 16;
    default:
        return 0;
    }
}

template <class T>
void WriteNumberColumn(std::uint8_t* at, std::uint32_t stride, const UtfCell* cells, std::uint32_t count)
{
    for (std::uint32_t row = 0; row < count; ++row, at += stride)
        PutBig(at, static_cast<T>(cells[row].value));
}

// Rows are written in blocks small enough to stay in cache: the number
// columns one at a time (a tight loop per type), then the string and data
// columns row by row, which keeps the pools in row order.
constexpr std::uint32_t kRowBlock = 256;

} // namespace

struct QivUtfDefScript::TextArena {
    static constexpr std::size_t kBlockSize = 64 * 1024;

    std::vector<std::unique_ptr<char[]>> blocks;
    char* cursor = nullptr;
    std::size_t left = 0;

    const char* Copy(std::string_view text)
    {
        const std::size_t need = text.size() + 1;
        char* target = nullptr;
        if (need > kBlockSize / 4) {
            blocks.emplace_back(new char[need]);
            target = blocks.back().get();
        } else {
            if (need > left) {
                blocks.emplace_back(new char[kBlockSize]);
                cursor = blocks.back().get();
                left = kBlockSize;
            }
            target = cursor;
            cursor += need;
            left -= need;
        }
        std::memcpy(target, text.data(), text.size());
        target[text.size()] = '\0';
        return target;
    }
};

QivUtfDefScript::QivUtfDefScript()
{
    Reset();
}

QivUtfDefScript::~QivUtfDefScript() = default;
QivUtfDefScript::QivUtfDefScript(QivUtfDefScript&&) noexcept = default;
QivUtfDefScript& QivUtfDefScript::operator=(QivUtfDefScript&&) noexcept = default;

void QivUtfDefScript::Reset()
{
    defined_ = false;
    foldConstants_ = true;
    rowCount_ = 0;
    name_.clear();
    columns_.clear();
    cells_.clear();
    texts_ = std::make_unique<TextArena>();
    dataAlignment = 1;
    tableAlignment = 0;
}

bool QivUtfDefScript::DefineColumns(const ColumnDescriptorList* list)
{
    if (list == nullptr)
        return false;
    name_ = list->tableName != nullptr ? list->tableName : "";
    for (const ColumnDescriptor& column : list->columns) {
        if (column.name == nullptr)
            break;
        columns_.push_back(UtfColumnDef{column.type, column.name});
        cells_.emplace_back();
    }
    rowCount_ = 0;
    defined_ = true;
    return true;
}

bool QivUtfDefScript::DefineColumns(const std::optional<ColumnDescriptorList>& list)
{
    return DefineColumns(list ? &*list : nullptr);
}

int QivUtfDefScript::GetColumnIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

const UtfColumnDef& QivUtfDefScript::Column(std::uint32_t column) const
{
    if (column >= columns_.size()) {
        throw UtfTableError("@UTF table \"" + name_ + "\" has no column " + std::to_string(column) + " (it has " +
                            std::to_string(columns_.size()) + ")");
    }
    return columns_[column];
}

std::uint32_t QivUtfDefScript::CheckCell(std::uint32_t row, std::uint32_t column) const
{
    Column(column);
    if (row >= rowCount_) {
        throw UtfTableError("@UTF table \"" + name_ + "\" has no row " + std::to_string(row) + " (it has " +
                            std::to_string(rowCount_) + ")");
    }
    return column;
}

void QivUtfDefScript::EnsureRows(std::uint32_t row)
{
    if (row < rowCount_)
        return;
    if (row == std::numeric_limits<std::uint32_t>::max())
        throw UtfTableError("@UTF table \"" + name_ + "\": the row count would pass 32 bits");
    for (std::size_t i = 0; i < columns_.size(); ++i)
        cells_[i].resize(std::size_t{row} + 1, ZeroCell(columns_[i].type));
    rowCount_ = row + 1;
}

void QivUtfDefScript::SetNumber(std::uint32_t row, std::uint32_t column, std::uint64_t bits)
{
    EnsureRows(row);
    cells_[column][row] = UtfCell{static_cast<std::uint8_t>(columns_[column].type), bits, 0};
}

void QivUtfDefScript::SetInteger(std::uint32_t row, std::uint32_t column, std::uint64_t value, bool isSigned)
{
    const std::uint32_t type = Column(column).type;
    if (type == kUtfFloat32) {
        SetNumber(row, column,
                  FloatBits(isSigned ? static_cast<float>(static_cast<std::int64_t>(value)) : static_cast<float>(value)));
    } else if (type == kUtfFloat64) {
        SetNumber(row, column,
                  DoubleBits(isSigned ? static_cast<double>(static_cast<std::int64_t>(value)) : static_cast<double>(value)));
    } else if (type <= kUtfSint64) {
        SetNumber(row, column, value & WidthMask(type));
    }
}

void QivUtfDefScript::SetValue(std::uint32_t row, std::uint32_t column, float value)
{
    const std::uint32_t type = Column(column).type;
    if (type == kUtfFloat32)
        SetNumber(row, column, FloatBits(value));
    else if (type == kUtfFloat64)
        SetNumber(row, column, DoubleBits(value));
    else if (type <= kUtfSint64)
        SetNumber(row, column, TruncateToInteger(value) & WidthMask(type));
}

void QivUtfDefScript::RequireColumnType(std::uint32_t column, std::uint32_t type, const char* what) const
{
    const UtfColumnDef& def = Column(column);
    if (def.type != type) {
        throw UtfTableError("@UTF table \"" + name_ + "\": column \"" + def.name + "\" holds " + TypeName(def.type) +
                            " values and cannot take " + what);
    }
}

void QivUtfDefScript::SetValue(std::uint32_t row, std::uint32_t column, const char* text)
{
    if (text == nullptr) {
        RequireColumnType(column, kUtfString, "a string");
        EnsureRows(row);
        cells_[column][row] = UtfCell{kUtfString, 0, 0};
        return;
    }
    SetValue(row, column, std::string_view(text));
}

void QivUtfDefScript::SetValue(std::uint32_t row, std::uint32_t column, std::string_view text)
{
    RequireColumnType(column, kUtfString, "a string");
    EnsureRows(row);
    text = text.substr(0, text.find('\0'));
    const char* copy = texts_->Copy(text);
    cells_[column][row] = UtfCell{kUtfString, reinterpret_cast<std::uintptr_t>(copy), text.size()};
}

void QivUtfDefScript::SetValue(std::uint32_t row, std::uint32_t column, UtfDataRef data)
{
    RequireColumnType(column, kUtfData, "a blob");
    EnsureRows(row);
    cells_[column][row] = UtfCell{kUtfData, reinterpret_cast<std::uintptr_t>(data.data), data.size};
}

std::vector<std::uint8_t>& QivUtfDefScript::Serialize(std::vector<std::uint8_t>& out, std::uint32_t& reportedSize,
                                                      std::string_view encoding, bool exactSize) const
{
    const std::size_t columnCount = columns_.size();
    const std::uint32_t blobAlignment = std::max<std::uint32_t>(dataAlignment, 1);

    // Folding is worked out from the cells at each call, so cells set after
    // an earlier serialization are never hidden behind an old constant.
    std::vector<bool> constant(columnCount, false);
    if (foldConstants_ && rowCount_ >= 2) {
        for (std::size_t c = 0; c < columnCount; ++c)
            constant[c] = IsFoldable(cells_[c]);
    }

    // Sizes first, in 64 bits, so that a table too large for the format is
    // refused before anything is written.
    std::uint64_t descriptorBytes = 0;
    std::uint64_t rowWidth = 0;
    std::uint64_t stringBytes = CTextLength(name_) + 1;
    std::uint64_t dataBytes = 0;
    auto countCell = [&](const UtfCell& cell) {
        if (cell.value == 0)
            return;
        if (cell.type == kUtfString)
            stringBytes += cell.extra + 1;
        else if (cell.type == kUtfData)
            dataBytes += cell.extra + PoolWriter::BlobPadding(static_cast<std::uint32_t>(cell.extra), blobAlignment);
    };
    std::vector<std::uint32_t> rowOffsets(columnCount, 0);
    for (std::size_t c = 0; c < columnCount; ++c) {
        const UtfColumnDef& def = columns_[c];
        const std::uint32_t size = UtfTypeSize(def.type);
        descriptorBytes += 1;
        if (!def.name.empty()) {
            descriptorBytes += 4;
            stringBytes += CTextLength(def.name) + 1;
        }
        if (constant[c]) {
            descriptorBytes += size;
            countCell(cells_[c].front());
        } else {
            rowOffsets[c] = static_cast<std::uint32_t>(rowWidth);
            rowWidth += size;
        }
    }
    for (std::size_t c = 0; c < columnCount; ++c) {
        const std::uint32_t type = columns_[c].type;
        if (!constant[c] && (type == kUtfString || type == kUtfData)) {
            for (const UtfCell& cell : cells_[c])
                countCell(cell);
        }
    }

    const std::uint64_t rowAreaStart = 32 + descriptorBytes;
    const std::uint64_t stringPoolStart = rowAreaStart + rowWidth * rowCount_;
    const std::uint64_t dataPoolStart = RoundUp(stringPoolStart + stringBytes, blobAlignment);
    const std::uint64_t tableEnd = RoundUp(dataPoolStart + dataBytes, 4);
    std::uint64_t reported = tableEnd;
    std::uint64_t total = tableEnd;
    if (tableAlignment != 0) {
        if (exactSize) {
            total = RoundUp(tableEnd, tableAlignment);
        } else {
            total = tableEnd + (tableAlignment - tableEnd % tableAlignment);
            reported = total;
        }
    }
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw UtfTableError("@UTF table \"" + name_ + "\" would take " + std::to_string(total) +
                            " bytes; its sizes and offsets are 32-bit");
    }

    out.clear();
    out.resize(total);
    std::uint8_t* const base = out.data();
    PoolWriter pools;
    pools.strings = base + stringPoolStart;
    pools.data = base + dataPoolStart;
    pools.alignment = blobAlignment;

    std::memcpy(base, "@UTF", 4);
    PutBig(base + 4, static_cast<std::uint32_t>(tableEnd - 8));
    base[8] = 0;
    base[9] = encoding == "utf-8" ? 1 : 0;
    PutBig(base + 10, static_cast<std::uint16_t>(rowAreaStart - 8));
    PutBig(base + 12, static_cast<std::uint32_t>(stringPoolStart - 8));
    PutBig(base + 16, static_cast<std::uint32_t>(dataPoolStart - 8));
    PutBig(base + 20, pools.AddString(name_.c_str(), CTextLength(name_)));
    PutBig(base + 24, static_cast<std::uint16_t>(columnCount));
    PutBig(base + 26, static_cast<std::uint16_t>(rowWidth));
    PutBig(base + 28, rowCount_);

    std::uint8_t* at = base + 32;
    for (std::size_t c = 0; c < columnCount; ++c) {
        const UtfColumnDef& def = columns_[c];
        std::uint8_t flags = static_cast<std::uint8_t>(def.type & 0x0F);
        flags |= def.name.empty() ? 0 : 0x10;
        flags |= constant[c] ? 0x20 : 0x40;
        *at++ = flags;
        if (!def.name.empty()) {
            PutBig(at, pools.AddString(def.name.c_str(), CTextLength(def.name)));
            at += 4;
        }
        if (constant[c])
            at += WriteCell(at, cells_[c].front(), pools);
    }

    std::vector<std::uint32_t> numberColumns;
    std::vector<std::uint32_t> poolColumns;
    for (std::uint32_t c = 0; c < columnCount; ++c) {
        if (constant[c])
            continue;
        const std::uint32_t type = columns_[c].type;
        (type == kUtfString || type == kUtfData ? poolColumns : numberColumns).push_back(c);
    }
    const auto stride = static_cast<std::uint32_t>(rowWidth);
    for (std::uint32_t first = 0; first < rowCount_; first += kRowBlock) {
        const std::uint32_t count = std::min(kRowBlock, rowCount_ - first);
        std::uint8_t* const blockStart = base + rowAreaStart + std::uint64_t{first} * stride;
        for (std::uint32_t c : numberColumns) {
            const UtfCell* cells = cells_[c].data() + first;
            std::uint8_t* column = blockStart + rowOffsets[c];
            switch (columns_[c].type) {
            case kUtfUint8:
            case kUtfSint8:
                WriteNumberColumn<std::uint8_t>(column, stride, cells, count);
                break;
            case kUtfUint16:
            case kUtfSint16:
                WriteNumberColumn<std::uint16_t>(column, stride, cells, count);
                break;
            case kUtfUint32:
            case kUtfSint32:
            case kUtfFloat32:
                WriteNumberColumn<std::uint32_t>(column, stride, cells, count);
                break;
            case kUtfUint64:
            case kUtfSint64:
            case kUtfFloat64:
                WriteNumberColumn<std::uint64_t>(column, stride, cells, count);
                break;
            default:
                for (std::uint32_t row = 0; row < count; ++row)
                    WriteCell(column + std::uint64_t{row} * stride, cells[row], pools);
                break;
            }
        }
        if (poolColumns.empty())
            continue;
        for (std::uint32_t row = 0; row < count; ++row) {
            std::uint8_t* const rowStart = blockStart + std::uint64_t{row} * stride;
            for (std::uint32_t c : poolColumns)
                WriteCell(rowStart + rowOffsets[c], cells_[c][first + row], pools);
        }
    }

    reportedSize = static_cast<std::uint32_t>(reported);
    return out;
}

} // namespace Qivx::Zel2::TomToBinary
