#pragma once

#include "runtime/fs/QivFs.h"
#include "runtime/voice/QivKestoKwb.h"

#include <cstdint>

// A wave bank streamed from a KWB file: its table of contents is read from
// the file, and each content is streamed from its range in that file.

// The file at the path is opened once, here, and held: the bank reads only
// from it, so that a file put at the path later (a build's rename) changes
// nothing a player of the bank streams. Null on failure, with "E2010100701"
// (no path), "E2010100702" (cannot be opened), "E20160113020:Illegal KWB
// file." (not a bank, or a table that reaches past the file), "E2027010102"
// naming the file (a wave its table places past the file's end: a bank cut
// short) or "E2010100703" (no memory, or a work area below the work size).
// In a caller's work the table is read at once. With a null work and size 0
// the bank lives in runtime memory (freed by destroy) and its table is read
// in the background: the status answers 1 while it is read (each query
// advances the read), 2 once it is, and 3 when the file is no bank or cut
// short; the contents are reached only from status 2 ("E2010100706"
// before).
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
// The first `size` bytes of the wave `id` of the bank (fewer when the wave
// is shorter), read at once from the bank's file; the count read, -2 when
// its table does not list the wave, -1 when the table or the wave cannot be
// read.
std::int64_t qivKestoKwbFile_ReadWaveHead(QivKestoKwbHn bank, std::int32_t id, void* head, std::int64_t size);
// Reads the bank's table from its file at once and checks that every wave
// it lists lies inside the file: 0 (reported, naming the file, as the
// background read would) when one does not or the table cannot be read.
// An attach refuses such a bank before anything plays from it.
std::int32_t qivKestoKwbFile_CheckContents(QivKestoKwbHn bank);
// The bank file's path (for messages) and the file it holds open (for its
// reads), or null for another kind of bank.
const char* qivKestoKwbFile_GetPath(QivKestoKwbHn bank);
QivFsFileHn qivKestoKwbFile_GetFile(QivKestoKwbHn bank);
