#pragma once

#include <cstdint>

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/fs/QivFs.h"
#include "runtime/voice/QivKestoKwb.h"

// The library's list of cue-sheet load entries: each loads one cue sheet
// (and its wave bank) through one or two file loaders. The library clears
// the list when it starts and empties it when it stops.

struct QivKestoExLoadEntry {
    QivKestoExLoadEntry* next;
    QivKestoExLoadEntry* previous;
    std::int32_t hasSecondLoader;
    QivFsLoaderHn loader;
    void* loaderBuffer;
    QivFsLoaderHn secondLoader;
    void* secondLoaderBuffer;
    void* buffer;
    void* secondBuffer;
    QivKestoExKcbHn kcb;
    QivKestoKwbHn kwb;
};

// Empties the list; 1.
std::int32_t qivKestoExLoadList_Initialize();
// Destroys every entry, head first.
void qivKestoExLoadList_Finalize();
// Unlinks the entry and releases its cue sheet, loaders, wave bank and
// buffers (all from the runtime allocator), then the entry itself.
void qivKestoExLoadList_Destroy(QivKestoExLoadEntry* entry);
std::int32_t qivKestoExLoadList_GetCount();
