#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "preview/transport/HostConnector.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoSpeakerSetting;
class KfOoTargetConfigBase;
class KfOoUserSettings;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfPreview {

class KfPreviewManager;

// The eight voice counts of a runtime set-up: base voices, file-system
// size, ZEL, XPA, XPA-MX and WAVE voices, 8 and 4.
struct KfPreviewVoiceCounts {
    std::int32_t base = 400;
    std::int32_t fileSystem = 0;
    std::int32_t zel = 0;
    std::int32_t xpa = 0;
    std::int32_t xpaMx = 0;
    std::int32_t wave = 0;
    std::int32_t eight = 8;
    std::int32_t four = 4;
};

// One attempt to connect to a preview target: the runtime linked into this
// program, a previewer over TCP, or a game on a console, a phone or in a
// browser. It chooses the target, checks the address, opens the client's
// connection, judges the id, installs the callbacks and, in preview mode,
// sets the target's runtime up.
class KfPreviewConnection {
public:
    // The reachability check of an address; replaced by tests.
    using PingCheck = std::function<bool(KfPreviewConnection&, const std::string& address)>;

    static KfPreviewConnection Create(KfPreviewManager* manager, KfCore::KfCoreManager* coreManager,
                                      KfCore::KfOoUserSettings* userSettings);

    bool ConnectToTarget(std::int32_t useInternalPreviewer);
    bool ConnectByKindName(std::string kindName, std::string address);

    bool ConnectPc();
    bool ConnectAndroid();
    bool ConnectIPhone();
    bool ConnectXboxOne();
    bool ConnectPs4();
    bool ConnectSwitch();
    bool ConnectWebGl();

    bool CheckPing(const std::string& address);
    bool CheckConnectionId();
    static std::int32_t CountStreamingVoices(std::int32_t base, Selka::Selka2Object* object);

    // The previewer's runtime: the record of a set-up, the sequence for
    // consoles and phones, and the one for PC, public targets and the
    // internal previewer.
    static void MakeRuntimeConfig(const KfCore::KfOoTargetConfigBase* target,
                                  const KfCore::KfOoSpeakerSetting* speakerSetting, const KfPreviewVoiceCounts& counts,
                                  KfPreviewRuntimeConfig& config);
    bool InitializeTargetRuntime(std::int32_t fileSystemSize, std::int32_t zel, std::int32_t xpa, std::int32_t xpaMx,
                                 std::int32_t wave);
    bool InitializePcRuntime();

    // The client's mode for the user settings' connection mode.
    static std::int32_t ClientMode(std::int32_t connectionMode);
    std::int32_t OpenWithConnectionMode(const std::string& address);

    // Where the platform connects' checks run; the real check by default.
    static void SetPingCheckForTest(PingCheck check);

private:
    std::int32_t ConnectionMode() const;
    std::string TargetName() const;
    void Log(std::int32_t level, const std::string& text) const;
    // Step 2 of the entry operations; false without user settings or target.
    bool TakeTarget();
    // Steps 5 to 9 of ConnectToTarget.
    bool FinishConnect();
    // The pattern the console, phone and browser connects share.
    bool ConnectPlatform(const char* message, const std::function<std::int32_t(const std::string&)>& open,
                         std::int32_t fileSystemBase, std::int32_t zel, std::int32_t xpa, std::int32_t xpaMx,
                         std::int32_t wave, const std::function<bool()>& extra);

    KfPreviewManager* manager = nullptr;
    KfCore::KfCoreManager* coreManager = nullptr;
    KfCore::KfOoUserSettings* userSettings = nullptr;
    KfCore::KfOoTargetConfigBase* previewTarget = nullptr;
    std::int32_t useInternalPreviewer = 0;
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
