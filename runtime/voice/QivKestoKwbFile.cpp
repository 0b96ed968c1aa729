#include "runtime/voice/QivKestoKwbFile.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/voice/QivKestoCore.h"
#include "runtime/voice/QivKestoFileLoader.h"
#include "runtime/voice/QivKestoKwbToc.h"

#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr std::int32_t kTocProbeBytes = 16;

// How the bank's table is held: being read by the loader, or read.
enum LoadKind : std::int32_t { kNone = 0, kLoadingToc = 1, kTocLoaded = 2 };
// The reader's steps while the table is loaded.
enum ReaderStep : std::int32_t { kOpening, kProbing, kReadingToc, kFailed };

struct FileBank {
    QivKestoKwbObj base;
    std::mutex mutex; // the reader advances from whichever thread asks
    std::int32_t loadKind;
    std::int32_t step;
    QivKestoFileLoader* loader;
    std::uint8_t probe[kTocProbeBytes];
    std::uint8_t* toc; // the table of contents, read from the file
    std::int64_t tocSize;
    std::int64_t fileSize;
    char* path;
    QivFsBinderHn binder;
    // The file the bank was made from, held open: every read of the bank
    // (its table, each stream of its waves) goes to it, whatever replaces
    // its path later.
    QivFsFileHn file;
    bool allocated; // the bank's block came from the runtime allocator
    void* tocBlock; // a table read in the background has a block of its own
    // The table of contents the bank must have (a cue sheet's copy), and what
    // is reported when it has another.
    std::uint8_t* expected;
    std::int64_t expectedSize;
    // Without a copy: the ids of the waves it must hold, no more.
    std::uint16_t* expectedIds;
    std::int64_t expectedCount;
    char* mismatch;
    // Reported instead when the bank lists exactly the expected waves, but
    // out of the ascending order its lookups need.
    char* reordered;
};

FileBank* AsFile(QivKestoKwbHn bank) { return reinterpret_cast<FileBank*>(bank); }

std::int32_t IsInMemory(QivKestoKwbHn) { return 0; }
std::int32_t IsStreamed(QivKestoKwbHn) { return 1; }

void DropLoader(FileBank* own)
{
    if (own->loader != nullptr) {
        qivKestoFileLoader_Destroy(own->loader);
        own->loader = nullptr;
    }
}

void Destroy(QivKestoKwbHn bank)
{
    FileBank* own = AsFile(bank);
    if (own == nullptr)
        return;
    DropLoader(own);
    qivFsFile_Release(own->file);
    qivKesto_SafeFree(own->tocBlock);
    qivKesto_SafeFree(own->expected);
    qivKesto_SafeFree(own->expectedIds);
    qivKesto_SafeFree(own->mismatch);
    qivKesto_SafeFree(own->reordered);
    const bool allocated = own->allocated;
    own->~FileBank();
    if (allocated)
        qivKesto_Free(own);
}

void Fail(FileBank* own)
{
    DropLoader(own);
    own->step = kFailed;
    own->loadKind = kNone;
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20160113020:Illegal KWB file.");
}

// False (reported, naming the file) when a content of the table lies past
// the end of the file: a bank cut short, or an offset damaged. A player
// would stream part of such a wave and then fail, or nothing at all.
bool ContentsInFile(const std::uint8_t* toc, std::int64_t tocSize, std::int64_t fileSize, const char* path)
{
    std::int32_t id = -1;
    const std::int32_t index = qivKestoKwbToc_FindContentOutside(toc, tocSize, fileSize, &id);
    if (index < 0)
        return true;
    char message[512];
    qivStr_Format(message, sizeof message,
                  "E2027010102:The KWB file '%s' is damaged: its table of contents places its wave %d (the entry "
                  "at index %d) beyond the end of its %lld bytes.",
                  path, static_cast<int>(id), static_cast<int>(index), static_cast<long long>(fileSize));
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, message);
    return false;
}

// False (the bank failed, reported) when the table read differs from the
// one expected; the copy may run past the table, and only the table's
// bytes are compared, so no more of the file is read.
bool HoldsExpectedWaves(const FileBank* own, bool* reordered)
{
    *reordered = false;
    if (own->expectedIds == nullptr)
        return true;
    const std::uint32_t count = qivKestoKwbToc_GetCount(own->toc, own->tocSize);
    if (count != static_cast<std::uint32_t>(own->expectedCount))
        return false;
    bool found = true;
    for (std::int64_t i = 0; i < own->expectedCount && found; ++i)
        found = qivKestoKwbToc_FindIndex(own->toc, own->tocSize, own->expectedIds[i]) >= 0;
    if (found)
        return true;
    // The lookups halve an ascending list: a listed id they miss stands out
    // of that order.
    // The ids follow the 16-byte head, little-endian, each of the head's
    // id width.
    const std::int64_t idWidth = own->toc[6];
    if (idWidth < 1 || idWidth > 4 || 16 + std::int64_t{count} * idWidth > own->tocSize)
        return false;
    const auto idAt = [&](std::uint32_t k) {
        std::uint32_t id = 0;
        for (std::int64_t b = idWidth - 1; b >= 0; --b)
            id = id << 8 | own->toc[16 + std::int64_t{k} * idWidth + b];
        return id;
    };
    std::int64_t listed = 0;
    for (std::int64_t i = 0; i < own->expectedCount; ++i)
        for (std::uint32_t k = 0; k < count; ++k)
            if (idAt(k) == own->expectedIds[i]) {
                ++listed;
                break;
            }
    *reordered = listed == own->expectedCount;
    return false;
}

bool HasExpectedToc(FileBank* own)
{
    if ((own->expected == nullptr && own->expectedIds == nullptr) || own->toc == nullptr)
        return true;
    const std::int64_t compared = own->expectedSize < own->tocSize ? own->expectedSize : own->tocSize;
    bool reordered = false;
    if (own->expected != nullptr ? std::memcmp(own->toc, own->expected, static_cast<std::size_t>(compared)) == 0
                                 : HoldsExpectedWaves(own, &reordered))
        return true;
    DropLoader(own);
    own->step = kFailed;
    own->loadKind = kNone;
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, reordered && own->reordered != nullptr ? own->reordered : own->mismatch);
    return false;
}

// One step of the background read: open the file, read the 16 bytes that
// give the table's size, then the table. Each read is checked against the
// file's size before it starts.
void AdvanceReader(FileBank* own)
{
    if (own->loadKind != kLoadingToc)
        return;
    QivKestoFileLoader* loader = own->loader;
    qivKestoFileLoader_Execute(loader);
    if (loader->state == QIVKESTO_FILELOADER_STATE_ERROR) {
        Fail(own);
        return;
    }
    if (loader->state != QIVKESTO_FILELOADER_STATE_READY)
        return;
    switch (own->step) {
    case kOpening:
        own->fileSize = qivKestoFileLoader_GetFileSize(loader);
        if (own->fileSize < kTocProbeBytes) {
            Fail(own);
            return;
        }
        own->step = kProbing;
        qivKestoFileLoader_Load(loader, 0, kTocProbeBytes, own->probe, kTocProbeBytes, 2);
        break;
    case kProbing: {
        if (qivKestoFileLoader_GetLoadedSize(loader) != kTocProbeBytes ||
            qivKestoKwbToc_IsValid(own->probe, kTocProbeBytes) == 0) {
            Fail(own);
            return;
        }
        own->tocSize = qivKestoKwbToc_GetHeaderSize(own->probe, own->fileSize);
        if (own->tocSize < kTocProbeBytes || own->tocSize > own->fileSize) {
            Fail(own);
            return;
        }
        own->tocBlock = qivKesto_Allocate(std::uint64_t(own->tocSize));
        if (own->tocBlock == nullptr) {
            DropLoader(own);
            own->step = kFailed;
            own->loadKind = kNone;
            qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010100703", -3);
            return;
        }
        own->toc = static_cast<std::uint8_t*>(own->tocBlock);
        own->step = kReadingToc;
        qivKestoFileLoader_Load(loader, 0, own->tocSize, own->toc, own->tocSize, 2);
        break;
    }
    case kReadingToc:
        if (qivKestoFileLoader_GetLoadedSize(loader) != own->tocSize) {
            Fail(own);
            return;
        }
        DropLoader(own);
        if (!ContentsInFile(own->toc, own->tocSize, own->fileSize, own->path)) {
            own->step = kFailed;
            own->loadKind = kNone;
            return;
        }
        own->loadKind = kTocLoaded;
        HasExpectedToc(own);
        break;
    default:
        break;
    }
}

// 1 while the table is read, 2 once it is, 3 when it cannot be read.
std::int32_t Status(QivKestoKwbHn bank)
{
    FileBank* own = AsFile(bank);
    if (own == nullptr)
        return 3;
    std::lock_guard<std::mutex> lock(own->mutex);
    AdvanceReader(own);
    switch (own->loadKind) {
    case kLoadingToc: return 1;
    case kTocLoaded: return 2;
    default: return 3;
    }
}

// The table, or null with "E2010100706" while it is not read yet.
const std::uint8_t* Toc(QivKestoKwbHn bank)
{
    if (Status(bank) != 2) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010100706:Load Toc before calling function.");
        return nullptr;
    }
    return AsFile(bank)->toc;
}

std::int32_t NumContents(QivKestoKwbHn bank)
{
    const std::uint8_t* toc = Toc(bank);
    return toc != nullptr ? static_cast<std::int32_t>(qivKestoKwbToc_GetCount(toc, AsFile(bank)->fileSize) & 0xFFFF)
                          : 0;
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
    if (bank == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2011020801", -2);
        return 0;
    }
    const std::uint8_t* toc = Toc(bank);
    if (toc == nullptr)
        return 0;
    // The table checks every range against the file's size, so an entry of
    // a short or damaged bank is not found instead of streaming past the end.
    QivKestoKwbContent content{};
    if (qivKestoKwbToc_GetContentById(toc, AsFile(bank)->fileSize, id, &content) == 0) {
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
    if (bank == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2015051505", -2);
        return -1;
    }
    const std::uint8_t* toc = Toc(bank);
    if (toc == nullptr)
        return -1;
    const std::int32_t position = static_cast<std::uint16_t>(index);
    QivKestoKwbContent content{};
    if (position >= NumContents(bank) ||
        qivKestoKwbToc_GetContentByIndex(toc, AsFile(bank)->fileSize, position, &content) == 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2023022100:Specified index is out of range.");
        return -1;
    }
    return content.id;
}

std::int32_t HeaderValue(QivKestoKwbHn bank)
{
    const std::uint8_t* toc = bank != nullptr && Status(bank) == 2 ? AsFile(bank)->toc : nullptr;
    return toc != nullptr ? qivKestoKwbToc_GetHeaderValue(toc, AsFile(bank)->fileSize) : 0;
}

const QivKestoKwbOps kFileOps = {
    IsInMemory, IsStreamed, Destroy, Status, NumContents, BinderEntry, FileInformationById, ContentById, IdByIndex,
    nullptr,    HeaderValue,
};

bool ReadAt(QivFsFileHn file, std::int64_t offset, std::int64_t count, void* buffer)
{
    return qivFsFile_ReadAt(file, offset, buffer, count) == count;
}

std::int64_t WorkSizeFor(std::int64_t tocSize, const char* path)
{
    return std::int64_t(sizeof(FileBank)) + 8 + tocSize + std::int64_t(std::strlen(path)) + 1;
}

// The table's size from the file's first bytes; -1 when it is no bank.
std::int64_t ReadTocSize(QivFsFileHn file, std::int64_t fileSize)
{
    std::uint8_t probe[kTocProbeBytes] = {};
    if (fileSize < kTocProbeBytes || !ReadAt(file, 0, kTocProbeBytes, probe) ||
        qivKestoKwbToc_IsValid(probe, kTocProbeBytes) == 0)
        return -1;
    const std::int64_t tocSize = qivKestoKwbToc_GetHeaderSize(probe, fileSize);
    return tocSize < kTocProbeBytes || tocSize > fileSize ? -1 : tocSize;
}

// The bank takes over the file.
FileBank* NewBank(void* at, QivFsBinderHn binder, QivFsFileHn file, const char* path, char* pathAt)
{
    auto* bank = new (at) FileBank{};
    bank->base.operations = &kFileOps;
    bank->binder = binder;
    bank->file = file;
    bank->path = pathAt;
    std::memcpy(bank->path, path, std::strlen(path) + 1);
    return bank;
}

// With the runtime's memory the table is read in the background: the bank
// answers status 1 until it is read.
QivKestoKwbHn CreateReading(QivFsBinderHn binder, QivFsFileHn file, const char* path)
{
    const std::int32_t loaderSize = qivKestoFileLoader_CalculateWorkSize();
    if (loaderSize < 0) {
        qivFsFile_Release(file);
        return nullptr;
    }
    const std::size_t pathBytes = std::strlen(path) + 1;
    const std::size_t head = (sizeof(FileBank) + 15) & ~std::size_t{15};
    const std::size_t total = head + std::size_t(loaderSize) + 16 + pathBytes;
    void* block = qivKesto_Allocate(total);
    if (block == nullptr) {
        qivFsFile_Release(file);
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010100703", -3);
        return nullptr;
    }
    auto* bytes = static_cast<std::uint8_t*>(block);
    FileBank* bank = NewBank(block, binder, file, path, reinterpret_cast<char*>(bytes + total - pathBytes));
    bank->allocated = true;
    bank->loadKind = kLoadingToc;
    bank->step = kOpening;
    bank->loader = qivKestoFileLoader_Create(bytes + head, loaderSize + 16);
    if (bank->loader != nullptr) {
        qivKestoFileLoader_RegisterOpenFile(bank->loader, file);
        if (bank->loader->state != QIVKESTO_FILELOADER_STATE_ERROR && qivKestoFileLoader_Open(bank->loader) == 0 &&
            bank->loader->state != QIVKESTO_FILELOADER_STATE_ERROR)
            return &bank->base;
    }
    Destroy(&bank->base);
    qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010100702:Failed to open KWB file.");
    return nullptr;
}

} // namespace

QivKestoKwbHn qivKestoKwb_CreateOnFile(QivFsBinderHn binder, const char* path, void* work, std::int32_t workSize)
{
    if (path == nullptr || path[0] == '\0') {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010100701", -2);
        return nullptr;
    }
    // The bank is the file at the path now: it is opened once, here.
    QivFsFileHn file = qivFsFile_Open(binder, path);
    if (file == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2010100702:Failed to open KWB file.");
        return nullptr;
    }
    if (work == nullptr && workSize == 0)
        return CreateReading(binder, file, path);
    // A caller's work was sized by reading the table's size, so the table is
    // read here at once.
    const std::int64_t fileSize = qivFsFile_GetSize(file);
    const std::int64_t tocSize = ReadTocSize(file, fileSize);
    if (tocSize < 0) {
        qivFsFile_Release(file);
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20160113020:Illegal KWB file.");
        return nullptr;
    }
    if (work == nullptr || workSize < WorkSizeFor(tocSize, path)) {
        qivFsFile_Release(file);
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010100703", -3);
        return nullptr;
    }
    const auto aligned = (reinterpret_cast<std::uintptr_t>(work) + 7) & ~std::uintptr_t{7};
    auto* at = reinterpret_cast<std::uint8_t*>(aligned);
    FileBank* bank = NewBank(at, binder, file, path, reinterpret_cast<char*>(at + sizeof(FileBank) + tocSize));
    bank->toc = at + sizeof(FileBank);
    bank->tocSize = tocSize;
    bank->fileSize = fileSize;
    if (!ReadAt(file, 0, tocSize, bank->toc)) {
        Destroy(&bank->base);
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20160113020:Illegal KWB file.");
        return nullptr;
    }
    if (!ContentsInFile(bank->toc, tocSize, fileSize, path)) {
        Destroy(&bank->base);
        return nullptr;
    }
    bank->loadKind = kTocLoaded;
    return &bank->base;
}

std::int64_t qivKestoKwbFile_CalculateWorkSize(QivFsBinderHn binder, const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return -1;
    QivFsFileHn file = qivFsFile_Open(binder, path);
    if (file == nullptr)
        return -1;
    const std::int64_t tocSize = ReadTocSize(file, qivFsFile_GetSize(file));
    qivFsFile_Release(file);
    return tocSize < 0 ? -1 : WorkSizeFor(tocSize, path);
}

std::int64_t qivKestoKwbFile_ReadWaveHead(QivKestoKwbHn bank, std::int32_t id, void* head, std::int64_t size)
{
    if (bank == nullptr || bank->operations != &kFileOps || head == nullptr || size <= 0)
        return -1;
    // The table is read again from the bank's file: the bank's own copy may
    // still be on its way.
    QivFsFileHn file = AsFile(bank)->file;
    const std::int64_t fileSize = qivFsFile_GetSize(file);
    const std::int64_t tocSize = ReadTocSize(file, fileSize);
    std::int64_t read = -1;
    auto* toc = tocSize > 0 ? static_cast<std::uint8_t*>(qivKesto_Allocate(std::uint64_t(tocSize))) : nullptr;
    QivKestoKwbContent content{};
    if (toc != nullptr && ReadAt(file, 0, tocSize, toc)) {
        if (qivKestoKwbToc_FindIndex(toc, tocSize, id) < 0) {
            read = -2;
        } else if (qivKestoKwbToc_GetContentById(toc, fileSize, id, &content) != 0) {
            // The table's offsets are checked against the whole file, as the
            // bank's are.
            const std::int64_t count = content.size < size ? content.size : size;
            if (content.offset + count <= fileSize && ReadAt(file, content.offset, count, head))
                read = count;
        }
    }
    qivKesto_SafeFree(toc);
    return read;
}

std::int32_t qivKestoKwbFile_CheckContents(QivKestoKwbHn bank)
{
    if (bank == nullptr || bank->operations != &kFileOps)
        return 1;
    FileBank* own = AsFile(bank);
    const std::int64_t fileSize = qivFsFile_GetSize(own->file);
    const std::int64_t tocSize = ReadTocSize(own->file, fileSize);
    if (tocSize < 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20160113020:Illegal KWB file.");
        return 0;
    }
    auto* toc = static_cast<std::uint8_t*>(qivKesto_Allocate(std::uint64_t(tocSize)));
    if (toc == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010100703", -3);
        return 0;
    }
    std::int32_t result = 0;
    if (!ReadAt(own->file, 0, tocSize, toc))
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E20160113020:Illegal KWB file.");
    else
        result = ContentsInFile(toc, tocSize, fileSize, own->path) ? 1 : 0;
    qivKesto_Free(toc);
    return result;
}

const char* qivKestoKwbFile_GetPath(QivKestoKwbHn bank)
{
    return bank != nullptr && bank->operations == &kFileOps ? AsFile(bank)->path : nullptr;
}

QivFsFileHn qivKestoKwbFile_GetFile(QivKestoKwbHn bank)
{
    return bank != nullptr && bank->operations == &kFileOps ? AsFile(bank)->file : nullptr;
}

namespace {

// Keeps a copy of what the bank must hold (`bytes` of `source` into `*kept`)
// and the message for a bank that does not; checks a table already read.
// 0 when it does not hold it, or on no memory (reported).
template <class Value>
std::int32_t Expect(FileBank* own, Value** kept, std::int64_t* keptCount, std::int64_t count, const void* source,
                    std::size_t bytes, const char* message)
{
    std::lock_guard<std::mutex> lock(own->mutex);
    const std::size_t length = std::strlen(message != nullptr ? message : "") + 1;
    auto* copy = static_cast<Value*>(qivKesto_Allocate(std::uint64_t(bytes) + 1));
    auto* text = static_cast<char*>(qivKesto_Allocate(length));
    if (copy == nullptr || text == nullptr) {
        qivKesto_SafeFree(copy);
        qivKesto_SafeFree(text);
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2010100703", -3);
        return 0;
    }
    std::memcpy(copy, source, bytes);
    std::memcpy(text, message != nullptr ? message : "", length);
    qivKesto_SafeFree(*kept);
    qivKesto_SafeFree(own->mismatch);
    *kept = copy;
    *keptCount = count;
    own->mismatch = text;
    if (own->loadKind != kTocLoaded)
        return 1;
    return HasExpectedToc(own) ? 1 : 0;
}

} // namespace

std::int32_t qivKestoKwbFile_ExpectWaves(QivKestoKwbHn bank, const std::uint16_t* ids, std::int32_t count,
                                         const char* message, const char* reordered)
{
    if (bank == nullptr || bank->operations != &kFileOps || ids == nullptr || count < 0)
        return 1;
    FileBank* own = AsFile(bank);
    {
        std::lock_guard<std::mutex> lock(own->mutex);
        qivKesto_SafeFree(own->reordered);
        if (reordered != nullptr) {
            const std::size_t length = std::strlen(reordered) + 1;
            own->reordered = static_cast<char*>(qivKesto_Allocate(length));
            if (own->reordered != nullptr)
                std::memcpy(own->reordered, reordered, length);
        }
    }
    return Expect(own, &own->expectedIds, &own->expectedCount, count, ids, std::size_t(count) * sizeof(std::uint16_t),
                  message);
}

std::int32_t qivKestoKwbFile_ExpectToc(QivKestoKwbHn bank, const void* toc, std::int64_t size, const char* message)
{
    if (bank == nullptr || bank->operations != &kFileOps || toc == nullptr ||
        qivKestoKwbToc_IsValid(toc, size) == 0)
        return 1;
    FileBank* own = AsFile(bank);
    return Expect(own, &own->expected, &own->expectedSize, size, toc, static_cast<std::size_t>(size), message);
}
