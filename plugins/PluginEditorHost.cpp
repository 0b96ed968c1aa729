#include "plugins/PluginEditorHost.h"

#include <atomic>

namespace Qivx::SprockQt {

namespace {
std::atomic<PluginEditorHost*> registeredHost{nullptr};
}

void SetPluginEditorHost(PluginEditorHost* host) { registeredHost = host; }

PluginEditorHost* GetPluginEditorHost() { return registeredHost; }

} // namespace Qivx::SprockQt
