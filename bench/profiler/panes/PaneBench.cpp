#include "bench/profiler/panes/PaneBench.h"

#include "platform/process/ProcessRunner.h"
#include "profiler/objects/CommandRecord.h"
#include "profiler/window/ProfilerMessageBox.h"
#include "tests/profiler/RuntimeRecordMix.h"
#include "tests/profiler/core/LogTestSupport.h"

#include <QSettings>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace QivPaneBench {

using namespace Qivx::Zel2::Profiler;

namespace {

constexpr std::uint16_t kLogRecordKind = 31;
constexpr std::uint16_t kLogTextKind = 43;

} // namespace

std::vector<std::vector<std::uint8_t>> LogRecords(const std::vector<std::uint8_t>& bytes)
{
    // The log records and the texts of API calls; the monitor's other
    // packets stay with the connector.
    std::vector<std::vector<std::uint8_t>> records;
    for (std::vector<std::uint8_t>& record : QivProfilerTest::SplitRecords(bytes)) {
        if (record.size() < 32)
            continue;
        const auto kind = static_cast<std::uint16_t>(Objects::ReadBigEndian(&record[4], 2));
        if (kind == kLogRecordKind || (kind == kLogTextKind && Objects::RecordCode(record.data()) >= 2000))
            records.push_back(std::move(record));
    }
    return records;
}

std::string RecordLogFolder(const std::string& root, const std::string& name,
                            const std::vector<std::vector<std::uint8_t>>& records)
{
    return QivProfilerTest::RecordLog(root, name, records);
}

std::optional<std::vector<std::string>> RunSelf(const char* self, const std::vector<std::string>& arguments)
{
    Qivx::Platform::ProcessRequest request;
    request.Program = self;
    request.Arguments = arguments;
    request.TimeLimitMs = -1;
    request.OnStandardError = [](const std::string& text) { std::cerr << text; };
    const Qivx::Platform::ProcessResult result = Qivx::Platform::RunProcess(request);
    if (!result.Succeeded())
        return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream in(result.StandardOutput);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

Memory ReadMemory()
{
    Memory memory;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        std::uint64_t* field = line.rfind("VmRSS:", 0) == 0     ? &memory.resident
                               : line.rfind("RssAnon:", 0) == 0 ? &memory.anonymous
                               : line.rfind("RssFile:", 0) == 0 ? &memory.file
                               : line.rfind("VmHWM:", 0) == 0   ? &memory.peak
                                                                : nullptr;
        if (field != nullptr)
            *field = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    return memory;
}

OffscreenProfiler::OffscreenProfiler(const std::string& root) : root_(root)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
    std::string path = root_;
    instance_.Notify(8, {path.data()});
    instance_.SetLogCallback([](ReceivedEventType, Profiler::EventParameter) { return true; });
    SetMessageAsker([](const MessageBoxRequest&) { return QMessageBox::No; });
    window_ = View::ProfilerWindow::CreateProfilerWindow(&instance_, nullptr);
}

OffscreenProfiler::~OffscreenProfiler()
{
    delete window_;
    SetMessageAsker({});
    instance_.Notify(1, {});
}

void OffscreenProfiler::Open(const std::string& name) { window_->LoadLog(name.data(), name.size()); }

} // namespace QivPaneBench
