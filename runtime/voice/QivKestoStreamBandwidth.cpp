#include "runtime/voice/QivKestoStreamBandwidth.h"

#include "runtime/base/QivCs.h"
#include "runtime/base/QivErr.h"
#include "runtime/codec/QivKestoStreamDevice.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr std::int32_t kSliceSize = 184;
constexpr std::int32_t kNumGroups = QIVKESTO_STREAMDEVICE_NUM_GROUPS;
constexpr double kTwoPow31 = 2147483648.0;

struct Group {
    bool present;
    QivKestoStreamDeviceParameters device;
    QivCs* lock;
    QivKestoSorvStream* current;
    QivKestoSorvStream* first;
    std::int32_t count;
    double latency;
    double singleLatency;
    float totalRate;
    float targetTime;
};

// Read outside the server lock (a file source asks before joining a group).
std::atomic<std::int32_t> initCount{0};
Group groups[kNumGroups] = {};

static_assert(QIV_CS_WORK_SIZE <= kSliceSize);

Group* GroupAt(std::int32_t index)
{
    return initCount > 0 && index >= 0 && index < kNumGroups && groups[index].present ? &groups[index] : nullptr;
}

struct Locked {
    explicit Locked(Group* g) : group(g) { qivCs_Enter(group->lock); }
    ~Locked() { qivCs_Leave(group->lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Group* group;
};

double Limit(const QivKestoStreamDeviceParameters& d, std::int32_t n, double latency)
{
    const double b = d.deviceBitRate;
    return b * kTwoPow31 / ((double(d.readUnit) * 8.0 / b + latency) * double(n) * b + kTwoPow31);
}

// The buffering time for a total rate, or -1 with the report when the
// rate is at or above the limit.
double RequiredTime(const QivKestoStreamDeviceParameters& d, double total, std::int32_t n, double latency,
                    const char* format, int level)
{
    const double limit = Limit(d, n, latency);
    const double b = d.deviceBitRate;
    if (total >= limit || total >= b) {
        if (format != nullptr)
            qivErr_Notify1(level, format, std::int64_t(limit));
        return -1.0;
    }
    return double(n + 1) * latency * b / (b - total) + double(d.readUnit) * 8.0 / b + 0.001;
}

std::int32_t RequestSize(const QivKestoSorvStream* s, double target, double extra)
{
    const double bytes = double(s->ops->bitRate(s->instance)) * target / 8.0 + extra;
    const double clipped = std::min(bytes, 2147483647.0);
    return std::max({QIVKESTO_STREAM_MIN_REQUEST, std::int32_t(clipped), s->ops->minRequestSize(s->instance)});
}

bool Usable(const QivKestoSorvStream* s)
{
    return s->ops->isActive(s->instance) != 0 && s->ops->isPaused(s->instance) == 0;
}

void Step(Group* g)
{
    Locked guard(g);
    if (g->count == 0) {
        g->targetTime = 0.0f;
        return;
    }
    const double latency = g->count == 1 ? g->singleLatency : g->latency;
    double target = RequiredTime(g->device, g->totalRate, g->count, latency,
                                 "W2021120700:Too high streaming bit-rate. (Limit total BPS is %u)",
                                 QIV_ERR_LEVEL_WARNING);
    double round = 0.0;
    for (QivKestoSorvStream* s = g->first; s != nullptr; s = s->next)
        if (s->ops->isActive(s->instance) != 0)
            round += double(s->ops->minRequestSize(s->instance));
    round = round * 8.0 / g->device.deviceBitRate + double(g->count + 1) * latency;
    target = std::max(target, round);
    g->targetTime = float(target);
    const auto t = float(target);

    bool changed = false;
    const double refillExtra = std::trunc(double(g->device.seekLatency) * g->device.deviceBitRate) / 8.0;
    for (QivKestoSorvStream* s = g->first; s != nullptr; s = s->next) {
        if (!Usable(s))
            continue;
        const float rate = s->ops->bitRate(s->instance);
        const double buffered = rate > 0.0f ? double(s->ops->bufferedBytes(s->instance)) * 8.0 / rate : 1e30;
        if (t <= buffered) {
            s->targetTime = t;
            if (s->ops->hasExcess(s->instance) != 0)
                s->ops->setRequestSize(s->instance, 0);
        } else if (s->ops->isReading(s->instance) != 0) {
            changed = changed || s->targetTime != t;
            s->targetTime = t;
            s->ops->setRequestSize(s->instance, RequestSize(s, target, refillExtra));
            g->current = s;
        }
    }
    if (!changed)
        for (QivKestoSorvStream* s = g->first; s != nullptr; s = s->next) {
            if (!Usable(s))
                continue;
            if (s->ops->hasExcess(s->instance) != 0)
                s->ops->setRequestSize(s->instance, 0);
            else if (s->ops->isReading(s->instance) == 0) {
                s->ops->setRequestSize(s->instance, RequestSize(s, target, 0.0));
                s->targetTime = t;
                g->current = s;
                changed = true;
            }
        }
    if (!changed)
        for (QivKestoSorvStream* s = g->first; s != nullptr; s = s->next) {
            if (Usable(s) && s->ops->needsRequest(s->instance) != 0) {
                s->ops->setRequestSize(s->instance, RequestSize(s, target, 0.0));
                s->targetTime = t;
                g->current = s;
                changed = true;
            }
        }
    if (changed || g->current == nullptr)
        return;
    QivKestoSorvStream* s = g->current;
    if (s->ops->isPaused(s->instance) != 0)
        return;
    if (s->ops->isActive(s->instance) != 0) {
        const std::int32_t request = RequestSize(s, target, 0.0);
        s->ops->setRequestSize(s->instance, request);
        if (request >= s->ops->capacity(s->instance) - s->ops->bufferedBytes(s->instance))
            g->current = nullptr;
    } else {
        g->current = nullptr;
    }
}

} // namespace

std::int32_t qivKestoStreamBandwidth_CalculateWorkSize() { return kNumGroups * kSliceSize; }

std::int32_t qivKestoStreamBandwidth_Initialize(void* work, std::int32_t workSize)
{
    if (initCount > 0) {
        ++initCount;
        return 1;
    }
    if (work == nullptr || workSize < qivKestoStreamBandwidth_CalculateWorkSize())
        return 0;
    for (std::int32_t i = 0; i < kNumGroups; ++i) {
        Group& g = groups[i];
        g = Group{};
        g.device = *qivKestoStreamDevice_GetParameters(i);
        g.lock = qivCs_Create(static_cast<std::uint8_t*>(work) + std::ptrdiff_t(i) * kSliceSize, kSliceSize);
        if (g.lock == nullptr) {
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E09030326B:Failed in qivCs_Create().");
            continue;
        }
        const double unitTime = 32768.0 / g.device.deviceBitRate;
        g.latency = double(g.device.seekLatency) + g.device.accessLatency + g.device.extraLatency + unitTime;
        g.singleLatency = double(g.device.singleStreamLatency) + g.device.seekLatency + g.device.extraLatency + unitTime;
        g.present = true;
    }
    initCount = 1;
    return 1;
}

void qivKestoStreamBandwidth_Finalize()
{
    if (initCount == 0 || --initCount > 0)
        return;
    for (Group& g : groups) {
        if (g.present)
            qivCs_Destroy(g.lock);
        g = Group{};
    }
}

bool qivKestoStreamBandwidth_IsInitialized() { return initCount > 0; }

std::int32_t qivKestoStreamBandwidth_AddStream(QivKestoSorvStream* stream, std::int32_t group)
{
    Group* g = GroupAt(group);
    if (g == nullptr || stream == nullptr)
        return 0;
    Locked guard(g);
    stream->next = nullptr;
    QivKestoSorvStream** at = &g->first;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = stream;
    ++g->count;
    const float rate = stream->ops->bitRate(stream->instance);
    g->totalRate += rate;
    const double limit = Limit(g->device, g->count, g->latency);
    if (g->totalRate > limit) {
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2014080102:Too high streaming bit-rate. (Limit total BPS is %u)",
                       std::int64_t(limit));
        qivErr_Notify2(QIV_ERR_LEVEL_WARNING, "W2014080103:Start streaming BPS is %u. Total BPS before playback begins is %u.",
                       std::int64_t(rate), std::int64_t(g->totalRate));
    }
    return 1;
}

void qivKestoStreamBandwidth_RemoveStream(QivKestoSorvStream* stream, std::int32_t group)
{
    Group* g = GroupAt(group);
    if (g == nullptr || stream == nullptr)
        return;
    Locked guard(g);
    for (QivKestoSorvStream** at = &g->first; *at != nullptr; at = &(*at)->next) {
        if (*at == stream) {
            *at = stream->next;
            if (g->current == stream)
                g->current = nullptr;
            --g->count;
            g->totalRate -= stream->ops->bitRate(stream->instance);
            break;
        }
    }
    stream->next = nullptr;
}

std::int32_t qivKestoStreamBandwidth_ChangeStreamBitRate(std::int32_t group, float oldBps, float newBps)
{
    Group* g = GroupAt(group);
    if (g == nullptr)
        return 0;
    Locked guard(g);
    const float changed = g->totalRate - oldBps + newBps;
    const double limit = Limit(g->device, std::max(g->count, 1), g->latency);
    if (changed > limit) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E10092103B:too high streaming bit-rate. (limit total bps is %u. cannot start streaming)",
                       std::int64_t(limit));
        return 0;
    }
    g->totalRate = changed;
    return 1;
}

float qivKestoStreamBandwidth_CheckBitRate(float requestedBps, std::int32_t numStreams, bool asError)
{
    const QivKestoStreamDeviceParameters& d = *qivKestoStreamDevice_GetParameters(0);
    const double latency = double(qivKestoStreamDevice_GetLatency(&d));
    const char* format = asError ? "E2010052705:too high bit-rate. (Decrease max_bps of QivKestoSorvConfig under %u.)"
                                 : "W2021120700:Too high streaming bit-rate. (Limit total BPS is %u)";
    return float(RequiredTime(d, requestedBps, std::max(numStreams, 1), latency, format,
                              asError ? QIV_ERR_LEVEL_ERROR : QIV_ERR_LEVEL_WARNING));
}

void qivKestoStreamBandwidth_ExecuteServer()
{
    for (std::int32_t i = 0; i < kNumGroups; ++i)
        if (Group* g = GroupAt(i))
            Step(g);
}

float qivKestoStreamBandwidth_GetTargetTime(std::int32_t group)
{
    Group* g = GroupAt(group);
    return g != nullptr ? g->targetTime : 0.0f;
}

std::int32_t qivKestoStreamBandwidth_GetInfo(std::int32_t group, QivKestoStreamBandwidthInfo* info)
{
    Group* g = GroupAt(group);
    if (g == nullptr || info == nullptr)
        return 0;
    Locked guard(g);
    info->numStreams = g->count;
    info->totalBitRate = g->totalRate;
    info->targetTime = g->targetTime;
    return 1;
}

double qivKestoStreamBandwidth_GetLimit(std::int32_t group, std::int32_t numStreams, double latency)
{
    const QivKestoStreamDeviceParameters* d = qivKestoStreamDevice_GetParameters(group);
    return d != nullptr ? Limit(*d, numStreams, latency) : 0.0;
}
