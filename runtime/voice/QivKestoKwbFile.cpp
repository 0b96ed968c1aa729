#include "runtime/voice/QivKestoKwbFile.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoKwbToc.h"

#include <cstring>
#include <new>

namespace {

constexpr std::int32_t kTocProbeBytes = 16;

struct FileBank {
    QivKestoKwbObj base;
    std::uint8_t* toc; // the table of contents, read from the file
    std::int64_t tocSize;
    std::int64_t fileSize;
    char* path;
    QivFsBinderHn binder;
    bool allocated; // the block came from the runtime allocator
};

FileBank* AsFile(QivKestoKwbHn bank) { return reinterpret_cast<FileBank*>(bank); }

std::int32_t IsInMemory(QivKestoKwbHn) { return 0; }
std::int32_t IsStreamed(QivKestoKwbHn) { return 1; }

void Destroy(QivKestoKwbHn bank)
{
    FileBank* own = AsFile(bank);
    if (own == nullptr)
        return;
    const bool allocated = own->allocated;
    own->~FileBank();
    if (allocated)
        qivKesto_Free(own);
}

std::int32_t Status(QivKestoKwbHn) { return 2; }

std::int32_t NumContents(QivKestoKwbHn bank)
{
    const FileBank* own = AsFile(bank);
    return own != nullptr ? static_cast<std::int32_t>(qivKestoKwbToc_GetCount(own->toc, own->fileSize) & 0xFFFF) : 0;
}

std::int32_t BinderEntry(QivKestoKwbHn, std::uint32_t* bindId)
{
    if (bindId != nullptr)
        *bindId = 0;
    return 0;
}

std::int32_t FileInformationById(QivKestoKwbHn bank, std::int32_t id, std::int64_t* offset, std::int64_t* size)
{
    if (offset != nullptr)
        *offset = -1;
    if (size != nullptr)
        *size = 0;
    const FileBank* own = AsFile(bank);
    if (own == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011020801", -2);
        return 0;
    }
    // The table checks every range against the file's size, so an entry of
    // a short or damaged bank is not found instead of streaming past the end.
    QivKestoKwbContent content{};
    if (qivKestoKwbToc_GetContentById(own->toc, own->fileSize, id, &content) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010012701:Specified ID is out of range.");
        return 0;
    }
    if (offset != nullptr)
        *offset = content.offset;
    if (size != nullptr)
        *size = content.size;
    return 1;
}

std::int32_t ContentById(QivKestoKwbHn, std::int32_t, const void**, std::int64_t*) { return 0; }

std::int32_t IdByIndex(QivKestoKwbHn bank, std::int32_t index)
{
    const FileBank* own = AsFile(bank);
    if (own == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015051505", -2);
        return -1;
    }
    const std::int32_t position = static_cast<std::uint16_t>(index);
    QivKestoKwbContent content{};
    if (position >= NumContents(bank) ||
        qivKestoKwbToc_GetContentByIndex(own->toc, own->fileSize, position, &content) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023022100:Specified index is out of range.");
        return -1;
    }
    return content.id;
}

std::int32_t HeaderValue(QivKestoKwbHn bank)
{
    const FileBank* own = AsFile(bank);
    return own != nullptr ? qivKestoKwbToc_GetHeaderValue(own->toc, own->fileSize) : 0;
}

const QivKestoKwbOps kFileOps = {
    IsInMemory, IsStreamed, Destroy, Status, NumContents, BinderEntry, FileInformationById, ContentById, IdByIndex,
    nullptr,    HeaderValue,
};

bool ReadAt(QivFsStdioHn file, std::int64_t offset, std::int64_t count, void* buffer)
{
    return qivFsStdio_SeekFile(file, offset, 0) == 0 && qivFsStdio_ReadFile(file, count, buffer, count) == count;
}

std::int64_t WorkSizeFor(std::int64_t tocSize, const char* path)
{
    return std::int64_t(sizeof(FileBank)) + 8 + tocSize + std::int64_t(std::strlen(path)) + 1;
}

} // namespace

QivKestoKwbHn qivKestoKwb_CreateOnFile(QivFsBinderHn binder, const char* path, void* work, std::int32_t workSize)
{
    if (path == nullptr || path[0] == '\0') {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010100701", -2);
        return nullptr;
    }
    QivFsStdioHn file = qivFsStdio_OpenFile(binder, path, "rb");
    if (file == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010100702:Failed to open KWB file.");
        return nullptr;
    }
    const std::int64_t fileSize = qivFsStdio_GetFileSize(file);
    std::uint8_t probe[kTocProbeBytes] = {};
    std::int64_t tocSize = -1;
    if (fileSize >= kTocProbeBytes && ReadAt(file, 0, kTocProbeBytes, probe) &&
        qivKestoKwbToc_IsValid(probe, kTocProbeBytes) != 0)
        tocSize = qivKestoKwbToc_GetHeaderSize(probe, fileSize);
    if (tocSize < kTocProbeBytes || tocSize > fileSize) {
        qivFsStdio_CloseFile(file);
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20160113020:Illegal KWB file.");
        return nullptr;
    }
    const std::size_t pathBytes = std::strlen(path) + 1;
    const std::int64_t total = WorkSizeFor(tocSize, path);
    void* block = work;
    if (work == nullptr && workSize == 0)
        block = qivKesto_Allocate(std::uint64_t(total));
    else if (work == nullptr || workSize < total)
        block = nullptr;
    if (block == nullptr) {
        qivFsStdio_CloseFile(file);
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010100703", -3);
        return nullptr;
    }
    const auto aligned = (reinterpret_cast<std::uintptr_t>(block) + 7) & ~std::uintptr_t{7};
    auto* bank = new (reinterpret_cast<void*>(aligned)) FileBank{};
    bank->allocated = block != work;
    bank->binder = binder;
    bank->base.operations = &kFileOps;
    bank->toc = reinterpret_cast<std::uint8_t*>(bank) + sizeof(FileBank);
    bank->tocSize = tocSize;
    bank->fileSize = fileSize;
    bank->path = reinterpret_cast<char*>(bank->toc + tocSize);
    std::memcpy(bank->path, path, pathBytes);
    const bool read = ReadAt(file, 0, tocSize, bank->toc);
    qivFsStdio_CloseFile(file);
    if (!read) {
        Destroy(&bank->base);
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20160113020:Illegal KWB file.");
        return nullptr;
    }
    return &bank->base;
}

std::int64_t qivKestoKwbFile_CalculateWorkSize(QivFsBinderHn binder, const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return -1;
    QivFsStdioHn file = qivFsStdio_OpenFile(binder, path, "rb");
    if (file == nullptr)
        return -1;
    const std::int64_t fileSize = qivFsStdio_GetFileSize(file);
    std::uint8_t probe[kTocProbeBytes] = {};
    std::int64_t tocSize = -1;
    if (fileSize >= kTocProbeBytes && ReadAt(file, 0, kTocProbeBytes, probe) &&
        qivKestoKwbToc_IsValid(probe, kTocProbeBytes) != 0)
        tocSize = qivKestoKwbToc_GetHeaderSize(probe, fileSize);
    qivFsStdio_CloseFile(file);
    return tocSize < kTocProbeBytes || tocSize > fileSize ? -1 : WorkSizeFor(tocSize, path);
}

const char* qivKestoKwbFile_GetPath(QivKestoKwbHn bank)
{
    return bank != nullptr && bank->operations == &kFileOps ? AsFile(bank)->path : nullptr;
}
