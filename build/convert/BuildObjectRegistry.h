#pragma once

#include <memory>

// Every build object belongs to the root (a cue sheet or a configuration)
// under which it was created; the registry frees them together when the
// root's last shared pointer goes. A build thread and a preview may convert
// at the same time, so the registry is guarded; one root is still converted
// by one thread at a time.
namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomBase;
class KfTomConfig;
class KfTomCueSheet;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem {

class BuildObjectRegistry {
public:
    // The registry owns the object from here on.
    static void Register(const KfTomObjects::KfTomCueSheet& root, KfTomObjects::KfTomBase* object);
    static void Register(const KfTomObjects::KfTomConfig& root, KfTomObjects::KfTomBase* object);

    // Frees every object registered under the root, each once however often
    // it was registered, and forgets the root. Only the roots' deleters call
    // these.
    static void ReleaseCueSheetObjects(const KfTomObjects::KfTomCueSheet* root);
    static void ReleaseConfigObjects(const KfTomObjects::KfTomConfig* root);
};

// A new root whose deleter releases the objects registered under it and then
// the root itself.
std::shared_ptr<KfTomObjects::KfTomCueSheet> NewTomCueSheetRoot();
std::shared_ptr<KfTomObjects::KfTomConfig> NewTomConfigRoot();

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::ConfigItem
