#include "build/utf/QivUtfDefScript.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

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

template <class T>
T GetBig(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return ToBigEndian(value);
}

std::uint64_t GetBigWidth(const std::uint8_t* at, std::uint32_t width)
{
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < width; ++i)
        value = value << 8 | at[i];
    return value;
}

constexpr std::uint64_t WidthMask(std::uint32_t type)
{
    const std::uint32_t bytes = UtfTypeSize(type);
    return bytes >= 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
}

constexpr bool IsPoolType(std::uint32_t type)
{
    return type == kUtfString || type == kUtfData;
}

// Bytes a cell of the type keeps in its column's byte array.
constexpr std::uint32_t StoredWidth(std::uint32_t type)
{
    return IsPoolType(type) ? 0 : UtfTypeSize(type);
}

const char* TypeName(std::uint32_t type)
{
    static const char* const names[] = {"uint8",  "sint8",  "uint16",  "sint16",  "uint32", "sint32", "uint64",
                                        "sint64", "float32", "float64", "string", "data",   "16-byte value"};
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

std::uint64_t RoundUp(std::uint64_t length, std::uint64_t unit)
{
    return unit > 1 ? (length + unit - 1) / unit * unit : length;
}

// A full unit even when the size already is a multiple; none for an
// alignment of 0 or 1.
std::uint64_t BlobPadding(std::uint64_t size, std::uint32_t alignment)
{
    return alignment > 1 ? alignment - size % alignment : 0;
}

std::uint32_t CTextLength(const std::string& text)
{
    return static_cast<std::uint32_t>(std::strlen(text.c_str()));
}

// Copies without a call for the short strings and blobs that fill most
// pools, reading and writing only the given bytes.
void CopyBytes(std::uint8_t* to, const void* source, std::uint32_t size)
{
    const auto* from = static_cast<const std::uint8_t*>(source);
    if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else {
        for (std::uint32_t i = 0; i < size; ++i)
            to[i] = from[i];
    }
}

template <std::uint32_t Width>
bool SameBytesInEveryRow(const std::uint8_t* cells, std::uint32_t rows, std::uint32_t stride)
{
    for (std::uint32_t row = 1; row < rows; ++row) {
        if (std::memcmp(cells + std::size_t{row} * stride, cells, Width) != 0)
            return false;
    }
    return true;
}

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
    allocatedRows_ = 0;
    name_.clear();
    columns_.clear();
    cells_.clear();
    stringLayout_ = PoolLayout{};
    dataLayout_ = PoolLayout{};
    rows_.clear();
    rowStride_ = 0;
    cellOffsets_.clear();
    texts_ = std::make_unique<TextArena>();
    dataAlignment = 1;
    tableAlignment = 0;
}

bool QivUtfDefScript::DefineColumns(const ColumnDescriptorList* list)
{
    if (list == nullptr)
        return false;
    name_ = list->tableName != nullptr ? list->tableName : "";
    // Columns of an earlier definition stay, emptied like the new ones: the
    // table starts again without rows.
    for (ColumnCells& cells : cells_)
        cells = ColumnCells{};
    const std::size_t count = list->Count();
    columns_.reserve(columns_.size() + count);
    cells_.reserve(cells_.size() + count);
    for (const ColumnDescriptor& column : list->columns) {
        if (column.name == nullptr)
            break;
        columns_.push_back(UtfColumnDef{column.type, column.name});
        cells_.emplace_back();
    }
    cellOffsets_.clear();
    cellOffsets_.reserve(columns_.size());
    rowStride_ = 0;
    for (const UtfColumnDef& column : columns_) {
        cellOffsets_.push_back(rowStride_);
        rowStride_ += UtfTypeSize(column.type);
    }
    rows_.clear();
    stringLayout_ = PoolLayout{};
    dataLayout_ = PoolLayout{};
    rowCount_ = 0;
    allocatedRows_ = 0;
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

UtfCell QivUtfDefScript::GetCell(std::uint32_t row, std::uint32_t column) const
{
    const std::uint32_t type = Column(column).type;
    if (row >= rowCount_) {
        throw UtfTableError("@UTF table \"" + name_ + "\" has no row " + std::to_string(row) + " (it has " +
                            std::to_string(rowCount_) + ")");
    }
    UtfCell cell{static_cast<std::uint8_t>(type), 0, 0};
    const ColumnCells& cells = cells_[column];
    if (IsPoolType(type)) {
        cell.value = reinterpret_cast<std::uintptr_t>(cells.refs[row].data);
        cell.extra = cells.refs[row].size;
    } else if (type == kUtf16Bytes) {
        // Stored as written: the 16 bytes of (value, extra) reversed.
        cell.extra = GetBig<std::uint64_t>(CellBytes(row, column));
        cell.value = GetBig<std::uint64_t>(CellBytes(row, column) + 8);
    } else if (const std::uint32_t width = StoredWidth(type); width != 0) {
        cell.value = GetBigWidth(CellBytes(row, column), width);
    }
    return cell;
}

void QivUtfDefScript::EnsureRows(std::uint32_t row)
{
    if (row < rowCount_)
        return;
    if (row == std::numeric_limits<std::uint32_t>::max())
        throw UtfTableError("@UTF table \"" + name_ + "\": the row count would pass 32 bits");
    // The cells grow by doubling and stay zero until set, so that adding rows
    // one at a time touches each column only now and then.
    if (row >= allocatedRows_) {
        const std::size_t count = std::max<std::size_t>({std::size_t{row} + 1, std::size_t{allocatedRows_} * 2, 16});
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (IsPoolType(columns_[i].type))
                cells_[i].refs.resize(count);
        }
        rows_.resize(count * rowStride_);
        allocatedRows_ = static_cast<std::uint32_t>(std::min<std::size_t>(count, std::numeric_limits<std::uint32_t>::max()));
    }
    rowCount_ = row + 1;
}

void QivUtfDefScript::SetNumber(std::uint32_t row, std::uint32_t column, std::uint64_t bits)
{
    EnsureRows(row);
    const std::uint32_t width = StoredWidth(columns_[column].type);
    std::uint8_t* at = CellBytes(row, column);
    switch (width) {
    case 1:
        *at = static_cast<std::uint8_t>(bits);
        break;
    case 2:
        PutBig(at, static_cast<std::uint16_t>(bits));
        break;
    case 4:
        PutBig(at, static_cast<std::uint32_t>(bits));
        break;
    case 8:
        PutBig(at, bits);
        break;
    default:
        break;
    }
}

void QivUtfDefScript::SetInteger(std::uint32_t row, std::uint32_t column, std::uint64_t value, bool isSigned)
{
    const std::uint32_t type = Column(column).type;
    if (type == kUtfFloat32) {
        const float number = isSigned ? static_cast<float>(static_cast<std::int64_t>(value)) : static_cast<float>(value);
        SetNumber(row, column, std::bit_cast<std::uint32_t>(number));
    } else if (type == kUtfFloat64) {
        const double number =
            isSigned ? static_cast<double>(static_cast<std::int64_t>(value)) : static_cast<double>(value);
        SetNumber(row, column, std::bit_cast<std::uint64_t>(number));
    } else if (type <= kUtfSint64) {
        SetNumber(row, column, value & WidthMask(type));
    }
}

void QivUtfDefScript::SetValue(std::uint32_t row, std::uint32_t column, float value)
{
    const std::uint32_t type = Column(column).type;
    if (type == kUtfFloat32)
        SetNumber(row, column, std::bit_cast<std::uint32_t>(value));
    else if (type == kUtfFloat64)
        SetNumber(row, column, std::bit_cast<std::uint64_t>(static_cast<double>(value)));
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
        SetPoolCell<true>(row, column, PoolRef{});
        return;
    }
    SetValue(row, column, std::string_view(text));
}

void QivUtfDefScript::SetValue(std::uint32_t row, std::uint32_t column, std::string_view text)
{
    RequireColumnType(column, kUtfString, "a string");
    text = text.substr(0, text.find('\0'));
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        throw UtfTableError("@UTF table \"" + name_ + "\": a string of " + std::to_string(text.size()) +
                            " bytes does not fit a 32-bit pool");
    SetPoolCell<true>(row, column, PoolRef{texts_->Copy(text), static_cast<std::uint32_t>(text.size())});
}

void QivUtfDefScript::SetValue(std::uint32_t row, std::uint32_t column, UtfDataRef data)
{
    RequireColumnType(column, kUtfData, "a blob");
    SetPoolCell<false>(row, column, PoolRef{data.data, data.size});
}

template <bool Strings>
void QivUtfDefScript::SetPoolCell(std::uint32_t row, std::uint32_t column, PoolRef ref)
{
    EnsureRows(row);
    ColumnCells& cells = cells_[column];
    auto poolBytes = [](const PoolRef& cell) { return cell.data != nullptr ? cell.size + std::uint64_t{Strings} : 0; };
    cells.poolBytes = cells.poolBytes - poolBytes(cells.refs[row]) + poolBytes(ref);
    cells.refs[row] = ref;

    PoolLayout& pool = Strings ? stringLayout_ : dataLayout_;
    const std::uint64_t cell = (std::uint64_t{row} << 32 | column) + 1;
    if (cell <= pool.lastCell || pool.lastCell == 0 || (!Strings && pool.alignment != dataAlignment)) [[unlikely]] {
        if (!PlacePoolCell<Strings>(pool))
            return;
    }
    pool.lastCell = cell;
    std::uint8_t* at = CellBytes(row, column);
    if constexpr (!Strings)
        PutBig(at + 4, ref.size);
    const auto* from = static_cast<const std::uint8_t*>(ref.data);
    if (from == nullptr) {
        PutBig(at, std::uint32_t{0});
        return;
    }
    // Offsets past 32 bits belong to a table that Serialize refuses.
    PutBig(at, static_cast<std::uint32_t>(pool.end));
    // Texts are copied with their terminating zeros, so that the texts of one
    // block of the arena make one run.
    const std::uint64_t bytes = std::uint64_t{ref.size} + (Strings ? 1 : 0);
    if (from == pool.runNext)
        pool.run.bytes += bytes;
    else
        StartPoolRun(pool, from, bytes, row);
    pool.end += bytes;
    pool.runNext = from + bytes;
    if constexpr (!Strings) {
        if (pool.alignment > 1) {
            const std::uint64_t zeros = BlobPadding(ref.size, pool.alignment);
            pool.end += zeros;
            pool.padding += zeros;
            pool.run.zeros += zeros;
            pool.runNext = nullptr;
        }
    }
}

// The first cell of a pool starts its layout; a cell that does not come after
// the one set before it (or a blob alignment changed on the way) loses it, and
// the writer then places the pool's cells itself.
template <bool Strings>
bool QivUtfDefScript::PlacePoolCell(PoolLayout& pool)
{
    if (pool.lastCell == 0) {
        pool.alignment = Strings ? 1 : dataAlignment;
        pool.base = pool.end = Strings ? HeaderStringBytes() : 0;
        return true;
    }
    if (pool.Holds()) {
        pool = PoolLayout{};
        pool.lastCell = PoolLayout::kLost;
    }
    return false;
}

void QivUtfDefScript::StartPoolRun(PoolLayout& pool, const std::uint8_t* from, std::uint64_t bytes, std::uint32_t row)
{
    if (!pool.runsKept)
        return;
    if (pool.run.from != nullptr) {
        // A run for every few cells would cost more than visiting the cells.
        if (pool.runs.size() > 64 + row / 2) {
            pool.runsKept = false;
            pool.runs = {};
            return;
        }
        pool.runs.push_back(pool.run);
    }
    pool.run = PoolRun{from, bytes, 0};
}

std::uint64_t QivUtfDefScript::HeaderStringBytes() const
{
    std::uint64_t bytes = CTextLength(name_) + 1;
    for (const UtfColumnDef& def : columns_) {
        if (!def.name.empty())
            bytes += CTextLength(def.name) + 1;
    }
    return bytes;
}

// One serialization: works out the folding and every size first, then writes
// the header, the descriptors, the rows and both pools straight into the
// output, the pools in the order in which their offsets are handed out.
class QivUtfDefScript::Writer {
public:
    explicit Writer(const QivUtfDefScript& table)
        : table_(table), alignment_(std::max<std::uint32_t>(table.dataAlignment, 1)),
          constant_(table.columns_.size(), false), rowOffsets_(table.columns_.size(), 0)
    {
    }

    void Fold()
    {
        if (!table_.foldConstants_ || table_.rowCount_ < 2)
            return;
        for (std::size_t c = 0; c < constant_.size(); ++c)
            constant_[c] = IsFoldable(static_cast<std::uint32_t>(c));
    }

    // Whether the layouts kept as the cells were set still hold: none of the
    // pool's columns folded (its constants come first in the pool), and the
    // blobs padded as they are now. The string pool's start is checked once
    // the header and descriptors have given their texts.
    void CheckKeptLayouts()
    {
        stringLayoutHolds_ = Holds(table_.stringLayout_, kUtfString, 1);
        dataLayoutHolds_ = Holds(table_.dataLayout_, kUtfData, alignment_);
    }

    // Sizes in 64 bits, so that a table too large for the format is refused
    // before anything is written.
    void Measure(bool exactSize)
    {
        std::uint64_t descriptorBytes = 0;
        stringBytes_ = table_.HeaderStringBytes();
        for (std::size_t c = 0; c < constant_.size(); ++c) {
            const UtfColumnDef& def = table_.columns_[c];
            descriptorBytes += 1;
            if (!def.name.empty())
                descriptorBytes += 4;
            if (constant_[c]) {
                descriptorBytes += UtfTypeSize(def.type);
                if (IsPoolType(def.type))
                    CountPoolCell(def.type, table_.cells_[c].refs.front());
                continue;
            }
            rowOffsets_[c] = static_cast<std::uint32_t>(rowWidth_);
            rowWidth_ += UtfTypeSize(def.type);
            const ColumnCells& cells = table_.cells_[c];
            if (def.type == kUtfString) {
                stringBytes_ += cells.poolBytes;
            } else if (def.type == kUtfData) {
                dataBytes_ += cells.poolBytes;
                // Only blob padding needs each blob's size.
                if (alignment_ > 1 && !dataLayoutHolds_) {
                    for (std::uint32_t row = 0; row < table_.rowCount_; ++row) {
                        if (cells.refs[row].data != nullptr)
                            dataBytes_ += BlobPadding(cells.refs[row].size, alignment_);
                    }
                }
            }
        }
        if (dataLayoutHolds_)
            dataBytes_ += table_.dataLayout_.padding;
        rowAreaStart_ = 32 + descriptorBytes;
        stringPoolStart_ = rowAreaStart_ + rowWidth_ * table_.rowCount_;
        dataPoolStart_ = RoundUp(stringPoolStart_ + stringBytes_, alignment_);
        tableEnd_ = RoundUp(dataPoolStart_ + dataBytes_, 4);
        reported_ = total_ = tableEnd_;
        if (const std::uint32_t unit = table_.tableAlignment; unit != 0) {
            if (exactSize) {
                total_ = RoundUp(tableEnd_, unit);
            } else {
                total_ = tableEnd_ + (unit - tableEnd_ % unit);
                reported_ = total_;
            }
        }
        if (total_ > std::numeric_limits<std::uint32_t>::max()) {
            throw UtfTableError("@UTF table \"" + table_.name_ + "\" would take " + std::to_string(total_) +
                                " bytes; its sizes and offsets are 32-bit");
        }
    }

    // Every byte of the output is written, padding included, so a reused
    // output needs no clearing.
    std::uint32_t Write(std::vector<std::uint8_t>& out, std::string_view encoding)
    {
        out.resize(total_);
        base_ = out.data();
        strings_ = base_ + stringPoolStart_;
        data_ = base_ + dataPoolStart_;
        WriteHeader(encoding);
        WriteDescriptors();
        WriteRows();
        std::memset(base_ + stringPoolStart_ + stringBytes_, 0, dataPoolStart_ - stringPoolStart_ - stringBytes_);
        std::memset(base_ + dataPoolStart_ + dataBytes_, 0, total_ - dataPoolStart_ - dataBytes_);
        return static_cast<std::uint32_t>(reported_);
    }

private:
    bool Holds(const PoolLayout& pool, std::uint32_t type, std::uint32_t alignment) const
    {
        if (!pool.Holds() || (pool.lastCell != 0 && std::max<std::uint32_t>(pool.alignment, 1) != alignment))
            return false;
        for (std::size_t c = 0; c < constant_.size(); ++c) {
            if (constant_[c] && table_.columns_[c].type == type)
                return false;
        }
        return true;
    }

    bool IsFoldable(std::uint32_t column) const
    {
        const std::uint32_t type = table_.columns_[column].type;
        const ColumnCells& cells = table_.cells_[column];
        const std::uint32_t rows = table_.rowCount_;
        const std::uint8_t* numbers = table_.CellBytes(0, column);
        const std::uint32_t stride = table_.rowStride_;
        switch (type) {
        case kUtfFloat32: {
            // As numbers: NaN never equals itself, +0 equals -0.
            const float first = std::bit_cast<float>(GetBig<std::uint32_t>(numbers));
            for (std::uint32_t row = 1; row < rows; ++row) {
                if (std::bit_cast<float>(GetBig<std::uint32_t>(numbers + std::size_t{row} * stride)) != first)
                    return false;
            }
            return true;
        }
        case kUtfFloat64: {
            const double first = std::bit_cast<double>(GetBig<std::uint64_t>(numbers));
            for (std::uint32_t row = 1; row < rows; ++row) {
                if (std::bit_cast<double>(GetBig<std::uint64_t>(numbers + std::size_t{row} * stride)) != first)
                    return false;
            }
            return true;
        }
        case kUtfString:
            // By text; a null string equals only another null one.
            return std::all_of(cells.refs.begin() + 1, cells.refs.begin() + rows, [&first = cells.refs.front()](const PoolRef& ref) {
                if (ref.data == nullptr || first.data == nullptr)
                    return ref.data == first.data;
                return ref.size == first.size && std::memcmp(ref.data, first.data, ref.size) == 0;
            });
        case kUtfData:
            return std::all_of(cells.refs.begin() + 1, cells.refs.begin() + rows, [&first = cells.refs.front()](const PoolRef& ref) {
                return ref.data == first.data && ref.size == first.size;
            });
        default:
            switch (StoredWidth(type)) {
            case 1:
                return SameBytesInEveryRow<1>(numbers, rows, stride);
            case 2:
                return SameBytesInEveryRow<2>(numbers, rows, stride);
            case 4:
                return SameBytesInEveryRow<4>(numbers, rows, stride);
            case 8:
                return SameBytesInEveryRow<8>(numbers, rows, stride);
            case 16:
                return SameBytesInEveryRow<16>(numbers, rows, stride);
            default:
                return true;
            }
        }
    }

    void CountPoolCell(std::uint32_t type, const PoolRef& ref)
    {
        if (ref.data == nullptr)
            return;
        if (type == kUtfString)
            stringBytes_ += std::uint64_t{ref.size} + 1;
        else
            dataBytes_ += ref.size + BlobPadding(ref.size, alignment_);
    }

    std::uint32_t AddString(const void* text, std::uint32_t length)
    {
        if (text == nullptr)
            return 0;
        const std::uint64_t offset = stringsUsed_;
        CopyBytes(strings_ + offset, text, length);
        strings_[offset + length] = 0;
        stringsUsed_ += std::uint64_t{length} + 1;
        return static_cast<std::uint32_t>(offset);
    }

    std::uint32_t AddData(const void* blob, std::uint32_t size)
    {
        if (blob == nullptr)
            return 0;
        const std::uint64_t offset = dataUsed_;
        CopyBytes(data_ + offset, blob, size);
        const std::uint64_t padding = BlobPadding(size, alignment_);
        if (padding != 0)
            std::memset(data_ + offset + size, 0, padding);
        dataUsed_ += size + padding;
        return static_cast<std::uint32_t>(offset);
    }

    // A string or data cell: its pool offset, and a blob's size after it.
    void WritePoolCell(std::uint8_t* at, std::uint32_t type, const PoolRef& ref)
    {
        if (type == kUtfString) {
            PutBig(at, AddString(ref.data, ref.size));
        } else {
            PutBig(at, AddData(ref.data, ref.size));
            PutBig(at + 4, ref.size);
        }
    }

    void WriteHeader(std::string_view encoding)
    {
        std::memcpy(base_, "@UTF", 4);
        PutBig(base_ + 4, static_cast<std::uint32_t>(tableEnd_ - 8));
        base_[8] = 0;
        base_[9] = encoding == "utf-8" ? 1 : 0;
        PutBig(base_ + 10, static_cast<std::uint16_t>(rowAreaStart_ - 8));
        PutBig(base_ + 12, static_cast<std::uint32_t>(stringPoolStart_ - 8));
        PutBig(base_ + 16, static_cast<std::uint32_t>(dataPoolStart_ - 8));
        PutBig(base_ + 20, AddString(table_.name_.c_str(), CTextLength(table_.name_)));
        PutBig(base_ + 24, static_cast<std::uint16_t>(constant_.size()));
        PutBig(base_ + 26, static_cast<std::uint16_t>(rowWidth_));
        PutBig(base_ + 28, table_.rowCount_);
    }

    void WriteDescriptors()
    {
        std::uint8_t* at = base_ + 32;
        for (std::size_t c = 0; c < constant_.size(); ++c) {
            const UtfColumnDef& def = table_.columns_[c];
            std::uint8_t flags = static_cast<std::uint8_t>(def.type & 0x0F);
            flags |= def.name.empty() ? 0 : 0x10;
            flags |= constant_[c] ? 0x20 : 0x40;
            *at++ = flags;
            if (!def.name.empty()) {
                PutBig(at, AddString(def.name.c_str(), CTextLength(def.name)));
                at += 4;
            }
            if (!constant_[c])
                continue;
            if (IsPoolType(def.type)) {
                WritePoolCell(at, def.type, table_.cells_[c].refs.front());
            } else {
                const std::uint32_t width = StoredWidth(def.type);
                if (width != 0)
                    std::memcpy(at, table_.CellBytes(0, static_cast<std::uint32_t>(c)), width);
            }
            at += UtfTypeSize(def.type);
        }
    }

    // The number cells come with the stored rows, copied whole (or, with
    // constants, the runs of columns between them), and so do the string and
    // data cells of a pool whose kept layout holds: its bytes are then copied
    // by their runs. The other pools' columns are written a column at a time
    // with their type known. The pools keep row order (within a row, column
    // order): with one column to a pool its cells are handed their offsets in
    // turn, and runs of texts or blobs that lie one after the other in memory
    // are copied at once; with more, each row's share of the pool is worked
    // out first.
    void WriteRows()
    {
        const PoolLayout& stringLayout = table_.stringLayout_;
        const PoolLayout& dataLayout = table_.dataLayout_;
        const bool stringsPlaced =
            stringLayoutHolds_ && (stringLayout.lastCell == 0 || stringLayout.base == stringsUsed_);
        const bool dataPlaced = dataLayoutHolds_ && (dataLayout.lastCell == 0 || dataLayout.base == dataUsed_);
        std::vector<std::uint32_t> stringColumns;
        std::vector<std::uint32_t> dataColumns;
        for (std::uint32_t c = 0; c < constant_.size(); ++c) {
            const std::uint32_t type = table_.columns_[c].type;
            if (!constant_[c] && IsPoolType(type) && !(type == kUtfString ? stringsPlaced : dataPlaced))
                (type == kUtfString ? stringColumns : dataColumns).push_back(c);
        }
        const auto stride = static_cast<std::uint32_t>(rowWidth_);
        std::uint8_t* const rows = base_ + rowAreaStart_;
        const std::uint8_t* const stored = table_.rows_.data();
        const std::uint32_t storedStride = table_.rowStride_;
        // The stored rows without their constant cells: the runs of columns
        // between constants (one run, the whole row, without constants).
        struct Run {
            std::uint32_t from, to, size;
        };
        std::vector<Run> runs;
        for (std::uint32_t c = 0; c < constant_.size(); ++c) {
            const std::uint32_t size = UtfTypeSize(table_.columns_[c].type);
            if (constant_[c] || size == 0)
                continue;
            if (!runs.empty() && runs.back().from + runs.back().size == table_.cellOffsets_[c])
                runs.back().size += size;
            else
                runs.push_back(Run{table_.cellOffsets_[c], rowOffsets_[c], size});
        }
        // A pool of one column is written with the rows, a block at a time,
        // while they are in cache.
        std::optional<PoolColumnWriter<true>> strings;
        std::optional<PoolColumnWriter<false>> data;
        if (stringColumns.size() == 1)
            strings.emplace(*this, stringColumns.front(), rows, stride);
        if (dataColumns.size() == 1)
            data.emplace(*this, dataColumns.front(), rows, stride);
        // Rows in blocks while a pool is written alongside them; otherwise at once.
        const std::uint32_t rowBlock = strings || data ? 1024 : std::max<std::uint32_t>(table_.rowCount_, 1);
        for (std::uint32_t first = 0; first < table_.rowCount_; first += rowBlock) {
            const std::uint32_t count = std::min(rowBlock, table_.rowCount_ - first);
            if (stride == storedStride) {
                std::memcpy(rows + std::size_t{first} * stride, stored + std::size_t{first} * stride,
                            std::size_t{count} * stride);
            } else {
                for (std::uint32_t row = first; row < first + count; ++row) {
                    const std::uint8_t* from = stored + std::size_t{row} * storedStride;
                    std::uint8_t* to = rows + std::size_t{row} * stride;
                    for (const Run& run : runs)
                        CopyBytes(to + run.to, from + run.from, run.size);
                }
            }
            if (strings)
                strings->Write(first + count);
            if (data)
                data->Write(first + count);
        }
        if (strings)
            strings->Finish();
        if (data)
            data->Finish();
        if (stringColumns.size() > 1)
            WritePool<true>(stringColumns, rows, stride);
        if (dataColumns.size() > 1)
            WritePool<false>(dataColumns, rows, stride);
        if (stringsPlaced)
            CopyPlacedPool<true>(stringLayout);
        if (dataPlaced)
            CopyPlacedPool<false>(dataLayout);
    }

    // The bytes of a pool whose cells already hold their offsets: its runs,
    // or, when they were not kept, its cells in pool order.
    template <bool Strings>
    void CopyPlacedPool(const PoolLayout& layout)
    {
        if (layout.lastCell == 0)
            return;
        std::uint8_t* const pool = Strings ? strings_ : data_;
        std::uint64_t& used = Strings ? stringsUsed_ : dataUsed_;
        if (layout.runsKept) {
            std::uint8_t* to = pool + used;
            auto copy = [&to](const PoolRun& run) {
                std::memcpy(to, run.from, run.bytes);
                std::memset(to + run.bytes, 0, run.zeros);
                to += run.bytes + run.zeros;
            };
            for (const PoolRun& run : layout.runs)
                copy(run);
            if (layout.run.from != nullptr)
                copy(layout.run);
        } else {
            std::vector<const PoolRef*> columns;
            for (std::uint32_t c = 0; c < constant_.size(); ++c) {
                if (table_.columns_[c].type == (Strings ? kUtfString : kUtfData))
                    columns.push_back(table_.cells_[c].refs.data());
            }
            std::uint64_t at = used;
            for (std::uint32_t row = 0; row < table_.rowCount_; ++row) {
                for (const PoolRef* refs : columns) {
                    WritePoolBytes<Strings>(refs[row], pool + at);
                    at += PoolBytes<Strings>(refs[row]);
                }
            }
        }
        used = layout.end;
    }

    // The one column of a pool: its cells are handed their offsets in turn,
    // and runs of texts or blobs that lie one after the other in memory (and
    // so will in the pool) are copied at once.
    template <bool Strings>
    class PoolColumnWriter {
    public:
        PoolColumnWriter(Writer& writer, std::uint32_t column, std::uint8_t* rows, std::uint32_t stride)
            : writer_(writer), refs_(writer.table_.cells_[column].refs.data()), cell_(rows + writer.rowOffsets_[column]),
              stride_(stride), pool_(Strings ? writer.strings_ : writer.data_),
              used_(Strings ? writer.stringsUsed_ : writer.dataUsed_), padded_(!Strings && writer.alignment_ > 1)
        {
        }
        // The cells up to `end`.
        void Write(std::uint32_t end)
        {
            // Kept in locals: the stores into the rows may alias members.
            std::uint8_t* cell = cell_;
            std::uint64_t used = used_;
            const std::uint8_t* runEnd = runEnd_;
            const PoolRef* const refs = refs_;
            const std::uint32_t stride = stride_;
            const bool padded = padded_;
            for (std::uint32_t row = row_; row < end; ++row, cell += stride) {
                const PoolRef& ref = refs[row];
                const auto* bytes = static_cast<const std::uint8_t*>(ref.data);
                if (bytes == nullptr) {
                    PutPoolCell<Strings>(cell, ref, 0);
                    continue;
                }
                if (bytes != runEnd || padded) {
                    runEnd_ = runEnd;
                    Finish();
                    runStart_ = bytes;
                    runOffset_ = used;
                }
                PutBig(cell, static_cast<std::uint32_t>(used));
                if constexpr (!Strings)
                    PutBig(cell + 4, ref.size);
                if (padded) {
                    writer_.WritePoolBytes<Strings>(ref, pool_ + used);
                    used += writer_.PoolBytes<Strings>(ref);
                } else {
                    used += std::uint64_t{ref.size} + (Strings ? 1 : 0);
                }
                runEnd = bytes + ref.size + (Strings ? 1 : 0);
            }
            row_ = end;
            cell_ = cell;
            used_ = used;
            runEnd_ = runEnd;
        }
        // Copies the run in hand.
        void Finish()
        {
            if (runStart_ != nullptr && !padded_) {
                // Texts are kept with their terminating zeros.
                std::memcpy(pool_ + runOffset_, runStart_, std::size_t(runEnd_ - runStart_));
            }
            runStart_ = nullptr;
            runEnd_ = nullptr;
        }

    private:
        Writer& writer_;
        const PoolRef* refs_;
        std::uint8_t* cell_;
        std::uint32_t stride_;
        std::uint8_t* pool_;
        std::uint64_t& used_;
        bool padded_;
        std::uint32_t row_ = 0;
        const std::uint8_t* runStart_ = nullptr;
        const std::uint8_t* runEnd_ = nullptr;
        std::uint64_t runOffset_ = 0;
    };

    // The pool bytes of a cell: a text with its terminating zero, a blob with
    // its padding.
    template <bool Strings>
    std::uint64_t PoolBytes(const PoolRef& ref) const
    {
        if (ref.data == nullptr)
            return 0;
        return Strings ? std::uint64_t{ref.size} + 1 : ref.size + BlobPadding(ref.size, alignment_);
    }

    template <bool Strings>
    void WritePool(const std::vector<std::uint32_t>& columns, std::uint8_t* rows, std::uint32_t stride)
    {
        if (columns.empty())
            return;
        std::uint8_t* const pool = Strings ? strings_ : data_;
        std::uint64_t& used = Strings ? stringsUsed_ : dataUsed_;
        const std::uint32_t count = table_.rowCount_;
        // Each row's place in the pool, then every column into its rows.
        std::vector<std::uint64_t> next(count);
        std::uint64_t at = used;
        for (std::uint32_t row = 0; row < count; ++row) {
            next[row] = at;
            for (std::uint32_t c : columns)
                at += PoolBytes<Strings>(table_.cells_[c].refs[row]);
        }
        for (std::uint32_t c : columns) {
            const PoolRef* refs = table_.cells_[c].refs.data();
            std::uint8_t* cell = rows + rowOffsets_[c];
            for (std::uint32_t row = 0; row < count; ++row, cell += stride) {
                std::uint64_t offset = next[row];
                WritePoolBytes<Strings>(refs[row], pool + offset);
                PutPoolCell<Strings>(cell, refs[row], offset);
                next[row] = offset + PoolBytes<Strings>(refs[row]);
            }
        }
        used = at;
    }

    template <bool Strings>
    void WritePoolBytes(const PoolRef& ref, std::uint8_t* to) const
    {
        if (ref.data == nullptr)
            return;
        CopyBytes(to, ref.data, ref.size);
        if (Strings) {
            to[ref.size] = 0;
        } else if (const std::uint64_t padding = BlobPadding(ref.size, alignment_); padding != 0) {
            std::memset(to + ref.size, 0, padding);
        }
    }

    // A cell's pool offset (0 for a null one), and a blob's size after it.
    template <bool Strings>
    static void PutPoolCell(std::uint8_t* at, const PoolRef& ref, std::uint64_t offset)
    {
        PutBig(at, ref.data != nullptr ? static_cast<std::uint32_t>(offset) : std::uint32_t{0});
        if constexpr (!Strings)
            PutBig(at + 4, ref.size);
    }

    const QivUtfDefScript& table_;
    const std::uint32_t alignment_;
    std::vector<bool> constant_;
    std::vector<std::uint32_t> rowOffsets_;
    std::uint64_t rowWidth_ = 0;
    std::uint64_t stringBytes_ = 0;
    std::uint64_t dataBytes_ = 0;
    std::uint64_t rowAreaStart_ = 0;
    std::uint64_t stringPoolStart_ = 0;
    std::uint64_t dataPoolStart_ = 0;
    std::uint64_t tableEnd_ = 0;
    std::uint64_t reported_ = 0;
    std::uint64_t total_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* strings_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::uint64_t stringsUsed_ = 0;
    std::uint64_t dataUsed_ = 0;
    bool stringLayoutHolds_ = false;
    bool dataLayoutHolds_ = false;
};

std::vector<std::uint8_t>& QivUtfDefScript::Serialize(std::vector<std::uint8_t>& out, std::uint32_t& reportedSize,
                                                      std::string_view encoding, bool exactSize) const
{
    // Folding is worked out from the cells at each call, so cells set after
    // an earlier serialization are never hidden behind an old constant.
    Writer writer(*this);
    writer.Fold();
    writer.CheckKeptLayouts();
    writer.Measure(exactSize);
    reportedSize = writer.Write(out, encoding);
    return out;
}

std::optional<UtfBlobPlace> FindSerializedBlob(const std::vector<std::uint8_t>& table, std::uint32_t row,
                                              std::uint32_t column)
{
    const std::uint8_t* const base = table.data();
    const std::uint64_t size = table.size();
    if (size < 32 || std::memcmp(base, "@UTF", 4) != 0)
        return std::nullopt;
    const std::uint64_t rowsStart = std::uint64_t{GetBig<std::uint16_t>(base + 10)} + 8;
    const std::uint64_t dataStart = std::uint64_t{GetBig<std::uint32_t>(base + 16)} + 8;
    const std::uint32_t columns = GetBig<std::uint16_t>(base + 24);
    const std::uint32_t rowWidth = GetBig<std::uint16_t>(base + 26);
    if (column >= columns || row >= GetBig<std::uint32_t>(base + 28))
        return std::nullopt;
    // The descriptors up to the column: where its cell lies, inline for a
    // constant, else at its place in the row.
    std::uint64_t at = 32;
    std::uint64_t rowOffset = 0;
    for (std::uint32_t c = 0;; ++c) {
        if (at >= size)
            return std::nullopt;
        const std::uint8_t flags = base[at++];
        const std::uint32_t type = flags & 0x0F;
        if (flags & 0x10)
            at += 4;
        const bool constant = (flags & 0x20) != 0;
        if (c == column) {
            if (type != kUtfData)
                return std::nullopt;
            const std::uint64_t cell = constant ? at : rowsStart + std::uint64_t{row} * rowWidth + rowOffset;
            if (cell + 8 > size)
                return std::nullopt;
            const UtfBlobPlace place{dataStart + GetBig<std::uint32_t>(base + cell), GetBig<std::uint32_t>(base + cell + 4)};
            if (place.offset + place.size > size)
                return std::nullopt;
            return place;
        }
        if (constant)
            at += UtfTypeSize(type);
        else if (flags & 0x40)
            rowOffset += UtfTypeSize(type);
    }
}

} // namespace Qivx::Zel2::TomToBinary
