#include "profiler-console/ConsoleCsv.h"

#include "profiler/core/LogVocabulary.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <span>
#include <system_error>

namespace Qivx::Zel2::Profiler::Console {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A page bound: digits only, at least one, and within a signed 32-bit number.
bool ReadPage(const std::string& text, std::int32_t* page)
{
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return !text.empty() && std::from_chars(text.data(), text.data() + text.size(), *page).ec == std::errc();
}

bool ParseKeywords(const ArgumentList& arguments, int& index, std::span<const LogKeyword> table, const char* message,
                   std::vector<std::uint8_t>& codes)
{
    for (const std::string& piece : SplitText(ReadValue(arguments, index), ',')) {
        const LogKeyword* found = nullptr;
        for (const LogKeyword& keyword : table)
            if (piece == keyword.keyword) {
                found = &keyword;
                break;
            }
        if (found == nullptr) {
            Err() << message << piece << "\n" << std::flush;
            continue;
        }
        const std::span<const std::uint8_t> some = found->Codes();
        codes.insert(codes.end(), some.begin(), some.end());
    }
    return true;
}

} // namespace

std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool ParseOutputCsv(const ArgumentList& arguments, int& index)
{
    ConsoleOptions& options = Options();
    options.csvRequested = true;
    options.csvLogFolder = std::filesystem::path(ReadValue(arguments, index));
    std::error_code failure;
    const std::filesystem::file_status status = std::filesystem::symlink_status(options.csvLogFolder, failure);
    if (std::filesystem::exists(status))
        return true;
    // Absent (or not a name at all): the argument is the parse's again. Any
    // other failure keeps the folder, and the export reports what it finds.
    const int code = failure.value();
    if (!failure || code == ENOENT || code == ENOTDIR || code == ENAMETOOLONG || code == EINVAL ||
        options.csvLogFolder.empty()) {
        options.csvLogFolder.clear();
        --index;
    }
    return true;
}

bool ParseCsvPageRange(const ArgumentList& arguments, int& index)
{
    const std::string value = ReadValue(arguments, index);
    if (value.empty() || !IsDigit(value.front()))
        return true;
    const std::vector<std::string> pieces = SplitText(value, '-');
    if (pieces.size() != 2) {
        Err() << "Invalid page specification. It must always be in the format \"(minpage)-(maxpage)\".\n" << std::flush;
        return false;
    }
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (!ReadPage(pieces[0], &first) || !ReadPage(pieces[1], &last)) {
        Err() << "Invalid page specification.\n" << std::flush;
        return false;
    }
    Options().csvFirstPage = first;
    Options().csvLastPage = last;
    return true;
}

bool ParseCsvFileName(const ArgumentList& arguments, int& index)
{
    Options().csvFileName = std::filesystem::path(ReadValue(arguments, index));
    return true;
}

bool ParseCsvRoot(const ArgumentList& arguments, int& index)
{
    Options().csvRoot = std::filesystem::path(ReadValue(arguments, index));
    return true;
}

bool ParseItemFilter(const ArgumentList& arguments, int& index)
{
    return ParseKeywords(arguments, index, ItemKeywords(), "[Warning] Not found ItemType : ", Options().itemFilter);
}

bool ParseActionFilter(const ArgumentList& arguments, int& index)
{
    return ParseKeywords(arguments, index, ActionKeywords(), "[Warning] Not found ActionType : ",
                         Options().actionFilter);
}

bool ParseItemAllow(const ArgumentList& arguments, int& index)
{
    return ParseKeywords(arguments, index, ItemKeywords(), "[Warning] Not found ItemType : ", Options().itemAllow);
}

bool ParseActionAllow(const ArgumentList& arguments, int& index)
{
    return ParseKeywords(arguments, index, ActionKeywords(), "[Warning] Not found ActionType : ",
                         Options().actionAllow);
}

bool CheckFilterAllowExclusion()
{
    const ConsoleOptions& options = Options();
    if ((options.itemFilter.empty() || options.itemAllow.empty()) &&
        (options.actionFilter.empty() || options.actionAllow.empty()))
        return true;
    Err() << "\"filter\" and \"allow\" cannot be used at the same time.\n" << std::flush;
    return false;
}

bool RunCsvExport(Profiler* profiler)
{
    ConsoleOptions& options = Options();
    std::string folder = options.csvLogFolder.string();
    std::string root = options.csvRoot.string();
    std::string name = options.csvFileName.string();
    std::uint64_t itemFilters = options.itemFilter.size();
    std::uint64_t actionFilters = options.actionFilter.size();
    std::uint64_t itemAllows = options.itemAllow.size();
    std::uint64_t actionAllows = options.actionAllow.size();
    const auto first = [](std::vector<std::uint8_t>& codes) -> void* { return codes.empty() ? nullptr : codes.data(); };
    std::vector<void*> request = {folder.data(),
                                  name.data(),
                                  root.data(),
                                  &options.csvFirstPage,
                                  &options.csvLastPage,
                                  &itemFilters,
                                  first(options.itemFilter),
                                  &actionFilters,
                                  first(options.actionFilter),
                                  &itemAllows,
                                  first(options.itemAllow),
                                  &actionAllows,
                                  first(options.actionAllow)};
    Out() << "Write CSV File..." << std::flush;
    if (!profiler->Notify(5, std::move(request))) {
        Out() << "\n" << std::flush;
        return false;
    }
    Out() << " Done.\n" << std::flush;
    return true;
}

} // namespace Qivx::Zel2::Profiler::Console
