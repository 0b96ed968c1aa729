#pragma once

#include <cstdint>

#include "runtime/data/QivKestoExKcf.h"
#include "runtime/data/QivKestoExUtfRow.h"

// Opening a KCF reader: the header and its nested tables are opened in the
// reader's work and checked whole before the reader counts as open. Used by
// the KCF readers and the library's configuration record only.

using QivKestoExKcfRow = QivKestoExUtfRow;

// 1 when the bytes are a readable KCF; the reader is cleared otherwise. A
// writable reader lets the readers write values back into the bytes.
std::int32_t qivKestoExKcf_Open(QivKestoExKcfReader* reader, void* data, std::int64_t size, bool writable);
// The reader's table, null when it has none (or the reader is not open).
QivUtfHn qivKestoExKcf_ReaderTable(const QivKestoExKcfReader* reader, std::int32_t table);
// The row of a reader's table, when both exist.
bool qivKestoExKcf_ReaderRow(const QivKestoExKcfReader* reader, std::int32_t table, std::int32_t index,
                             QivKestoExKcfRow& row);

// A reader for one-off reads of bytes that are not registered (too large for
// a thread's stack, and needed before any allocator exists); one user at a
// time, cleared when taken.
QivKestoExKcfReader* qivKestoExKcf_TakeScratchReader();
void qivKestoExKcf_ReturnScratchReader();
