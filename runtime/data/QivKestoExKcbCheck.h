#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/utf/QivUtf.h"

// What is wrong with the cells of a loaded cue sheet's tables that name
// rows of its other tables (QIVKESTOEX_KCB_TABLE_* order in `tables`, null
// for a table the sheet lacks): an index, a first row and count, or a list
// of rows naming a row its table does not have. The readers would find no
// row there and play the cue silent, so the cue sheet is refused instead.
// Null when every cell names what its table has; the fault, naming the
// table, the row and the column, is written into `text` otherwise.
const char* qivKestoExKcb_CheckRows(QivUtfHn const* tables, std::uint32_t version, char* text, std::size_t room);
