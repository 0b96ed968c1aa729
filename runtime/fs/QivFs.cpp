#include "runtime/fs/QivFs.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"

#include "platform/file/ReadingFile.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

namespace {

constexpr std::int32_t kLibraryHeaderSize = 256;
constexpr std::int32_t kStdioHandleSize = 64;
constexpr std::int32_t kReadAlignment = 32;
// Larger than any packed file the runtime loads.
constexpr std::uint64_t kMostFileBytes = std::uint64_t{1} << 40;
// Reads run in slices so that a stop is seen soon.
constexpr std::int64_t kReadSlice = 64 * 1024;

struct FsLibrary {
    std::mutex mutex;
    bool initialized = false;
    QivFsConfig config;
};

FsLibrary& Library()
{
    static FsLibrary library;
    return library;
}

const QivFsConfig& ConfigOrDefault(const QivFsConfig* config)
{
    static const QivFsConfig defaults;
    return config != nullptr ? *config : defaults;
}

bool ValidConfig(const QivFsConfig& config)
{
    return config.numLoaders >= 0 && config.numStdioHandles >= 0 && config.numBinders >= 0 && config.maxPath > 0 &&
           config.numFiles >= 0 && config.numBinds >= 0;
}

// Size of a file, -1 when it cannot be opened.
std::int64_t FileSize(std::FILE* file)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    return size < 0 ? -1 : std::int64_t{size};
}

} // namespace

int qivFs_CalculateWorkSizeForLibrary(const QivFsConfig* config, std::int32_t* workSize)
{
    const QivFsConfig& c = ConfigOrDefault(config);
    if (workSize == nullptr || !ValidConfig(c))
        return -2;
    const std::int64_t size = kLibraryHeaderSize + std::int64_t{c.numStdioHandles} * kStdioHandleSize +
                              std::int64_t{c.numFiles} * c.maxPath;
    if (size > 0x7FFFFFFF)
        return -2;
    *workSize = static_cast<std::int32_t>(size);
    return 0;
}

int qivFs_InitializeLibrary(const QivFsConfig* config, void* work, std::int32_t workSize)
{
    std::int32_t needed = 0;
    if (qivFs_CalculateWorkSizeForLibrary(config, &needed) != 0 || work == nullptr || workSize < needed)
        return -2;
    FsLibrary& library = Library();
    std::lock_guard<std::mutex> guard(library.mutex);
    if (library.initialized) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2008072813:The file system library is already initialized.");
        return -1;
    }
    library.config = ConfigOrDefault(config);
    library.initialized = true;
    return 0;
}

void qivFs_FinalizeLibrary()
{
    FsLibrary& library = Library();
    std::lock_guard<std::mutex> guard(library.mutex);
    library.initialized = false;
}

bool qivFs_IsInitialized()
{
    FsLibrary& library = Library();
    std::lock_guard<std::mutex> guard(library.mutex);
    return library.initialized;
}

namespace {
std::atomic<QivFsServerPumpFunc> gServerPump{nullptr};
} // namespace

void qivFs_SetServerPump(QivFsServerPumpFunc pump) { gServerPump = pump; }

namespace {
std::atomic<bool> gOutputPacedByServer{true};
} // namespace

void qivFs_SetOutputPacedByServer(bool paced) { gOutputPacedByServer = paced; }

namespace {
std::atomic<QivFsLoadHookFunc> gLoadHook{nullptr};
} // namespace

void qivFs_SetLoadHookForTest(QivFsLoadHookFunc hook) { gLoadHook = hook; }
bool qivFs_IsOutputPacedByServer() { return gOutputPacedByServer; }

int qivFs_ExecuteMain()
{
    if (const QivFsServerPumpFunc pump = gServerPump.load())
        pump();
    return 0;
}

int qivFs_GetDeviceInfo(int device, std::int32_t info[8])
{
    if (device < 0 || device >= QIVFS_NUM_DEVICES || info == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2008091870", -2);
        return -2;
    }
    std::memset(info, 0, sizeof(std::int32_t) * 8);
    info[5] = kReadAlignment;
    return 0;
}

int qivFsBinder_FindFileByPath(QivFsBinderHn binder, const char* path, QivFsFileEntry* entry, bool* found)
{
    if (path == nullptr || entry == nullptr || found == nullptr || binder != nullptr)
        return -2;
    *found = false;
    *entry = QivFsFileEntry{0, 0};
    // Only a regular file is found: a FIFO would block the open and a
    // device has no size to load.
    Qivx::Platform::ReadingFile file;
    if (!file.Open(path, kMostFileBytes))
        return 0;
    const auto size = static_cast<std::int64_t>(file.Size());
    *entry = QivFsFileEntry{0, size};
    *found = true;
    return 0;
}

int qivFsBinder_FindFileById(QivFsBinderHn binder, std::int32_t id, QivFsFileEntry* entry, bool* found)
{
    if (id < 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2014012701", -2);
        return -2;
    }
    if (entry == nullptr || found == nullptr || binder != nullptr)
        return -2;
    // Plain files have no ids; contents by id live in packed files.
    *found = false;
    *entry = QivFsFileEntry{0, 0};
    return 0;
}

int qivFsBinder_GetStatus(std::int32_t bindId, int* status)
{
    if (status == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2026121720", -2);
        return -2;
    }
    *status = QIVFS_BINDER_STATUS_ERROR;
    qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2026121721:Specified bind id (%d) is not bound.", bindId);
    return -2;
}

int qivFsBinder_Unbind(std::int32_t bindId)
{
    qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2026121721:Specified bind id (%d) is not bound.", bindId);
    return -2;
}

int qivFsBinder_Destroy(QivFsBinderHn binder)
{
    if (binder == nullptr)
        return 0;
    // No binder object is made here, so the handle cannot be one of ours.
    qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2026121722", -2);
    return -2;
}

struct QivFsFileObj {
    Qivx::Platform::ReadingFile file;
    std::string path;
    std::atomic<std::int32_t> holders{1};
};

QivFsFileHn qivFsFile_Open(QivFsBinderHn binder, const char* path)
{
    if (binder != nullptr || path == nullptr)
        return nullptr;
    auto* opened = new (std::nothrow) QivFsFileObj();
    if (opened == nullptr)
        return nullptr;
    if (!opened->file.Open(path, kMostFileBytes)) {
        delete opened;
        return nullptr;
    }
    opened->path = path;
    return opened;
}

void qivFsFile_AddRef(QivFsFileHn file)
{
    if (file != nullptr)
        file->holders.fetch_add(1, std::memory_order_relaxed);
}

void qivFsFile_Release(QivFsFileHn file)
{
    if (file != nullptr && file->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete file;
}

std::int64_t qivFsFile_GetSize(QivFsFileHn file)
{
    return file != nullptr ? static_cast<std::int64_t>(file->file.Size()) : -1;
}

std::int64_t qivFsFile_ReadAt(QivFsFileHn file, std::int64_t offset, void* buffer, std::int64_t size)
{
    const std::int64_t fileSize = qivFsFile_GetSize(file);
    if (fileSize < 0 || offset < 0 || size < 0 || buffer == nullptr)
        return -1;
    const std::int64_t count = offset >= fileSize ? 0 : std::min(size, fileSize - offset);
    if (count > 0 && !file->file.ReadAt(static_cast<std::uint64_t>(offset), static_cast<char*>(buffer),
                                        static_cast<std::size_t>(count)))
        return -1;
    return count;
}

struct QivFsLoaderObj {
    std::string path;
    // The open file loads read from, when one is registered.
    QivFsFileHn file = nullptr;
    bool registered = false;
    std::atomic<int> status{QIVFS_LOADER_STATUS_IDLE};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> stopping{false};
    std::atomic<std::int64_t> loaded{0};
    std::atomic<std::int64_t> fileSize{-1};
    std::atomic<int> waiters{0};
    std::uint8_t readMode = 0;
    int priority = 0;
    int setting = 0;
    QivFsLoaderLoadEndCbFunc callback = nullptr;
    void* callbackUser = nullptr;

    // One worker per loader; the end callback runs on it and may start the
    // next load or stop, so nothing here waits for the worker from itself.
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;
    bool busy = false;
    bool quit = false;
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::uint8_t* buffer = nullptr;
    std::thread worker;
};

namespace {

// A load from the loader's open file, in slices so that a stop is seen soon.
int RunOpenFileLoad(QivFsLoaderObj* loader, std::int64_t offset, std::int64_t size, std::uint8_t* buffer)
{
    const std::int64_t fileSize = qivFsFile_GetSize(loader->file);
    loader->fileSize = fileSize;
    if (fileSize < 0 || (size > 0 && (offset > fileSize || size > fileSize - offset)))
        return QIVFS_LOADER_STATUS_ERROR;
    std::int64_t done = 0;
    while (done < size) {
        if (loader->stopRequested)
            return QIVFS_LOADER_STATUS_IDLE;
        const std::int64_t slice = std::min(kReadSlice, size - done);
        if (qivFsFile_ReadAt(loader->file, offset + done, buffer + done, slice) != slice)
            return QIVFS_LOADER_STATUS_ERROR;
        done += slice;
        loader->loaded = done;
    }
    return loader->stopRequested ? QIVFS_LOADER_STATUS_IDLE : QIVFS_LOADER_STATUS_COMPLETE;
}

int RunLoad(QivFsLoaderObj* loader, std::int64_t offset, std::int64_t size, std::uint8_t* buffer)
{
    if (const QivFsLoadHookFunc hook = gLoadHook.load())
        hook(loader);
    // The first load of a path opens the file and keeps it: every later load
    // reads that file, never another one renamed over the path meanwhile.
    if (loader->file == nullptr && !loader->path.empty())
        loader->file = qivFsFile_Open(nullptr, loader->path.c_str());
    if (loader->file == nullptr)
        return loader->stopRequested ? QIVFS_LOADER_STATUS_IDLE : QIVFS_LOADER_STATUS_ERROR;
    return RunOpenFileLoad(loader, offset, size, buffer);
}

void WorkerLoop(QivFsLoaderObj* loader)
{
    std::unique_lock<std::mutex> lock(loader->mutex);
    for (;;) {
        loader->wake.wait(lock, [loader] { return loader->pending || loader->quit; });
        if (loader->quit)
            return;
        loader->pending = false;
        loader->busy = true;
        const std::int64_t offset = loader->offset;
        const std::int64_t size = loader->size;
        std::uint8_t* buffer = loader->buffer;
        lock.unlock();
        const int status = RunLoad(loader, offset, size, buffer);
        lock.lock();
        // The worker is done with the buffer before the status says so: a
        // reader that sees the load end may start the next one at once.
        loader->busy = false;
        loader->status = status;
        const QivFsLoaderLoadEndCbFunc callback = loader->callback;
        void* user = loader->callbackUser;
        loader->wake.notify_all();
        if (status != QIVFS_LOADER_STATUS_IDLE && callback != nullptr) {
            lock.unlock();
            callback(user, loader, status, loader->loaded);
            lock.lock();
        }
    }
}

bool OnWorker(const QivFsLoaderObj* loader) { return loader->worker.get_id() == std::this_thread::get_id(); }

// Cancels a queued load and, off the worker, waits for a running one.
void Halt(QivFsLoaderObj* loader)
{
    loader->stopRequested = true;
    std::unique_lock<std::mutex> lock(loader->mutex);
    loader->pending = false;
    if (!OnWorker(loader)) {
        ++loader->waiters;
        loader->wake.wait(lock, [loader] { return !loader->busy; });
        --loader->waiters;
    }
    loader->status = QIVFS_LOADER_STATUS_IDLE;
}

} // namespace

int qivFsLoader_CalculateWorkSize(std::int32_t* workSize)
{
    if (workSize == nullptr)
        return -2;
    *workSize = static_cast<std::int32_t>(sizeof(QivFsLoaderObj) + alignof(QivFsLoaderObj));
    return 0;
}

int qivFsLoader_Create(QivFsLoaderHn* loader, void* work, std::int32_t workSize)
{
    if (loader == nullptr || workSize < 0)
        return -2;
    *loader = nullptr;
    void* start = qivAlign_Pointer(work, static_cast<std::size_t>(workSize), alignof(QivFsLoaderObj),
                                   sizeof(QivFsLoaderObj));
    if (start == nullptr)
        return -3;
    auto* object = new (start) QivFsLoaderObj();
    try {
        object->worker = std::thread(WorkerLoop, object);
    } catch (const std::system_error&) {
        object->~QivFsLoaderObj();
        return -1;
    }
    *loader = object;
    return 0;
}

void qivFsLoader_Destroy(QivFsLoaderHn loader)
{
    if (loader == nullptr)
        return;
    {
        ++loader->waiters;
        std::unique_lock<std::mutex> lock(loader->mutex);
        loader->wake.wait(lock, [loader] { return !loader->busy; });
        loader->quit = true;
    }
    loader->wake.notify_all();
    loader->worker.join();
    qivFsFile_Release(loader->file);
    loader->~QivFsLoaderObj();
}

int qivFsLoader_RegisterFile(QivFsLoaderHn loader, QivFsBinderHn binder, const char* path)
{
    if (loader == nullptr || path == nullptr || binder != nullptr)
        return -2;
    if (loader->status == QIVFS_LOADER_STATUS_LOADING)
        return -4;
    qivFsFile_Release(loader->file);
    loader->file = nullptr;
    loader->path = path;
    loader->registered = true;
    loader->fileSize = -1;
    loader->loaded = 0;
    loader->status = QIVFS_LOADER_STATUS_IDLE;
    return 0;
}

int qivFsLoader_RegisterOpenFile(QivFsLoaderHn loader, QivFsFileHn file)
{
    if (loader == nullptr || file == nullptr)
        return -2;
    if (loader->status == QIVFS_LOADER_STATUS_LOADING)
        return -4;
    qivFsFile_AddRef(file);
    qivFsFile_Release(loader->file);
    loader->file = file;
    loader->path.clear();
    loader->registered = true;
    loader->fileSize = -1;
    loader->loaded = 0;
    loader->status = QIVFS_LOADER_STATUS_IDLE;
    return 0;
}

int qivFsLoader_RegisterFileById(QivFsLoaderHn loader, QivFsBinderHn binder, std::int32_t id)
{
    if (loader == nullptr)
        return -2;
    QivFsFileEntry entry;
    bool found = false;
    const int result = qivFsBinder_FindFileById(binder, id, &entry, &found);
    if (result != 0)
        return result;
    // Contents by id exist only in packed files, which plain files are not.
    return -1;
}

void qivFsLoader_ResetFile(QivFsLoaderHn loader)
{
    if (loader == nullptr)
        return;
    Halt(loader);
    loader->path.clear();
    qivFsFile_Release(loader->file);
    loader->file = nullptr;
    loader->registered = false;
    loader->fileSize = -1;
}

int qivFsLoader_Load(QivFsLoaderHn loader, std::int64_t offset, std::int64_t size, void* buffer,
                     std::int64_t bufferSize)
{
    if (loader == nullptr || !loader->registered || offset < 0 || size < 0)
        return -2;
    if (size > 0 && (buffer == nullptr || bufferSize < size))
        return -2;
    std::lock_guard<std::mutex> lock(loader->mutex);
    if (loader->pending || (loader->busy && !OnWorker(loader)))
        return -4;
    loader->stopRequested = false;
    loader->loaded = 0;
    loader->offset = offset;
    loader->size = size;
    loader->buffer = static_cast<std::uint8_t*>(buffer);
    loader->status = QIVFS_LOADER_STATUS_LOADING;
    loader->pending = true;
    loader->wake.notify_all();
    return 0;
}

void qivFsLoader_WaitForLoad(QivFsLoaderHn loader)
{
    if (loader == nullptr || OnWorker(loader))
        return;
    ++loader->waiters;
    std::unique_lock<std::mutex> lock(loader->mutex);
    loader->wake.wait(lock, [loader] { return !loader->pending && !loader->busy; });
    --loader->waiters;
}

bool qivFsLoader_IsWaitedFor(QivFsLoaderHn loader) { return loader != nullptr && loader->waiters.load() > 0; }

int qivFsLoader_Stop(QivFsLoaderHn loader)
{
    if (loader == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2008071729", -2);
        return -2;
    }
    if (loader->stopping.exchange(true)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2008071736", -4);
        return -4;
    }
    Halt(loader);
    loader->stopping = false;
    return 0;
}

void qivFsLoader_SetReadMode(QivFsLoaderHn loader, std::uint8_t mode)
{
    if (loader != nullptr)
        loader->readMode = mode;
}

int qivFsLoader_SetPriority(QivFsLoaderHn loader, int priority)
{
    if (loader == nullptr)
        return -2;
    loader->priority = priority;
    return 0;
}

int qivFsLoader_SetSetting(QivFsLoaderHn loader, int setting)
{
    if (loader == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2008073101", -2);
        return -2;
    }
    loader->setting = setting;
    return 0;
}

void qivFsLoader_SetLoadEndCallback(QivFsLoaderHn loader, QivFsLoaderLoadEndCbFunc callback, void* user)
{
    if (loader == nullptr || loader->status == QIVFS_LOADER_STATUS_LOADING)
        return;
    std::lock_guard<std::mutex> lock(loader->mutex);
    loader->callback = callback;
    loader->callbackUser = user;
}

int qivFsLoader_GetStatus(QivFsLoaderHn loader, int* status)
{
    if (status == nullptr)
        return -2;
    *status = loader == nullptr ? QIVFS_LOADER_STATUS_ERROR : loader->status.load();
    return loader == nullptr ? -2 : 0;
}

int qivFsLoader_GetLoadedSize(QivFsLoaderHn loader, std::int64_t* loaded)
{
    if (loader == nullptr || loaded == nullptr)
        return -2;
    *loaded = loader->loaded;
    return 0;
}

const char* qivFsLoader_GetPath(QivFsLoaderHn loader)
{
    if (loader == nullptr)
        return "";
    return loader->file != nullptr ? loader->file->path.c_str() : loader->path.c_str();
}

int qivFsLoader_GetFileSize(QivFsLoaderHn loader, std::int64_t* size)
{
    if (loader == nullptr || size == nullptr)
        return -2;
    *size = loader->fileSize;
    return *size < 0 ? -1 : 0;
}

struct QivFsStdioObj {
    std::FILE* file;
};

QivFsStdioHn qivFsStdio_OpenFile(QivFsBinderHn binder, const char* path, const char* mode)
{
    if (binder != nullptr || path == nullptr || mode == nullptr ||
        (std::strcmp(mode, "rb") != 0 && std::strcmp(mode, "wb") != 0))
        return nullptr;
    std::string error;
    // A file to read is a regular file, never a FIFO or a device.
    std::FILE* file = std::strcmp(mode, "rb") == 0
                          ? Qivx::Platform::OpenFileStreamForReading(path, kMostFileBytes, error)
                          : std::fopen(path, mode);
    if (file == nullptr)
        return nullptr;
    auto* handle = new (std::nothrow) QivFsStdioObj{file};
    if (handle == nullptr)
        std::fclose(file);
    return handle;
}

std::int64_t qivFsStdio_GetFileSize(QivFsStdioHn file)
{
    if (file == nullptr)
        return -1;
    const long position = std::ftell(file->file);
    const std::int64_t size = FileSize(file->file);
    std::fseek(file->file, position, SEEK_SET);
    return size;
}

int qivFsStdio_SeekFile(QivFsStdioHn file, std::int64_t offset, int origin)
{
    if (file == nullptr || origin < 0 || origin > 2)
        return -2;
    std::int64_t base = 0;
    if (origin == 1)
        base = std::ftell(file->file);
    else if (origin == 2)
        base = qivFsStdio_GetFileSize(file);
    const std::int64_t target = std::max<std::int64_t>(0, base + offset);
    std::fseek(file->file, static_cast<long>(target), SEEK_SET);
    return 0;
}

std::int64_t qivFsStdio_ReadFile(QivFsStdioHn file, std::int64_t count, void* buffer, std::int64_t bufferSize)
{
    if (file == nullptr || buffer == nullptr || count < 0 || bufferSize < 0)
        return -2;
    const std::int64_t n = std::min(count, bufferSize);
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(n), file->file);
    if (got < static_cast<std::size_t>(n) && std::ferror(file->file))
        return -1;
    return static_cast<std::int64_t>(got);
}

void qivFsStdio_CloseFile(QivFsStdioHn file)
{
    if (file == nullptr)
        return;
    std::fclose(file->file);
    delete file;
}
