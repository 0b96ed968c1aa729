#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Built cue sheets, configurations and stream banks damaged in place, one
// fault each, as a disk or a copy could leave them: for the readers' tests
// and as the seeds of their fuzz targets. Every other byte stays as it was.
namespace QivTest {

struct DamagedCopy {
    std::string what;
    std::vector<std::uint8_t> bytes;
    // What a refusal of the copy names: a table or a column, quoted as the
    // readers quote it.
    std::vector<std::string> named;
};

// Each table nested in a data cell of the binary's header row with the last
// byte of its "@UTF" magic changed, and each such cell pointed 4 bytes on
// (still inside the data pool); each names the header column of the table
// and the table's own name.
std::vector<DamagedCopy> DamagedNestedTables(const std::vector<std::uint8_t>& binary);

// Each 16-bit cell of the first row of each table nested in a cue sheet's
// header set to 0xFFFE, past any table's rows (an index, a first row or a
// count, or a value that names nothing), and the first entry of each list
// of rows in a data cell likewise; each names the table's header column and
// the column.
std::vector<DamagedCopy> IndexesPastTheirTables(const std::vector<std::uint8_t>& kcb);

// The description of the column of the header (`cell` empty) or of the
// table nested in the header column `cell` given the type, all else as it
// was; false when there is no such column.
bool RetypeColumn(std::vector<std::uint8_t>& binary, const std::string& cell, const std::string& column,
                  std::uint8_t type);

// A stream bank cut in the middle of each of its waves, with its first
// offset at its end, and with each other offset past it; each names nothing
// (the bank is named by its file).
std::vector<DamagedCopy> DamagedStreamBanks(const std::vector<std::uint8_t>& kwb);

} // namespace QivTest
