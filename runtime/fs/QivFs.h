#pragma once

#include <cstddef>
#include <cstdint>

// The runtime's file layer: library start and stop, loaders that read byte
// ranges of a file on a thread of their own, plain standard-I/O handles and
// the lookup of plain files. A null binder means the plain file system.

struct QivFsConfig {
    std::uint32_t threadModel = 0;
    std::int32_t numBinders = 16;
    std::int32_t numLoaders = 16;
    std::int32_t numGroupLoaders = 2;
    std::int32_t numStdioHandles = 16;
    std::int32_t numInstallers = 2;
    std::int32_t numBinds = 16;
    std::int32_t numFiles = 32;
    std::int32_t maxPath = 256;
    std::int32_t version = -1;
    const char* versionString = "2.87.31";
    std::int32_t enableCrcCheck = 0;
};

struct QivFsBinderObj;
using QivFsBinderHn = QivFsBinderObj*;

int qivFs_CalculateWorkSizeForLibrary(const QivFsConfig* config, std::int32_t* workSize);
int qivFs_InitializeLibrary(const QivFsConfig* config, void* work, std::int32_t workSize);
void qivFs_FinalizeLibrary();
bool qivFs_IsInitialized();
int qivFs_ExecuteMain();
// What qivFs_ExecuteMain drives: the server manager installs its own step
// when it starts (the manager sits above the file layer). Nothing before.
using QivFsServerPumpFunc = void (*)();
void qivFs_SetServerPump(QivFsServerPumpFunc pump);

// Whether the sound output takes its frames at the pace of the server's
// frames (an offline device, a file, no device) rather than a sound card's
// clock; the output says so when its device is chosen. True until then.
void qivFs_SetOutputPacedByServer(bool paced);
bool qivFs_IsOutputPacedByServer();

inline constexpr int QIVFS_NUM_DEVICES = 8;
// Eight values per device; the sixth is the read alignment in bytes.
int qivFs_GetDeviceInfo(int device, std::int32_t info[8]);

struct QivFsFileEntry {
    std::int64_t offset;
    std::int64_t size;
};

int qivFsBinder_FindFileByPath(QivFsBinderHn binder, const char* path, QivFsFileEntry* entry, bool* found);
int qivFsBinder_FindFileById(QivFsBinderHn binder, std::int32_t id, QivFsFileEntry* entry, bool* found);

inline constexpr int QIVFS_BINDER_STATUS_STOP = 0;
inline constexpr int QIVFS_BINDER_STATUS_BINDING = 1;
inline constexpr int QIVFS_BINDER_STATUS_COMPLETE = 2;
inline constexpr int QIVFS_BINDER_STATUS_ERROR = 3;

// Binds belong to packed files; a plain file is read without one, so every
// bind id is unknown here: the status is an error and the calls give -2.
int qivFsBinder_GetStatus(std::int32_t bindId, int* status);
int qivFsBinder_Unbind(std::int32_t bindId);
// The plain file system (null) is not destroyed; other handles are refused.
int qivFsBinder_Destroy(QivFsBinderHn binder);

// A file opened once and read by offset: whoever holds it reads the file
// that was at its path when it was opened, though a build replaces the path
// meanwhile. Only a regular file opens; the size it had then bounds every
// read. Held by counting: the last release closes it.
struct QivFsFileObj;
using QivFsFileHn = QivFsFileObj*;

// Null when nothing readable is at the path (or the binder is not the
// plain file system's); its holder releases it.
QivFsFileHn qivFsFile_Open(QivFsBinderHn binder, const char* path);
void qivFsFile_AddRef(QivFsFileHn file);
void qivFsFile_Release(QivFsFileHn file);
std::int64_t qivFsFile_GetSize(QivFsFileHn file);
// Reads `size` bytes from `offset`: the count read, which is `size` unless
// the range reaches past the file's end (-1 on a failed read).
std::int64_t qivFsFile_ReadAt(QivFsFileHn file, std::int64_t offset, void* buffer, std::int64_t size);

// Loaders.
struct QivFsLoaderObj;
using QivFsLoaderHn = QivFsLoaderObj*;

// Tests: a function each loader's thread calls before it reads, so that a
// test can hold a read back as a slow disk would. None by default.
using QivFsLoadHookFunc = void (*)(QivFsLoaderHn loader);
void qivFs_SetLoadHookForTest(QivFsLoadHookFunc hook);
// Whether a thread waits for the loader's load to end (to use, stop or
// destroy it).
bool qivFsLoader_IsWaitedFor(QivFsLoaderHn loader);

inline constexpr int QIVFS_LOADER_STATUS_IDLE = 0;
inline constexpr int QIVFS_LOADER_STATUS_LOADING = 1;
inline constexpr int QIVFS_LOADER_STATUS_COMPLETE = 2;
inline constexpr int QIVFS_LOADER_STATUS_ERROR = 3;

// Called on the loader's thread when a load ends, with the status and the
// bytes loaded.
using QivFsLoaderLoadEndCbFunc = void (*)(void* user, QivFsLoaderHn loader, std::int64_t status, std::int64_t loaded);

int qivFsLoader_CalculateWorkSize(std::int32_t* workSize);
int qivFsLoader_Create(QivFsLoaderHn* loader, void* work, std::int32_t workSize);
// Waits while a load runs.
void qivFsLoader_Destroy(QivFsLoaderHn loader);
// The first load opens the file at the path, and every later load reads
// that file, held until the loader is given another file or destroyed.
int qivFsLoader_RegisterFile(QivFsLoaderHn loader, QivFsBinderHn binder, const char* path);
int qivFsLoader_RegisterFileById(QivFsLoaderHn loader, QivFsBinderHn binder, std::int32_t id);
// Loads read from an open file, which the loader holds until it is given
// another file or destroyed.
int qivFsLoader_RegisterOpenFile(QivFsLoaderHn loader, QivFsFileHn file);
void qivFsLoader_ResetFile(QivFsLoaderHn loader);
// Offset and size 0 start an empty load that only opens the file.
int qivFsLoader_Load(QivFsLoaderHn loader, std::int64_t offset, std::int64_t size, void* buffer, std::int64_t bufferSize);
int qivFsLoader_Stop(QivFsLoaderHn loader);
void qivFsLoader_SetReadMode(QivFsLoaderHn loader, std::uint8_t mode);
int qivFsLoader_SetPriority(QivFsLoaderHn loader, int priority);
int qivFsLoader_SetSetting(QivFsLoaderHn loader, int setting);
void qivFsLoader_SetLoadEndCallback(QivFsLoaderHn loader, QivFsLoaderLoadEndCbFunc callback, void* user);
int qivFsLoader_GetStatus(QivFsLoaderHn loader, int* status);
// Waits while a load is queued or running; returns at once when none is.
// Not from the loader's own end callback.
void qivFsLoader_WaitForLoad(QivFsLoaderHn loader);
int qivFsLoader_GetLoadedSize(QivFsLoaderHn loader, std::int64_t* loaded);
int qivFsLoader_GetFileSize(QivFsLoaderHn loader, std::int64_t* size);
// The path of the file the loader reads (its open file's, when it was given
// one), for messages; "" when none is registered.
const char* qivFsLoader_GetPath(QivFsLoaderHn loader);

// Standard-I/O handles.
struct QivFsStdioObj;
using QivFsStdioHn = QivFsStdioObj*;

QivFsStdioHn qivFsStdio_OpenFile(QivFsBinderHn binder, const char* path, const char* mode);
std::int64_t qivFsStdio_GetFileSize(QivFsStdioHn file);
int qivFsStdio_SeekFile(QivFsStdioHn file, std::int64_t offset, int origin);
std::int64_t qivFsStdio_ReadFile(QivFsStdioHn file, std::int64_t count, void* buffer, std::int64_t bufferSize);
void qivFsStdio_CloseFile(QivFsStdioHn file);
