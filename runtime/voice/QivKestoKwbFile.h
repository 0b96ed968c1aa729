#pragma once

#include "runtime/fs/QivFs.h"
#include "runtime/voice/QivKestoKwb.h"

#include <cstdint>

// A wave bank streamed from a KWB file: its table of contents is read from
// the file, and each content is streamed from its range in that file.

// Null on failure, with "E2010100701" (no path), "E2010100702" (cannot be
// opened), "E20160113020:Illegal KWB file." (not a bank, or a table that
// reaches past the file) or "E2010100703" (no memory, or a work area below
// the work size). The table is held in the caller's work, or with a null
// work and size 0 in a block of the runtime allocator freed by destroy.
QivKestoKwbHn qivKestoKwb_CreateOnFile(QivFsBinderHn binder, const char* path, void* work = nullptr,
                                       std::int32_t workSize = 0);
// The work a bank of the file needs; -1 when it cannot be opened or is no
// bank.
std::int64_t qivKestoKwbFile_CalculateWorkSize(QivFsBinderHn binder, const char* path);
// The bank file's path, or null for another kind of bank.
const char* qivKestoKwbFile_GetPath(QivKestoKwbHn bank);
