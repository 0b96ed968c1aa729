#pragma once

#include "runtime/fs/QivFs.h"
#include "runtime/voice/QivKestoKwb.h"

#include <cstdint>

// A wave bank streamed from a KWB file: its table of contents is read from
// the file, and each content is streamed from its range in that file.

// Null on failure, with "E2010100701" (no path), "E2010100702" (cannot be
// opened), "E20160113020:Illegal KWB file." (not a bank, or a table that
// reaches past the file) or "E2010100703" (no memory, or a work area below
// the work size). In a caller's work the table is read at once. With a
// null work and size 0 the bank lives in runtime memory (freed by destroy)
// and its table is read in the background: the status answers 1 while it
// is read (each query advances the read), 2 once it is, and 3 when the
// file is no bank; the contents are reached only from status 2
// ("E2010100706" before).
QivKestoKwbHn qivKestoKwb_CreateOnFile(QivFsBinderHn binder, const char* path, void* work = nullptr,
                                       std::int32_t workSize = 0);
// The work a bank of the file needs; -1 when it cannot be opened or is no
// bank.
std::int64_t qivKestoKwbFile_CalculateWorkSize(QivFsBinderHn binder, const char* path);
// The table of contents the bank file must begin with (a cue sheet's copy
// of its bank's header; a copy longer than the table is compared over the
// table only). A bank whose table differs fails with `message` (status 3)
// once its table is read: 0 when that is already so, or on no memory. A
// copy that is no table asks nothing.
std::int32_t qivKestoKwbFile_ExpectToc(QivKestoKwbHn bank, const void* toc, std::int64_t size, const char* message);
// The waves the bank file must hold when no copy of its table is known (a
// cue sheet's waveform table: the ids of the waves it streams from the
// bank): its table lists exactly `count` waves, each id among them. A bank
// that holds others fails with `message` once its table is read, as
// qivKestoKwbFile_ExpectToc's does; one that lists those waves out of
// ascending order (its lookups would miss them) fails with `reordered`,
// when given.
std::int32_t qivKestoKwbFile_ExpectWaves(QivKestoKwbHn bank, const std::uint16_t* ids, std::int32_t count,
                                         const char* message, const char* reordered = nullptr);
// The first `size` bytes of the wave `id` of the bank file (fewer when the
// wave is shorter), read at once; the count read, -1 when the file, its
// table or the wave cannot be read.
std::int64_t qivKestoKwbFile_ReadWaveHead(QivFsBinderHn binder, const char* path, std::int32_t id, void* head,
                                          std::int64_t size);
// The bank file's path and binder, or null for another kind of bank.
const char* qivKestoKwbFile_GetPath(QivKestoKwbHn bank);
QivFsBinderHn qivKestoKwbFile_GetBinder(QivKestoKwbHn bank);
