#include "runtime/voice/QivKestoFileLoader.h"

#include "runtime/base/QivAlign.h"
#include "runtime/base/QivErr.h"

#include <cstring>

namespace {

constexpr std::int32_t kHeaderSize = 48;

int Status(QivKestoFileLoader* loader)
{
    int status = QIVFS_LOADER_STATUS_ERROR;
    qivFsLoader_GetStatus(loader->loader, &status);
    return status;
}

// Hands a finished load to the caller's callback, when there is one.
void Trampoline(void* user, QivFsLoaderHn fsLoader, std::int64_t value1, std::int64_t value2)
{
    auto* loader = static_cast<QivKestoFileLoader*>(user);
    if (loader->callback != nullptr)
        loader->callback(loader->callbackUser, fsLoader, value1, value2);
}

} // namespace

std::int32_t qivKestoFileLoader_CalculateWorkSize()
{
    std::int32_t size = 0;
    if (qivFsLoader_CalculateWorkSize(&size) != 0)
        return -1;
    return size + kHeaderSize;
}

QivKestoFileLoader* qivKestoFileLoader_Create(void* work, std::int32_t workSize)
{
    const std::int32_t needed = qivKestoFileLoader_CalculateWorkSize();
    if (needed < 0 || workSize < needed)
        return nullptr;
    auto* loader = static_cast<QivKestoFileLoader*>(qivAlign_Pointer(work, static_cast<std::size_t>(workSize), 8,
                                                                     sizeof(QivKestoFileLoader)));
    if (loader == nullptr)
        return nullptr;
    std::memset(static_cast<void*>(loader), 0, sizeof *loader);
    auto* rest = reinterpret_cast<std::uint8_t*>(loader) + kHeaderSize;
    const std::int64_t left = static_cast<std::uint8_t*>(work) + workSize - rest;
    if (left < 0 || qivFsLoader_Create(&loader->loader, rest, static_cast<std::int32_t>(left)) != 0 ||
        loader->loader == nullptr)
        return nullptr;
    if (qivFsLoader_SetPriority(loader->loader, 2) != 0)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W08121829F:Failed to set loader priority.");
    return loader;
}

void qivKestoFileLoader_Destroy(QivKestoFileLoader* loader)
{
    if (loader == nullptr || loader->loader == nullptr)
        return;
    qivFsLoader_Destroy(loader->loader);
    loader->loader = nullptr;
}

void qivKestoFileLoader_RegisterFile(QivKestoFileLoader* loader, QivFsBinderHn binder, const char* path)
{
    if (loader->state != QIVKESTO_FILELOADER_STATE_IDLE) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E09011612F:File is already opened or some error occurred.");
        loader->state = QIVKESTO_FILELOADER_STATE_ERROR;
        return;
    }
    if (qivFsLoader_RegisterFile(loader->loader, binder, path) != 0) {
        qivErr_NotifyCore(QIV_ERR_LEVEL_ERROR,
                          qivErr_FormatMessage("E09011609F:Failed to register file. (path:%s)",
                                               reinterpret_cast<std::intptr_t>(path != nullptr ? path : ""), 0),
                          0, 0, nullptr);
        loader->state = QIVKESTO_FILELOADER_STATE_ERROR;
    }
}

void qivKestoFileLoader_RegisterOpenFile(QivKestoFileLoader* loader, QivFsFileHn file)
{
    if (loader->state != QIVKESTO_FILELOADER_STATE_IDLE) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E09011612F:File is already opened or some error occurred.");
        loader->state = QIVKESTO_FILELOADER_STATE_ERROR;
        return;
    }
    if (qivFsLoader_RegisterOpenFile(loader->loader, file) != 0)
        loader->state = QIVKESTO_FILELOADER_STATE_ERROR;
}

void qivKestoFileLoader_RegisterFileById(QivKestoFileLoader* loader, QivFsBinderHn binder, std::int32_t id)
{
    if (loader->state != QIVKESTO_FILELOADER_STATE_IDLE) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E09031607F:File is already opened or some error occurred.");
    } else if (id < 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E09031608F:Specified id(%d) is invalid.", id);
    } else if (qivFsLoader_RegisterFileById(loader->loader, binder, id) != 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E09031609F:Failed to register file. (id:%d)", id);
    } else {
        return;
    }
    loader->state = QIVKESTO_FILELOADER_STATE_ERROR;
}

int qivKestoFileLoader_Open(QivKestoFileLoader* loader)
{
    if (loader->state != QIVKESTO_FILELOADER_STATE_IDLE) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E09011614F:File is already opened or some error occurred.");
        loader->state = QIVKESTO_FILELOADER_STATE_ERROR;
        return 1;
    }
    qivFsLoader_SetReadMode(loader->loader, 0);
    const int result = qivFsLoader_Load(loader->loader, 0, 0, nullptr, 0);
    loader->state = result == 0 ? QIVKESTO_FILELOADER_STATE_OPENING : QIVKESTO_FILELOADER_STATE_ERROR;
    return -result;
}

void qivKestoFileLoader_Load(QivKestoFileLoader* loader, std::int64_t offset, std::int64_t size, void* buffer,
                             std::int64_t bufferSize, int priority)
{
    qivFsLoader_SetPriority(loader->loader, priority);
    qivFsLoader_SetReadMode(loader->loader, 0);
    qivFsLoader_SetLoadEndCallback(loader->loader, Trampoline, loader);
    loader->state = QIVKESTO_FILELOADER_STATE_LOADING;
    if (qivFsLoader_Load(loader->loader, offset, size, buffer, bufferSize) != 0) {
        loader->errorPending = 1;
        qivKestoFileLoader_Stop(loader);
    }
}

void qivKestoFileLoader_SetLoadCallback(QivKestoFileLoader* loader, QivFsLoaderLoadEndCbFunc callback, void* user)
{
    loader->callback = callback;
    loader->callbackUser = user;
}

void qivKestoFileLoader_Stop(QivKestoFileLoader* loader)
{
    switch (loader->state) {
    case QIVKESTO_FILELOADER_STATE_OPENING:
    case QIVKESTO_FILELOADER_STATE_READY:
    case QIVKESTO_FILELOADER_STATE_LOADING:
        loader->state = QIVKESTO_FILELOADER_STATE_STOPPING;
        qivFsLoader_Stop(loader->loader);
        break;
    case QIVKESTO_FILELOADER_STATE_ERROR:
        qivFsLoader_Stop(loader->loader);
        loader->errorPending = 0;
        loader->state = QIVKESTO_FILELOADER_STATE_IDLE;
        break;
    default:
        break;
    }
}

std::int64_t qivKestoFileLoader_GetFileSize(QivKestoFileLoader* loader)
{
    if (loader->state != QIVKESTO_FILELOADER_STATE_READY) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E09012005F:Can not get file size now.");
        return -1;
    }
    std::int64_t size = -1;
    return qivFsLoader_GetFileSize(loader->loader, &size) == 0 ? size : -1;
}

std::int64_t qivKestoFileLoader_GetLoadedSize(QivKestoFileLoader* loader)
{
    std::int64_t loaded = -1;
    return qivFsLoader_GetLoadedSize(loader->loader, &loaded) == 0 ? loaded : -1;
}

void qivKestoFileLoader_Execute(QivKestoFileLoader* loader)
{
    int status = Status(loader);
    if (status == QIVFS_LOADER_STATUS_ERROR) {
        loader->errorPending = 1;
        if (loader->state == QIVKESTO_FILELOADER_STATE_READY || loader->state == QIVKESTO_FILELOADER_STATE_LOADING) {
            loader->state = QIVKESTO_FILELOADER_STATE_STOPPING;
            qivFsLoader_Stop(loader->loader);
            status = Status(loader);
        } else {
            loader->state = QIVKESTO_FILELOADER_STATE_ERROR;
            return;
        }
    }
    switch (loader->state) {
    case QIVKESTO_FILELOADER_STATE_OPENING:
        if (status == QIVFS_LOADER_STATUS_COMPLETE) {
            qivFsLoader_Stop(loader->loader);
            loader->state = QIVKESTO_FILELOADER_STATE_READY;
        }
        break;
    case QIVKESTO_FILELOADER_STATE_LOADING:
        if (status == QIVFS_LOADER_STATUS_COMPLETE && loader->callback == nullptr) {
            qivFsLoader_SetLoadEndCallback(loader->loader, nullptr, nullptr);
            loader->state = QIVKESTO_FILELOADER_STATE_READY;
        }
        break;
    case QIVKESTO_FILELOADER_STATE_STOPPING:
        if (status == QIVFS_LOADER_STATUS_IDLE && loader->callback == nullptr) {
            qivFsLoader_SetLoadEndCallback(loader->loader, nullptr, nullptr);
            qivFsLoader_SetReadMode(loader->loader, 1);
            // The empty load reopens the file and so ends the stop.
            qivFsLoader_Load(loader->loader, 0, 0, nullptr, 0);
            status = Status(loader);
        }
        if (status == QIVFS_LOADER_STATUS_COMPLETE || status == QIVFS_LOADER_STATUS_ERROR) {
            loader->state = loader->errorPending ? QIVKESTO_FILELOADER_STATE_ERROR : QIVKESTO_FILELOADER_STATE_IDLE;
            loader->errorPending = 0;
        }
        break;
    default:
        break;
    }
}
