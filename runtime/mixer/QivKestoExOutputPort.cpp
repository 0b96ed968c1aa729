#include "runtime/mixer/QivKestoExOutputPort.h"

#include "runtime/base/QivErr.h"
#include "runtime/base/QivMem.h"
#include "runtime/base/QivWorkArea.h"
#include "runtime/mixer/QivKestoExKsr.h"
#include "runtime/mixer/QivKestoKsr.h"
#include "runtime/voice/QivInterlock.h"
#include "runtime/voice/QivKestoCore.h"

#include <cstring>

struct QivKestoExOutputPortObj {
    char name[QIVKESTO_OUTPUTPORT_MAX_NAME + 1];
    std::int32_t rackId;
    std::int32_t type;
    std::int32_t monauralMix;
    float vibrationLevels[2];
    std::int32_t refCount;
    std::int32_t numIgnored;
    std::int32_t maxIgnored;
    std::uint64_t* ignored;
    void* allocated;
    const char* dspBusSettingName;
};

namespace {

constexpr std::int32_t kRecordSize = 144;
static_assert(sizeof(QivKestoExOutputPortObj) + 8 <= kRecordSize);

QivKestoExOutputPortHn globals[QIVKESTO_OUTPUTPORT_MAX_GLOBAL] = {};

// The vibration preview rack is not created in this build, so vibration
// ports start without a rack.
constexpr std::int32_t kVibrationPreviewRackId = -1;

bool IsGlobalName(const char* name)
{
    for (QivKestoExOutputPortHn port : globals)
        if (port != nullptr && std::strcmp(port->name, name) == 0)
            return true;
    return false;
}

} // namespace

std::int32_t qivKestoExOutputPort_CalculateWorkSize(const QivKestoExOutputPortConfig* config)
{
    const std::int32_t ignored = config != nullptr && config->max_ignored_categories > 0 ? config->max_ignored_categories : 0;
    return ignored * 8 + kRecordSize;
}

QivKestoExOutputPortHn qivKestoExOutputPort_Create(const QivKestoExOutputPortConfig* config, void* work,
                                                   std::int32_t workSize)
{
    if (config == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2024012302", -2);
        return nullptr;
    }
    if (config->name == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021101303", -2);
        return nullptr;
    }
    if (std::strlen(config->name) > std::size_t(QIVKESTO_OUTPUTPORT_MAX_NAME)) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2021101304:Name of Output port should be shorter than %d.",
                       QIVKESTO_OUTPUTPORT_MAX_NAME);
        return nullptr;
    }
    const std::int32_t size = qivKestoExOutputPort_CalculateWorkSize(config);
    void* allocated = nullptr;
    if (work == nullptr && workSize == 0)
        work = allocated = qivKesto_Allocate(std::uint64_t(size));
    QivWorkArea area;
    qivWorkArea_Initialize(work, work != nullptr && allocated != nullptr ? std::size_t(size) : std::size_t(workSize > 0 ? workSize : 0), &area);
    auto* port = work != nullptr && (allocated != nullptr || workSize >= size)
                     ? static_cast<QivKestoExOutputPortObj*>(qivWorkArea_Allocate(&area, sizeof(QivKestoExOutputPortObj), 8))
                     : nullptr;
    auto* ignored = port != nullptr && config->max_ignored_categories > 0
                        ? static_cast<std::uint64_t*>(qivWorkArea_Allocate(
                              &area, sizeof(std::uint64_t) * std::size_t(config->max_ignored_categories), 8))
                        : nullptr;
    if (port == nullptr || (config->max_ignored_categories > 0 && ignored == nullptr)) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021101306", -3);
        qivKesto_SafeFree(allocated);
        return nullptr;
    }
    std::memset(static_cast<void*>(port), 0, sizeof(QivKestoExOutputPortObj));
    qivStr_Copy(port->name, sizeof(port->name), config->name);
    port->type = config->type;
    port->rackId = config->type == QIVKESTO_OUTPUTPORT_TYPE_VIBRATION ? kVibrationPreviewRackId : 0;
    port->vibrationLevels[0] = port->vibrationLevels[1] = 1.0F;
    port->maxIgnored = config->max_ignored_categories > 0 ? config->max_ignored_categories : 0;
    port->ignored = ignored;
    port->allocated = allocated;
    return port;
}

void qivKestoExOutputPort_Destroy(QivKestoExOutputPortHn port)
{
    if (port == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021102700", -2);
        return;
    }
    if (IsGlobalName(port->name)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021102703:Global Output port cannot be destroyed.");
        return;
    }
    std::int32_t expected = 0;
    qivInterlock_CompareExchange(&port->refCount, &expected, 0);
    if (expected != 0) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021102704:Output port should be unreferenced before destroyed.");
        return;
    }
    qivKesto_SafeFree(port->allocated);
}

void qivKestoExOutputPort_SetKsrRackId(QivKestoExOutputPortHn port, std::int32_t rackId)
{
    if (port == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021101302", -2);
        return;
    }
    if (qivKestoExKsr_IsRackValid(rackId) == 0) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR, "E2021120901:KSR Rack(id: %d) does not exist.", rackId);
        return;
    }
    if (port->type == QIVKESTO_OUTPUTPORT_TYPE_VIBRATION && qivKestoKsr_GetRackChannels(rackId) != 2) {
        qivErr_Notify1(QIV_ERR_LEVEL_ERROR,
                       "E2021102705:Output channels of KSR Rack should be %d to set to vibration type Output port.", 2);
        return;
    }
    port->rackId = rackId;
}

void qivKestoExOutputPort_SetMonauralMix(QivKestoExOutputPortHn port, std::int32_t on)
{
    if (port == nullptr)
        return;
    if (port->type != QIVKESTO_OUTPUTPORT_TYPE_VIBRATION)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2021102702:Specifed Output port is not a vibration type.");
    port->monauralMix = on;
}

std::int32_t qivKestoExOutputPort_GetRackId(QivKestoExOutputPortHn port)
{
    if (port == nullptr) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021101301", -2);
        return -1;
    }
    if (port->type == QIVKESTO_OUTPUTPORT_TYPE_VIBRATION && port->rackId == kVibrationPreviewRackId)
        qivErr_Notify(QIV_ERR_LEVEL_WARNING, "W2022042601:Trying to play vibration Output port in Kesto Preview.");
    return port->rackId;
}

std::int32_t qivKestoExOutputPort_GetType(QivKestoExOutputPortHn port)
{
    if (port == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021101907");
        return -1;
    }
    return port->type;
}

std::int32_t qivKestoExOutputPort_GetFlag(QivKestoExOutputPortHn port)
{
    if (port == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021120925");
        return 0;
    }
    return port->monauralMix;
}

const float* qivKestoExOutputPort_GetValues(QivKestoExOutputPortHn port)
{
    if (port == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021101900");
        return nullptr;
    }
    return port->vibrationLevels;
}

void qivKestoExOutputPort_AddRef(QivKestoExOutputPortHn port)
{
    if (port == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021102701");
        return;
    }
    qivInterlock_Add(&port->refCount, 1);
}

void qivKestoExOutputPort_Release(QivKestoExOutputPortHn port)
{
    if (port == nullptr) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2021120700");
        return;
    }
    qivInterlock_Sub(&port->refCount, 1);
}

const char* qivKestoExOutputPort_GetName(QivKestoExOutputPortHn port) { return port != nullptr ? port->name : nullptr; }

bool qivKestoExOutputPort_AddGlobal(QivKestoExOutputPortHn port)
{
    qivKestoExKsr_FollowKcf();
    for (QivKestoExOutputPortHn& slot : globals) {
        if (slot == nullptr) {
            slot = port;
            return true;
        }
    }
    return false;
}

void qivKestoExOutputPort_ClearGlobal()
{
    for (QivKestoExOutputPortHn& slot : globals)
        slot = nullptr;
}

QivKestoExOutputPortHn qivKestoExOutputPort_FindByName(const char* name)
{
    QivKestoExOutputPortHn found = nullptr;
    return qivKestoExOutputPort_FindAllByName(name, &found, 1) > 0 ? found : nullptr;
}

std::int32_t qivKestoExOutputPort_FindAllByName(const char* name, QivKestoExOutputPortHn* ports, std::int32_t capacity)
{
    if (name == nullptr || ports == nullptr || capacity <= 0) {
        qivErr_NotifyCode(QIV_ERR_LEVEL_ERROR, "E2021101300", -2);
        return 0;
    }
    std::int32_t count = 0;
    for (QivKestoExOutputPortHn port : globals)
        if (port != nullptr && count < capacity && std::strcmp(port->name, name) == 0)
            ports[count++] = port;
    return count;
}
