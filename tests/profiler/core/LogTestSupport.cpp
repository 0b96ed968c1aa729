#include "tests/profiler/core/LogTestSupport.h"

#include "platform/process/ProcessRunner.h"
#include "profiler/core/JsonFields.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace QivProfilerTest {

namespace {

using namespace Qivx::Zel2::Profiler;

// Parameter ids the session writes beyond the shared list.
constexpr std::uint16_t kId = 43, kParentPlaybackId = 110, kIndex = 115, kCategoryName = 156, kUserLog = 183,
                        kVoicePoolHn = 38, kFormat = 241, kMomentary = 189, kShortTerm = 190, kIntegrated = 191,
                        kStopReason = 219, kUnique = 456, kParentUnique = 458, kVoiceUnique = 459;

} // namespace

QuietReports::QuietReports()
{
    Objects::SetRecordReport([](const char*) {});
}

QuietReports::~QuietReports() { Objects::SetRecordReport(nullptr); }

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qiv-profiler-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<Record> SessionRecords()
{
    std::vector<Record> records;
    std::uint64_t time = 1000000;
    const auto add = [&](RecordBuilder builder) {
        const std::uint64_t logId = records.size();
        records.push_back(builder.TimeStamp(time).ThreadId(77).LogId(logId).Bytes());
        time += 1000;
    };
    const std::uint64_t player = 0x7F00AA00;
    const std::uint64_t source = 0x7F00BB00;
    add(RecordBuilder(2141).U64(275, 0x01000100));
    add(RecordBuilder(2150).Text(kCategoryName, "BGM").U16(kIndex, 0).U32(kId, 3));
    add(RecordBuilder(2080).Handle(kVoicePoolHn, 0x7F00CC00).U32(kFormat, 32));
    add(RecordBuilder(2081).Handle(Id::kPlayerHn, player));
    add(RecordBuilder(2048).Handle(Id::kPlayerHn, player));
    add(RecordBuilder(2086)
            .U32(Id::kPlaybackId, 7)
            .U32(kParentPlaybackId, 0xFFFFFFFFU)
            .Handle(Id::kPlayerHn, player)
            .Text(Id::kKcbName, "BGM")
            .Text(Id::kCueName, "TitleLoop")
            .U64(kUnique, 1007)
            .U64(kParentUnique, 0));
    add(RecordBuilder(2086)
            .U32(Id::kPlaybackId, 8)
            .U32(kParentPlaybackId, 7)
            .Handle(Id::kPlayerHn, player)
            .Text(Id::kKcbName, "BGM")
            .Text(Id::kCueName, "TitleLayer")
            .U64(kUnique, 1008)
            .U64(kParentUnique, 1007));
    add(RecordBuilder(2143).Handle(Id::kSourceHn, source).Vector(Id::kPosition, 1.0F, 2.0F, 3.0F));
    add(RecordBuilder(2131).U64(kVoiceUnique, 5001).U64(kUnique, 1007).Handle(Id::kSourceHn, source));
    add(RecordBuilder(2131).U64(kVoiceUnique, 5002).U64(kUnique, 1008).Handle(Id::kSourceHn, 0));
    add(RecordBuilder(2138)
            .Float(Id::kCpuLoad, 12.5F)
            .U32(Id::kNumUsedVoices, 2)
            .U32(Id::kAverageServerTime, 1500)
            .U32(Id::kAverageServerInterval, 16667)
            .U32(Id::kMaxServerTime, 2500)
            .U32(Id::kMaxServerInterval, 17000));
    add(RecordBuilder(2155).Float(kMomentary, -20.0F).Float(kShortTerm, -21.0F).Float(kIntegrated, -23.0F));
    add(RecordBuilder(2156).U32(Id::kNumUsedVoices, 1).Float(Id::kTotalBps, 1500000.0F));
    add(RecordBuilder(2060).Text(Id::kErrorString, "E2010030101:Invalid cue name, \"Nothing\"."));
    add(RecordBuilder(2060).Text(Id::kErrorString, "W2015051101:Invalid KWB location."));
    add(RecordBuilder(2149).Text(kUserLog, "checkpoint\nreached"));
    add(RecordBuilder(2126).U64(kVoiceUnique, 5002).U64(kUnique, 1008).U16(kStopReason, 0));
    add(RecordBuilder(2126).U64(kVoiceUnique, 5001).U64(kUnique, 1007).U16(kStopReason, 0));
    add(RecordBuilder(2059).U32(Id::kPlaybackId, 8).U64(kUnique, 1008));
    add(RecordBuilder(2059).U32(Id::kPlaybackId, 7).U64(kUnique, 1007));
    add(RecordBuilder(2026).Handle(Id::kPlayerHn, player));
    return records;
}

Record BulkRecord(std::uint64_t logId, std::uint64_t time, std::size_t bytes)
{
    // Header, the array's id and count, its items, the log id (10 bytes).
    const std::size_t items = (bytes - 32 - 4 - 10) / 4;
    return RecordBuilder(2290)
        .Array(Id::kKsrRackIdArray, std::vector<std::uint32_t>(items, 0xABCD))
        .TimeStamp(time)
        .ThreadId(5)
        .LogId(logId)
        .Bytes();
}

std::vector<std::uint64_t> Ids(std::uint64_t first, std::uint64_t last)
{
    std::vector<std::uint64_t> ids;
    for (std::uint64_t id = first; id <= last && id != kNoValue; ++id)
        ids.push_back(id);
    return ids;
}

std::vector<std::uint64_t> LogIdsOf(const std::vector<Objects::CommandBaseObjectPtr>& objects)
{
    std::vector<std::uint64_t> ids;
    for (const Objects::CommandBaseObjectPtr& object : objects)
        ids.push_back(object->GetLogId());
    return ids;
}

void Push(Profiler& profiler, const std::vector<Record>& records)
{
    std::vector<const QivTcpLogHeader*> headers;
    for (const Record& record : records)
        headers.push_back(reinterpret_cast<const QivTcpLogHeader*>(record.data()));
    profiler.PushRecords(headers.data(), headers.size());
}

std::string RecordLog(const std::string& root, const std::string& name, const std::vector<Record>& records)
{
    ProfilerImpl_v1_2 profiler;
    std::string rootText = root;
    std::string nameText = name;
    std::int32_t mode = -1;
    std::string folder;
    profiler.SetLogCallback([&](ReceivedEventType type, Profiler::EventParameter parameters) {
        if (type == LogStart)
            folder = static_cast<const char*>(parameters[1]);
        return true;
    });
    EXPECT_TRUE(profiler.Notify(8, {rootText.data()}));
    EXPECT_TRUE(profiler.Notify(0, {&mode, nameText.data()}));
    Push(profiler, records);
    EXPECT_TRUE(profiler.Notify(1, {}));
    return folder;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

CsvReading ReadCsv(const std::string& path)
{
    CsvReading reading;
    Qivx::Platform::ProcessRequest request;
    request.Program = "/usr/bin/python3";
    // The tests run in tests/profiler.
    request.Arguments = {std::filesystem::absolute("core/read_log_csv.py").string(), path};
    std::string errors;
    request.OnStandardError = [&](const std::string& text) { errors += text; };
    const Qivx::Platform::ProcessResult result = Qivx::Platform::RunProcess(request);
    rapidjson::Document document;
    std::string reason;
    if (!result.Succeeded() || !Json::ParseObject(result.StandardOutput, document, reason)) {
        reading.error = errors.empty() ? result.StandardOutput + reason : errors;
        return reading;
    }
    const auto texts = [&](const char* name) {
        std::vector<std::string> out;
        for (const auto& item : document[name].GetArray())
            out.emplace_back(item.GetString());
        return out;
    };
    reading.read = true;
    reading.columns = texts("columns");
    reading.pandasColumns = texts("pandasColumns");
    reading.rows = document["rows"].GetUint64();
    reading.pandasRows = document["pandasRows"].GetUint64();
    for (const auto& width : document["widths"].GetArray())
        reading.widths.push_back(width.GetUint64());
    for (const auto& type : document["types"].GetArray())
        reading.types[type[0].GetString()] = type[1].GetUint64();
    for (const auto& id : document["logIds"].GetArray())
        reading.logIds.push_back(id.GetUint64());
    return reading;
}

std::vector<EventLog::Event> EventLog::Events() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return events_;
}

std::vector<std::string> EventLog::Names() const
{
    std::vector<std::string> names;
    for (const Event& event : Events())
        if (event.name != "StackedLogObjects")
            names.push_back(event.name);
    return names;
}

std::size_t EventLog::StackedObjects() const
{
    std::size_t count = 0;
    for (const Event& event : Events())
        count += event.name == "StackedLogObjects" ? event.objects : 0;
    return count;
}

void EventLog::Add(std::string name, LogDirectoryInfo info, std::size_t objects, RequestEventType request)
{
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back({std::move(name), std::move(info), objects, request});
}

} // namespace QivProfilerTest
