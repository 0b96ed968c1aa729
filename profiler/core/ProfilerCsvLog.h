#pragma once

#include "profiler/core/LogRowTexts.h"
#include "profiler/objects/CommandBaseObject.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Qivx::Zel2::Profiler {

class ProfilerManager;

// Which rows an export keeps, by item type and by action. On each side a
// non-empty allow list keeps only the codes it lists; otherwise the filter
// list leaves out the codes it lists; empty lists keep everything.
struct CsvRowFilter {
    std::vector<std::uint8_t> itemFilter;
    std::vector<std::uint8_t> actionFilter;
    std::vector<std::uint8_t> itemAllow;
    std::vector<std::uint8_t> actionAllow;
    bool Passes(std::uint8_t itemType, std::uint8_t action) const;
};

// What an export reads and writes. Pages count from 1 and both bounds are
// included; a bound below 1 is open.
struct CsvExportRequest {
    // Empty: the current log.
    std::string logFolder;
    // Empty: "log.csv".
    std::string fileName;
    // Empty: the folder read.
    std::string outputFolder;
    std::int32_t firstPage = -1;
    std::int32_t lastPage = -1;
    CsvRowFilter filter;
};

class ProfilerCsvLog {
public:
    // The header row's cells.
    static const std::vector<std::string>& Columns();
    // The cells of each row of the record that passes the filter: log id,
    // time since `startTime`, item type, action, command, name, value,
    // thread id. Commas and line breaks become blanks, so every row keeps
    // the header's columns.
    static std::vector<std::vector<std::string>> ConvertCsvTexts(const Objects::CommandBaseObject& object,
                                                                 const CsvRowFilter& filter,
                                                                 const LogRowContext& context,
                                                                 std::uint64_t startTime);
    // The first free name for `fileName` in `folder`: the name itself, or
    // its stem, a blank, a number from 1 and its extension ("log 1.csv").
    static std::string FreeFileName(const std::string& folder, const std::string& fileName);
};

// Writes the CSV file of a log; the path written, or nothing when there is
// no log to read or the file cannot be written (the core's messages say why).
std::optional<std::string> ExportLogToCsv(ProfilerManager& core, const CsvExportRequest& request);

// The export request of Notify 5: up to 13 pointers (folder, file name,
// output folder, first and last page, then count and codes of the item
// filter, the action filter, the item allow list and the action allow list);
// missing or null elements keep the defaults.
CsvExportRequest CsvRequestFromParameters(const std::vector<void*>& parameters);

} // namespace Qivx::Zel2::Profiler
