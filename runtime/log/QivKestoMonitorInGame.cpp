#include "runtime/log/QivKestoMonitorInGame.h"

#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"

#include <deque>
#include <map>
#include <mutex>

namespace {

// Answers wait here until the game takes them; a game that never looks
// keeps at most this many.
constexpr std::size_t kMaxReplies = 256;

std::mutex gReplyMutex;
std::deque<QivKestoExMonitorReply> gReplies;
std::map<std::int32_t, std::uint32_t> gRequestedItems;

const char* Text(const char* text) { return text != nullptr ? text : ""; }

} // namespace

bool qivKestoExMonitor_RequestKcf(const QivKestoExMonitorKcfRequest& request)
{
    if (!qivKestoMonitor_IsConnected())
        return false;
    const std::int16_t categories = static_cast<std::int16_t>(request.numCategories);
    const QivKestoLogParam params[] = {{QIVKESTO_PARAM_SIZE, &request.size},
                                       {QIVKESTO_PARAM_NUM_CATEGORIES, &categories},
                                       {QIVKESTO_PARAM_KCB_NAME, Text(request.name)},
                                       {QIVKESTO_PARAM_REQUEST_ID, &request.requestId},
                                       {QIVKESTO_PARAM_TARGET_ID, &request.targetId}};
    return qivKestoLog_WritePacket(QIVKESTO_PACKET_KCF_REQUEST, 0, qivKestoLog_GetTimeStamp(), 0, 0, 0, params, 5);
}

bool qivKestoExMonitor_RequestKcb(const QivKestoExMonitorKcbRequest& request)
{
    if (!qivKestoMonitor_IsConnected() || request.guid == nullptr)
        return false;
    const QivKestoLogParam params[] = {{QIVKESTO_PARAM_SIZE, &request.size},
                                       {QIVKESTO_PARAM_GUID, request.guid},
                                       {QIVKESTO_PARAM_KCB_NAME, Text(request.name)},
                                       {QIVKESTO_PARAM_REQUEST_ID, &request.requestId},
                                       {QIVKESTO_PARAM_TARGET_ID, &request.targetId},
                                       {QIVKESTO_PARAM_NUM_STREAM_KWB, &request.numStreamKwb}};
    return qivKestoLog_WritePacket(QIVKESTO_PACKET_KCB_REQUEST, 0, qivKestoLog_GetTimeStamp(), 0, 0, 0, params, 6);
}

bool qivKestoExMonitor_ReleaseKcb(std::uint32_t item, const std::uint8_t* guid)
{
    if (!qivKestoMonitor_IsConnected() || guid == nullptr)
        return false;
    const QivKestoLogParam params[] = {{QIVKESTO_PARAM_GUID, guid}};
    return qivKestoLog_WritePacket(QIVKESTO_PACKET_KCB_RELEASED, 0, qivKestoLog_GetTimeStamp(), 0,
                                   QIVKESTO_ITEM_BIT | item, 0, params, 1);
}

bool qivKestoExMonitor_TakeReply(QivKestoExMonitorReply* reply)
{
    std::lock_guard<std::mutex> lock(gReplyMutex);
    if (gReplies.empty() || reply == nullptr)
        return false;
    *reply = gReplies.front();
    gReplies.pop_front();
    return true;
}

void qivKestoMonitor_RecordReply(std::uint16_t kind, std::int32_t requestId, std::int32_t result)
{
    std::lock_guard<std::mutex> lock(gReplyMutex);
    QivKestoExMonitorReply reply;
    reply.kind = kind;
    reply.requestId = requestId;
    reply.result = result;
    if (kind == QIVKESTO_PACKET_KCB_REPLY) {
        const auto found = gRequestedItems.find(requestId);
        if (found != gRequestedItems.end()) {
            reply.item = found->second;
            gRequestedItems.erase(found);
        }
    }
    if (gReplies.size() >= kMaxReplies)
        gReplies.pop_front();
    gReplies.push_back(reply);
}

void qivKestoMonitor_RecordRequestedItem(std::int32_t requestId, std::uint32_t item)
{
    std::lock_guard<std::mutex> lock(gReplyMutex);
    if (gRequestedItems.size() >= kMaxReplies)
        gRequestedItems.erase(gRequestedItems.begin());
    gRequestedItems[requestId] = item;
}
