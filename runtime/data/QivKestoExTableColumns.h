#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/utf/QivUtf.h"

// The columns of every table of the cue-sheet (KCB) and configuration (KCF)
// binaries the runtime reads, in the order they are written, each with the
// format versions that have it. The build writes its tables from these lists
// and the readers check a file against them, so the two cannot drift: a file
// of a version that always has a column, and lacks it, was damaged.
//
// Versions are the files' own packed form, two decimal digits per byte
// (1.42.1.0 is 0x01420100), which orders as the versions do.
struct QivKestoExColumn {
    const char* name;
    std::uint8_t type; // QIVUTF_TYPE_*
    // The first version that has the column; 0 for every version.
    std::uint32_t since = 0;
    // The first version that no longer has it; 0 for none.
    std::uint32_t before = 0;
    // Written into preview binaries only; a file may lack it.
    bool previewOnly = false;
    // What the readers take for the column's cells in a file without it.
    double absent = 0.0;
};

struct QivKestoExTableColumns {
    // The name the table is written with.
    const char* name;
    // The first version that has the table at all; 0 for every version.
    std::uint32_t since;
    const QivKestoExColumn* columns;
    std::size_t count;
};

// True when every file of `version` has the column (a preview-only column
// never counts).
bool qivKestoEx_VersionHasColumn(const QivKestoExColumn& column, std::uint32_t version);

// What is wrong with `table`'s columns for a file of `version`, written into
// `text` naming the table as `name`: a column the version always has is
// missing, or a column of the list has another type than the list gives it
// (its cells would read as nothing or as other values). Null when nothing is.
const char* qivKestoEx_CheckColumns(const QivKestoExTableColumns& columns, QivUtfHn table, std::uint32_t version,
                                    const char* name, char* text, std::size_t room);

// For the bytes of a table that does not open (its rows do not add up to
// their width), a listed column whose description has another type than the
// list gives it for a file of `version` (any version it lists, when null),
// written into `text` as qivKestoEx_CheckColumns writes it; null when no
// listed column is retyped.
const char* qivKestoEx_CheckUnopenedColumns(const QivKestoExTableColumns& columns, const void* bytes,
                                            std::int64_t size, const std::uint32_t* version, const char* name,
                                            char* text, std::size_t room);

// For the bytes of a table that does not open, the text of the first row's
// cell of the listed string column `name` (a cue sheet's or configuration's
// own name, for its refusal), its row laid out as the list has it; null when
// that cannot be told or the text is out of reach.
const char* qivKestoEx_ReadUnopenedText(const QivKestoExTableColumns& columns, const void* bytes, std::int64_t size,
                                        const char* name);

// The first string or data cell of `table` whose value lies outside its
// pool, as a text naming the table (as `name`), the row and the column; null
// when every cell is in reach.
const char* qivKestoEx_CheckCellsInReach(QivUtfHn table, const char* name, char* text, std::size_t room);

// The version a build writes for "the newest format".
inline constexpr std::uint32_t QIVKESTOEX_VERSION_UNSET = 0xFFFFFFFF;

// What is wrong with the header's format version, written into `text`: no
// "Version" cell of type U32, or a version newer than `newest` (the newest
// this runtime reads, whose columns it knows) other than the unset one. Null when nothing is; the
// version goes to `version`.
const char* qivKestoEx_CheckVersion(QivUtfHn header, std::uint32_t newest, std::uint32_t* version, char* text,
                                    std::size_t room);

// The name of a cell type ("U8" ... "GUID").
const char* qivKestoEx_TypeName(std::int32_t type);

// The header of a cue sheet and its nested tables (QIVKESTOEX_KCB_TABLE_*).
const QivKestoExTableColumns& qivKestoExKcb_HeaderColumns();
const QivKestoExTableColumns& qivKestoExKcb_TableColumns(std::int32_t table);
// The header column that holds the nested table; null for no table.
const char* qivKestoExKcb_TableCell(std::int32_t table);
// The table in the header's "StreamKwbAfs2Header" cell: per stream bank, the
// copy of the bank's header the cue sheet was built with.
const QivKestoExTableColumns& qivKestoExKcb_StreamKwbHeaderColumns();

// The header of a configuration and its nested tables (QIVKESTOEX_KCF_TABLE_*).
const QivKestoExTableColumns& qivKestoExKcf_HeaderColumns();
const QivKestoExTableColumns& qivKestoExKcf_TableColumns(std::int32_t table);
const char* qivKestoExKcf_TableCell(std::int32_t table);
