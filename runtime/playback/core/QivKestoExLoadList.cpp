#include "runtime/playback/core/QivKestoExLoadList.h"

#include "runtime/base/QivErr.h"
#include "runtime/voice/QivKestoCore.h"

namespace {

struct LoadList {
    QivKestoExLoadEntry* head = nullptr;
    QivKestoExLoadEntry* tail = nullptr;
    std::int32_t count = 0;
};

LoadList list_;

void StopLoader(QivFsLoaderHn loader)
{
    if (loader == nullptr)
        return;
    qivFsLoader_SetReadMode(loader, 1);
    int status = QIVFS_LOADER_STATUS_IDLE;
    qivFsLoader_GetStatus(loader, &status);
    if (status == QIVFS_LOADER_STATUS_IDLE)
        return;
    if (status == QIVFS_LOADER_STATUS_LOADING)
        qivFsLoader_Stop(loader);
    qivFsLoader_ResetFile(loader);
}

void DestroyLoader(QivFsLoaderHn loader, void* buffer)
{
    if (loader != nullptr)
        qivFsLoader_Destroy(loader);
    qivKesto_SafeFree(buffer);
}

} // namespace

std::int32_t qivKestoExLoadList_Initialize()
{
    list_ = LoadList{};
    return 1;
}

void qivKestoExLoadList_Finalize()
{
    while (list_.head != nullptr)
        qivKestoExLoadList_Destroy(list_.head);
}

void qivKestoExLoadList_Destroy(QivKestoExLoadEntry* entry)
{
    if (entry == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2016111111", -2);
        return;
    }
    if (entry->previous != nullptr)
        entry->previous->next = entry->next;
    else if (list_.head == entry)
        list_.head = entry->next;
    if (entry->next != nullptr)
        entry->next->previous = entry->previous;
    else if (list_.tail == entry)
        list_.tail = entry->previous;
    --list_.count;
    if (entry->kcb != nullptr)
        qivKestoExKcb_Release(entry->kcb);
    StopLoader(entry->loader);
    if (entry->hasSecondLoader != 0)
        StopLoader(entry->secondLoader);
    else if (entry->kwb != nullptr)
        qivKestoKwb_Destroy(entry->kwb);
    DestroyLoader(entry->loader, entry->loaderBuffer);
    DestroyLoader(entry->secondLoader, entry->secondLoaderBuffer);
    qivKesto_SafeFree(entry->buffer);
    qivKesto_SafeFree(entry->secondBuffer);
    qivKesto_Free(entry);
}

std::int32_t qivKestoExLoadList_GetCount()
{
    return list_.count;
}
