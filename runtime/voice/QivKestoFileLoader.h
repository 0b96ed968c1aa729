#pragma once

#include "runtime/fs/QivFs.h"

#include <cstdint>

// The streamer's file reader: one file-system loader driven through a
// state machine that the server step advances.

inline constexpr int QIVKESTO_FILELOADER_STATE_IDLE = 0;
inline constexpr int QIVKESTO_FILELOADER_STATE_OPENING = 1;
inline constexpr int QIVKESTO_FILELOADER_STATE_READY = 2;
inline constexpr int QIVKESTO_FILELOADER_STATE_LOADING = 3;
inline constexpr int QIVKESTO_FILELOADER_STATE_STOPPING = 4;
inline constexpr int QIVKESTO_FILELOADER_STATE_ERROR = 5;

struct QivKestoFileLoader {
    std::int32_t state;
    std::int32_t errorPending;
    QivFsLoaderHn loader;
    QivFsLoaderLoadEndCbFunc callback;
    void* callbackUser;
};

// -1 when the loader's size cannot be computed.
std::int32_t qivKestoFileLoader_CalculateWorkSize();
// Null when the work is missing or too small for the file-system loader.
QivKestoFileLoader* qivKestoFileLoader_Create(void* work, std::int32_t workSize);
void qivKestoFileLoader_Destroy(QivKestoFileLoader* loader);
void qivKestoFileLoader_RegisterFile(QivKestoFileLoader* loader, QivFsBinderHn binder, const char* path);
void qivKestoFileLoader_RegisterFileById(QivKestoFileLoader* loader, QivFsBinderHn binder, std::int32_t id);
// Reads go to a file already open (held until the loader is destroyed).
void qivKestoFileLoader_RegisterOpenFile(QivKestoFileLoader* loader, QivFsFileHn file);
int qivKestoFileLoader_Open(QivKestoFileLoader* loader);
void qivKestoFileLoader_Load(QivKestoFileLoader* loader, std::int64_t offset, std::int64_t size, void* buffer,
                             std::int64_t bufferSize, int priority);
void qivKestoFileLoader_SetLoadCallback(QivKestoFileLoader* loader, QivFsLoaderLoadEndCbFunc callback, void* user);
void qivKestoFileLoader_Stop(QivKestoFileLoader* loader);
std::int64_t qivKestoFileLoader_GetFileSize(QivKestoFileLoader* loader);
std::int64_t qivKestoFileLoader_GetLoadedSize(QivKestoFileLoader* loader);
void qivKestoFileLoader_Execute(QivKestoFileLoader* loader);
