#pragma once

#include "runtime/fs/QivFs.h"
#include "runtime/voice/QivKestoKwb.h"

#include <cstdint>

// A wave bank streamed from a KWB file: its table of contents is read from
// the file, and each content is streamed from its range in that file.

// Null on failure, with "E2010100701" (no path), "E20160113020:Illegal KWB
// file." (not a bank, or a table that reaches past the file) or an
// allocation failure. The table is held in a block of the runtime
// allocator, freed by destroy.
QivKestoKwbHn qivKestoKwb_CreateOnFile(QivFsBinderHn binder, const char* path);
// The bank file's path, or null for another kind of bank.
const char* qivKestoKwbFile_GetPath(QivKestoKwbHn bank);
