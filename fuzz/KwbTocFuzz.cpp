// KWB tables of contents of any bytes: every content by index and by id,
// the contents lying outside the bank, and the bank in memory over them.
// Its seeds are the memory banks the fixtures' cue sheets carry, each cut in
// every wave and with every offset past its end, as the readers' tests
// damage stream banks.
#include "fuzz/FuzzSupport.h"
#include "runtime/voice/QivKestoKwb.h"
#include "runtime/voice/QivKestoKwbToc.h"
#include "tests/runtime/DamagedTables.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The bank a cue sheet holds in memory: from its magic to its last offset.
std::vector<std::uint8_t> MemoryBankOf(const std::string& kcb)
{
    const std::size_t at = kcb.find("AFS2");
    if (at == std::string::npos)
        return {};
    const std::vector<std::uint8_t> rest(kcb.begin() + std::ptrdiff_t(at), kcb.end());
    QivKestoKwbContent last{};
    const std::uint32_t count = qivKestoKwbToc_GetCount(rest.data(), std::int64_t(rest.size()));
    if (count == 0 ||
        qivKestoKwbToc_GetContentByIndex(rest.data(), std::int64_t(rest.size()), std::int32_t(count - 1), &last) == 0)
        return {};
    return {rest.begin(), rest.begin() + std::ptrdiff_t(last.offset + last.size)};
}

void WriteSeeds(const std::string& folder)
{
    const std::string fixtures = QivFuzz::SourceFolder() + "/tests/fixtures/kcb/";
    for (const std::string& file : QivFuzz::ListFiles(fixtures)) {
        const std::vector<std::uint8_t> bank = MemoryBankOf(QivFuzz::ReadBytes(fixtures + file));
        if (bank.empty())
            continue;
        QivFuzz::WriteSeed(folder, std::string(bank.begin(), bank.end()));
        for (const QivTest::DamagedCopy& copy : QivTest::DamagedStreamBanks(bank))
            QivFuzz::WriteSeed(folder, std::string(copy.bytes.begin(), copy.bytes.end()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    if (const std::string folder = QivFuzz::SeedFolder(); !folder.empty()) {
        WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto length = static_cast<std::int64_t>(bytes.size());
    qivKestoKwbToc_GetHeaderSize(bytes.data(), length);
    qivKestoKwbToc_GetHeaderValue(bytes.data(), length);
    const std::uint32_t count = qivKestoKwbToc_GetCount(bytes.data(), length);
    const std::int32_t bounded = count < 4096 ? static_cast<std::int32_t>(count) : 4096;
    for (std::int32_t i = -1; i <= bounded; ++i) {
        QivKestoKwbContent content{};
        if (qivKestoKwbToc_GetContentByIndex(bytes.data(), length, i, &content)) {
            if (content.offset < 0 || content.size < 0 || content.offset + content.size > length)
                __builtin_trap();
            QivKestoKwbContent byId{};
            if (!qivKestoKwbToc_GetContentById(bytes.data(), length, content.id, &byId))
                qivKestoKwbToc_FindIndex(bytes.data(), length, content.id);
        }
    }
    // The first content outside the bank is one the table's reads refuse.
    std::int32_t id = -1;
    const std::int32_t outside = qivKestoKwbToc_FindContentOutside(bytes.data(), length, length, &id);
    if (outside >= 0 && qivKestoKwbToc_GetContentByIndex(bytes.data(), length, outside, nullptr) != 0)
        __builtin_trap();
    alignas(8) unsigned char area[QIV_KESTO_KWB_ON_MEMORY_MIN_AREA + 8];
    QivKestoKwbHn bank = qivKestoKwb_CreateOnMemory(bytes.data(), length, area, sizeof area);
    if (bank != nullptr) {
        const std::int32_t contents = qivKestoKwb_GetNumContents(bank);
        for (std::int32_t i = 0; i < contents && i < 4096; ++i) {
            const void* at = nullptr;
            std::int64_t bytesOf = 0;
            qivKestoKwb_GetContentById(bank, qivKestoKwb_GetIdByIndex(bank, i), &at, &bytesOf);
        }
        qivKestoKwb_Destroy(bank);
    }
    return 0;
}
