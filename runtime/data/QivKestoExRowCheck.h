#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/utf/QivUtf.h"

// The checks that the cells of a binary's tables naming rows of its other
// tables name rows those tables have, shared by the cue-sheet and the
// configuration readers: a reader that took such a cell as it stands would
// find no row and play nothing, without a word. Each check answers the
// first fault as a text naming the table, the row and the column, null when
// the check holds.
class QivKestoExRowCheck {
public:
    // `tables` and `names` (the header column holding each table) by table
    // number; the text is written into `text`.
    QivKestoExRowCheck(QivUtfHn const* tables, const char* const* names, std::int32_t count, char* text,
                       std::size_t room);

    std::int32_t Rows(std::int32_t table) const;
    QivUtfHn Table(std::int32_t table) const;
    // "row <r> of "<table>": "<column>" <what>".
    const char* Fault(std::int32_t table, std::int32_t row, const char* column, const char* what);

    // Each row's cell names a row of `target`, or none (0xFFFF).
    const char* Index(std::int32_t table, const char* column, std::int32_t target);
    // Each row's first row and count name rows of `target`; a count of 0
    // names none. The fault names both columns.
    const char* Range(std::int32_t table, const char* start, const char* count, std::int32_t target);
    // Each row's data cell is a list of 16-bit rows of `target` (the first
    // `count` of them when a count column is given, the cell whole
    // otherwise). `what` completes the fault.
    const char* List(std::int32_t table, const char* column, std::int32_t target, const char* what,
                     const char* count = nullptr);
    // A 16-bit row of `target`, or none (0xFFFF), at `value`: true when it
    // names a row the table has or none.
    bool Names(std::int32_t target, std::int64_t value) const;

private:
    QivUtfHn const* tables_;
    const char* const* names_;
    std::int32_t count_;
    char* text_;
    std::size_t room_;
};
