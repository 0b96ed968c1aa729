#include "tests/profiler/window/ProfilerHubSupport.h"

#include "profiler/objects/CommandFactory.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"

#include <gtest/gtest.h>

namespace QivProfilerTest {

using namespace Qivx::Zel2::Profiler;

void NotedPane::TimeElapsed(std::uint64_t current, std::uint64_t)
{
    elapsedTimes.push_back(current);
    std::vector<std::uint64_t> ids;
    if (hub != nullptr)
        hub->ForEachNewLog([&](const auto& object) {
            ids.push_back(object->GetLogId());
            return true;
        });
    batches.push_back(ids);
}

Hub::Hub() : hub(&instance.GetCore())
{
    std::string path = root.path().toStdString();
    instance.Notify(8, {path.data()});
    pane.hub = &hub;
    hub.AddListener(&pane);
}

Hub::~Hub() { instance.Notify(1, {}); }

void Hub::StartLog()
{
    hub.LogStarted(nullptr, nullptr);
    ASSERT_TRUE(instance.Notify(0, {}));
}

void Hub::Push(const std::vector<std::uint8_t>& record)
{
    const auto* header = reinterpret_cast<const QivTcpLogHeader*>(record.data());
    instance.PushRecords(&header, 1);
    instance.GetCore().Flush();
    hub.AddPendingLog(Objects::CommandFactory::Create(record.data(), record.size()));
}

std::vector<std::uint8_t> Hub::StartRecord(std::uint64_t logId, std::uint64_t time)
{
    return RecordBuilder(2141).TimeStamp(time).LogId(logId).Bytes();
}

std::vector<std::uint8_t> Hub::ErrorRecord(std::uint64_t logId, std::uint64_t time, const std::string& text)
{
    return RecordBuilder(2060).TimeStamp(time).LogId(logId).Text(Id::kErrorString, text).Bytes();
}

std::vector<std::uint8_t> Hub::PlayerRecord(std::uint32_t index, std::uint64_t logId, std::uint64_t time,
                                            std::uint64_t player)
{
    return RecordBuilder(std::uint16_t(2000 + index))
        .TimeStamp(time)
        .LogId(logId)
        .Handle(Id::kPlayerHn, player)
        .Bytes();
}

} // namespace QivProfilerTest
