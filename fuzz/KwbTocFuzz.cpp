// KWB tables of contents of any bytes: every content by index and by id,
// and the bank in memory over them.
#include "fuzz/FuzzSupport.h"
#include "runtime/voice/QivKestoKwb.h"
#include "runtime/voice/QivKestoKwbToc.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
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
