// "@UTF" tables of any bytes: opened, every cell of every row read by type,
// tables nested in data cells opened in turn, and rows patched in place.
#include "fuzz/FuzzSupport.h"
#include "runtime/utf/QivUtf.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    return 0;
}

namespace {

constexpr int kMaxDepth = 4;
// Larger tables are refused quickly, keeping runs fast.
constexpr std::int32_t kMaxWork = 1 << 20;
constexpr std::int64_t kMaxCells = 1 << 16;

void ReadAll(std::uint8_t* bytes, std::int64_t size, int depth)
{
    const std::int32_t workSize = qivUtf_CalculateWorkSize(bytes, size);
    if (workSize < 0 || workSize > kMaxWork)
        return;
    std::vector<unsigned char> work(static_cast<std::size_t>(workSize));
    QivUtfHn table = qivUtf_OpenWritable(bytes, size, work.data(), workSize);
    if (table == nullptr)
        return;
    qivUtf_IsComplete(table);
    qivUtf_GetTableName(table);
    const std::int32_t columns = qivUtf_GetNumColumns(table);
    const std::int32_t rows = qivUtf_GetNumRows(table);
    for (std::int32_t c = 0; c < columns; ++c) {
        const char* name = qivUtf_GetColumnName(table, c);
        if (name != nullptr && qivUtf_FindColumn(table, name) > c)
            __builtin_trap();
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        qivUtf_GetFirstRowData(table, c, &offset, &length);
    }
    std::int64_t cells = 0;
    for (std::int32_t r = 0; r < rows + 1 && cells < kMaxCells; ++r) {
        for (std::int32_t c = -1; c <= columns && cells < kMaxCells; ++c, ++cells) {
            std::int64_t integer = 0;
            double real = 0;
            std::uint8_t guid[16];
            qivUtf_GetInteger(table, r, c, &integer);
            qivUtf_GetReal(table, r, c, &real);
            qivUtf_GetGuid(table, r, c, guid);
            if (const char* text = qivUtf_GetString(table, r, c))
                (void)std::strlen(text);
            std::uint32_t length = 0;
            const std::uint8_t* data = qivUtf_GetData(table, r, c, &length);
            if (data != nullptr && depth < kMaxDepth)
                ReadAll(bytes + (data - bytes), length, depth + 1);
            if (std::uint8_t* cell = qivUtf_GetWritableCell(table, r, c))
                cell[0] ^= 0;
        }
    }
    std::vector<std::int32_t> offsets(static_cast<std::size_t>(columns));
    std::uint8_t* rowsAt = nullptr;
    std::int32_t rowWidth = 0;
    if (qivUtf_GetRowLayout(table, &rowsAt, &rowWidth, offsets.data()) && rows > 0 && rowWidth > 0)
        rowsAt[static_cast<std::int64_t>(rows) * rowWidth - 1] ^= 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the input, so reading past it is a finding.
    std::vector<std::uint8_t> bytes(data, data + size);
    ReadAll(bytes.data(), static_cast<std::int64_t>(bytes.size()), 0);
    return 0;
}
