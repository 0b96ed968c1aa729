#include "build/encode/KfEncodeServices.h"

#include <algorithm>
#include <atomic>

#include "platform/thread/Processors.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace {
std::atomic<IKfCoreLog*> gCoreLog{nullptr};
std::atomic<ParallelEncodeSettingReader> gParallelSetting{nullptr};
} // namespace

void RegisterCoreLog(IKfCoreLog* log) { gCoreLog.store(log); }

void SendCoreLog(Core::ComponentManager* coreManager, int level, const std::string& text)
{
    if (IKfCoreLog* log = gCoreLog.load(); log != nullptr && coreManager != nullptr) {
        log->SendLogs(coreManager, level, text);
    }
}

void RegisterParallelEncodeSetting(ParallelEncodeSettingReader reader) { gParallelSetting.store(reader); }

bool KfApplicationSetting_IsParallelEncodeEnabled()
{
    ParallelEncodeSettingReader reader = gParallelSetting.load();
    return reader == nullptr || reader();
}

unsigned BoundedTaskCount(unsigned stageLimit)
{
    return std::max(1u, std::min(stageLimit, Platform::UsableProcessorCount()));
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
