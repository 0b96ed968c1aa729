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
// A cell that holds a row of another table (0xFFFF for none), read from the
// format version given on.
struct QivKestoExIndexRule {
    std::int32_t table;
    const char* column;
    std::int32_t target;
    std::uint32_t since = 0;
};

// A run of rows of another table: first row and count.
struct QivKestoExRangeRule {
    std::int32_t table;
    const char* start;
    const char* count;
    std::int32_t target;
};

// A data cell of 16-bit rows of another table, as many as the count column
// says (the cell whole without one).
struct QivKestoExListRule {
    std::int32_t table;
    const char* column;
    std::int32_t target;
    const char* count = nullptr;
};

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

    // Each rule in turn (an index rule only from its version on), the first
    // fault.
    template <std::size_t N>
    const char* Each(const QivKestoExIndexRule (&rules)[N], std::uint32_t version)
    {
        for (const QivKestoExIndexRule& rule : rules)
            if (version >= rule.since)
                if (const char* fault = Index(rule.table, rule.column, rule.target))
                    return fault;
        return nullptr;
    }
    template <std::size_t N>
    const char* Each(const QivKestoExRangeRule (&rules)[N])
    {
        for (const QivKestoExRangeRule& rule : rules)
            if (const char* fault = Range(rule.table, rule.start, rule.count, rule.target))
                return fault;
        return nullptr;
    }
    template <std::size_t N>
    const char* Each(const QivKestoExListRule (&rules)[N], const char* what)
    {
        for (const QivKestoExListRule& rule : rules)
            if (const char* fault = List(rule.table, rule.column, rule.target, what, rule.count))
                return fault;
        return nullptr;
    }

private:
    QivUtfHn const* tables_;
    const char* const* names_;
    std::int32_t count_;
    char* text_;
    std::size_t room_;
};
