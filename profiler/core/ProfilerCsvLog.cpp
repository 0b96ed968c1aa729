#include "profiler/core/ProfilerCsvLog.h"

#include "platform/file/ReplacingFile.h"
#include "profiler/core/LogFolder.h"
#include "profiler/core/LogFormatters.h"
#include "profiler/core/LogPaths.h"
#include "profiler/core/LogVocabulary.h"
#include "profiler/core/ProfilerManager.h"
#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/CommandRecord.h"
#include "profiler/objects/ParameterTable.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Qivx::Zel2::Profiler {

namespace {

constexpr const char* kDefaultCsvName = "log.csv";
// Bytes gathered before they go to the file.
constexpr std::size_t kCsvChunk = 1 << 20;

bool Lists(const std::vector<std::uint8_t>& codes, std::uint8_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool SidePasses(const std::vector<std::uint8_t>& allow, const std::vector<std::uint8_t>& filter, std::uint8_t code)
{
    return !allow.empty() ? Lists(allow, code) : !Lists(filter, code);
}

// The readers of the file split at every comma and line break.
std::string Cell(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == ',' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

void AppendLine(std::string& out, const std::vector<std::string>& cells, std::size_t width)
{
    for (std::size_t i = 0; i < std::max(width, cells.size()); ++i) {
        if (i > 0)
            out += ',';
        if (i < cells.size())
            out += cells[i];
    }
    out += '\n';
}

template <typename T>
T Read(const std::vector<void*>& parameters, std::size_t index, T fallback)
{
    return index < parameters.size() && parameters[index] != nullptr ? *static_cast<const T*>(parameters[index])
                                                                       : fallback;
}

std::string ReadText(const std::vector<void*>& parameters, std::size_t index)
{
    return index < parameters.size() && parameters[index] != nullptr ? static_cast<const char*>(parameters[index])
                                                                       : "";
}

std::vector<std::uint8_t> ReadCodes(const std::vector<void*>& parameters, std::size_t countIndex)
{
    const std::uint64_t count = Read<std::uint64_t>(parameters, countIndex, 0);
    if (count == 0 || countIndex + 1 >= parameters.size() || parameters[countIndex + 1] == nullptr)
        return {};
    const auto* codes = static_cast<const std::uint8_t*>(parameters[countIndex + 1]);
    return {codes, codes + count};
}

} // namespace

bool CsvRowFilter::Passes(std::uint8_t itemType, std::uint8_t action) const
{
    return SidePasses(itemAllow, itemFilter, itemType) && SidePasses(actionAllow, actionFilter, action);
}

const std::vector<std::string>& ProfilerCsvLog::Columns()
{
    static const std::vector<std::string> columns = {"LogID", "Time", "Type", "Action", "Command", "Name", "Value",
                                                     "Thread ID"};
    return columns;
}

std::vector<std::vector<std::string>> ProfilerCsvLog::ConvertCsvTexts(const Objects::CommandBaseObject& object,
                                                                      const CsvRowFilter& filter,
                                                                      const LogRowContext& context,
                                                                      std::uint64_t startTime)
{
    std::vector<std::vector<std::string>> lines;
    const std::uint8_t* record = object.GetRecord();
    const std::uint32_t index = CommandIndexOf(object);
    const std::uint64_t time = object.GetTimeStamp();
    const std::string logId = object.GetLogId() == kNoValue ? std::string() : std::to_string(object.GetLogId());
    const std::string clock = FormatClockTime(startTime != kNoValue && time > startTime ? time - startTime : 0);
    const std::string command = record != nullptr && index < 545 ? Objects::CommandName(std::int32_t(index)) : "";
    const std::string thread =
        record != nullptr ? std::to_string(Objects::ReadBigEndian(record + Objects::kRecordThreadIdOffset, 8)) : "";
    for (LogRow& row : RecordRows(object, context)) {
        if (!filter.Passes(row.itemType, row.action))
            continue;
        lines.push_back({logId, clock, Cell(ItemTypeToText(row.itemType)), Cell(ActionTypeToText(row.action)), command,
                         Cell(std::move(row.name)), Cell(std::move(row.value)), thread});
    }
    return lines;
}

namespace {

// The first of "stem N.extension" from `number` on that names nothing in
// `base`; `number` is left at its number.
std::string FreeNumberedName(const std::string& base, const std::string& stem, const std::string& extension,
                             unsigned& number)
{
    std::error_code error;
    for (;; ++number) {
        std::string candidate = stem + " " + std::to_string(number) + extension;
        if (!std::filesystem::exists(base + candidate, error))
            return candidate;
    }
}

} // namespace

std::string ProfilerCsvLog::FreeFileName(const std::string& folder, const std::string& fileName)
{
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::error_code error;
    if (!std::filesystem::exists(base + fileName, error))
        return fileName;
    const std::filesystem::path name(fileName);
    unsigned number = 1;
    return FreeNumberedName(base, name.stem().string(), name.extension().string(), number);
}

std::optional<std::string> ExportLogToCsv(ProfilerManager& core, const CsvExportRequest& request)
{
    // The current log is read through the core, which it may be writing;
    // another folder is opened on its own.
    std::shared_ptr<LogFolder> current = core.GetCurrentLog();
    std::shared_ptr<LogFolder> log;
    bool damaged = false;
    if (request.logFolder.empty() || (current != nullptr && IsSameFolder(current->Path(), request.logFolder))) {
        log = current;
    } else {
        LogFolderState state;
        log = LogFolder::Open(request.logFolder, state);
        for (const std::string& line : state.messages)
            core.Report(line);
        damaged = log != nullptr && !state.messages.empty();
    }
    if (log == nullptr) {
        core.Report("CSV export: " + (request.logFolder.empty() ? std::string("there is no current log")
                                                                 : request.logFolder + " holds no log to read"));
        return std::nullopt;
    }
    const std::string outputFolder = request.outputFolder.empty() ? log->Path() : request.outputFolder;
    const std::string folder = outputFolder.back() == '/' ? outputFolder : outputFolder + "/";
    const std::string fileName = request.fileName.empty() ? kDefaultCsvName : request.fileName;
    std::string path = folder + ProfilerCsvLog::FreeFileName(folder, fileName);

    Platform::ReplacingFile file(path);
    // The name was free when looked at: a file that another export put
    // there since keeps its place, and this one takes the next free number.
    const std::filesystem::path name(fileName);
    file.TakeAFreeName([folder, stem = name.stem().string(), extension = name.extension().string(),
                        number = 0U](const std::string&) mutable {
        ++number;
        return folder + FreeNumberedName(folder, stem, extension, number);
    });
    if (!file.Open()) {
        core.Report("CSV export: cannot write " + path + ": " + file.GetError());
        return std::nullopt;
    }
    const std::vector<std::string>& columns = ProfilerCsvLog::Columns();
    std::string out;
    AppendLine(out, columns, columns.size());
    const CategoryTable categories = log->Categories();
    const LogRowContext context{log->Playbacks().get(), &categories};
    const std::uint64_t startTime = log->StartTime();
    bool written = true;
    const auto page = [&](std::size_t index, const CommandObjects& objects) {
        const std::int64_t number = std::int64_t(index) + 1;
        if ((request.firstPage >= 1 && number < request.firstPage) || (request.lastPage >= 1 && number > request.lastPage))
            return;
        for (const Objects::CommandBaseObjectPtr& object : objects)
            for (const std::vector<std::string>& cells :
                 ProfilerCsvLog::ConvertCsvTexts(*object, request.filter, context, startTime))
                AppendLine(out, cells, columns.size());
        if (out.size() >= kCsvChunk) {
            written = written && file.Write(out.data(), out.size());
            out.clear();
        }
    };
    bool read = true;
    if (log == current) {
        read = core.ForEachPage(page);
    } else {
        for (std::size_t i = 0; i < log->PageFile().Pages().size(); ++i) {
            CommandObjects objects;
            for (const LogPageFile::Record& record : log->PageRecords(i))
                objects.push_back(Objects::CommandFactory::Create(log->PageFile().At(record.offset), record.length));
            page(i, objects);
        }
    }
    written = written && file.Write(out.data(), out.size());
    if (!read) {
        file.Cancel();
        core.Report("CSV export: the log's pages stayed busy; " + path + " was not written");
        return std::nullopt;
    }
    if (!written || !file.Commit()) {
        core.Report("CSV export: cannot write " + file.Path() + ": " + file.GetError());
        return std::nullopt;
    }
    path = file.Path();
    // The lines above say what of the folder could not be read; the export
    // went on without it.
    if (damaged)
        core.Report("CSV export: what the lines above name was skipped; " + path +
                    " is complete with every record the log's pages hold");
    return path;
}

CsvExportRequest CsvRequestFromParameters(const std::vector<void*>& parameters)
{
    CsvExportRequest request;
    request.logFolder = ReadText(parameters, 0);
    request.fileName = ReadText(parameters, 1);
    request.outputFolder = ReadText(parameters, 2);
    request.firstPage = Read<std::int32_t>(parameters, 3, -1);
    request.lastPage = Read<std::int32_t>(parameters, 4, -1);
    request.filter.itemFilter = ReadCodes(parameters, 5);
    request.filter.actionFilter = ReadCodes(parameters, 7);
    request.filter.itemAllow = ReadCodes(parameters, 9);
    request.filter.actionAllow = ReadCodes(parameters, 11);
    return request;
}

} // namespace Qivx::Zel2::Profiler
