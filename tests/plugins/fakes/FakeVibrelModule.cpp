// A haptics plug-in library of the loader tests; QIV_FAKE_VIBREL_NAME is the
// name its plug-in reports.
#include <string>

#include "plugins/haptics/VibrelPluginLoader.h"
#include "tests/plugins/fakes/FakePluginProbe.h"

namespace {

const char* GetName() { return QIV_FAKE_VIBREL_NAME; }

void Release(Qivx::SprockQt::VibrelPluginInterface*)
{
    QivFakePlugins::HapticsEvents().push_back(std::string("release ") + QIV_FAKE_VIBREL_NAME);
}

Qivx::SprockQt::VibrelPluginInterface kPlugin = {Release, GetName};

} // namespace

extern "C" __attribute__((visibility("default"))) Qivx::SprockQt::VibrelPluginInterface* QivVibrelPluginMain()
{
    return &kPlugin;
}
