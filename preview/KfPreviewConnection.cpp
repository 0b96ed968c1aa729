#include "preview/KfPreviewConnection.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/network/Reachability.h"
#include "preview/KfPreviewCallbacks.h"
#include "preview/KfPreviewCodes.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewObjects.h"
#include "preview/KfPreviewInGameRequests.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/client/QivKestoPreviewInterface.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr std::int32_t kPreview = 0;
constexpr std::int32_t kInGamePreview = 1;

std::mutex gPingMutex;
KfPreviewConnection::PingCheck gPingCheck;

std::string Replace(std::string text, const std::string& mark, const std::string& value)
{
    const std::size_t at = text.find(mark);
    if (at != std::string::npos)
        text.replace(at, mark.size(), value);
    return text;
}


// The profiler-record callback of the client returns nothing.
void ForwardProfilerRecord(std::uint32_t connectionId, const std::uint8_t* record)
{
    OnProfilerRecord(connectionId, record);
}

} // namespace

KfPreviewConnection KfPreviewConnection::Create(KfPreviewManager* manager, KfCoreManager* coreManager,
                                                KfOoUserSettings* userSettings)
{
    KfPreviewConnection connection;
    connection.manager = manager;
    connection.coreManager = coreManager;
    connection.userSettings = userSettings;
    KfPreviewInstrumentContext context;
    context.plugins = coreManager != nullptr ? coreManager->GetEffectPluginManager() : nullptr;
    context.client = manager != nullptr ? manager->GetClient() : nullptr;
    context.makeRecord = manager != nullptr ? manager->instrumentRecordMaker : nullptr;
    SetInstrumentContext(std::move(context));
    return connection;
}

void KfPreviewConnection::SetPingCheckForTest(PingCheck check)
{
    std::lock_guard<std::mutex> lock(gPingMutex);
    gPingCheck = std::move(check);
}

std::int32_t KfPreviewConnection::ClientMode(std::int32_t connectionMode)
{
    switch (connectionMode) {
    case 0: return 0;
    case 1: return 1;
    case 3: return 2;
    default: return 3;
    }
}

std::int32_t KfPreviewConnection::ConnectionMode() const
{
    return userSettings != nullptr ? static_cast<std::int32_t>(userSettings->GetCurrentConnectionMode()) : kPreview;
}

std::string KfPreviewConnection::TargetName() const { return previewTarget != nullptr ? previewTarget->GetName() : ""; }

void KfPreviewConnection::Log(std::int32_t level, const std::string& text) const { manager->SendMessage(level, text); }

std::int32_t KfPreviewConnection::OpenWithConnectionMode(const std::string& address)
{
    return qivKestoPreview_OpenIPhone(manager->GetClient(), address.c_str(), ClientMode(ConnectionMode()));
}

bool KfPreviewConnection::TakeTarget()
{
    coreManager = manager->GetCoreManager();
    userSettings = FindUserSettings(manager->GetRootObject(), false);
    previewTarget = userSettings != nullptr ? userSettings->GetCurrentPreviewTargetConfig() : nullptr;
    return userSettings != nullptr && previewTarget != nullptr;
}

bool KfPreviewConnection::ConnectToTarget(std::int32_t internalPreviewer)
{
    Log(2, "Debug# Start connecting to the previewer");
    const bool found = TakeTarget();
    useInternalPreviewer = internalPreviewer;
    if (!found)
        return false;
    bool connected = false;
    if (IsExactly<KfOoTargetConfigPc>(previewTarget) || IsExactly<KfOoTargetConfigPublic>(previewTarget)) {
        connected = ConnectPc();
    } else if (IsExactly<KfOoTargetConfigAndroid>(previewTarget)) {
        connected = ConnectAndroid();
    } else if (IsExactly<KfOoTargetConfigiPhone>(previewTarget)) {
        connected = ConnectIPhone();
    } else if (IsExactly<KfOoTargetConfigXboxOne>(previewTarget)) {
        connected = ConnectXboxOne();
    } else if (IsExactly<KfOoTargetConfigPs4>(previewTarget)) {
        connected = ConnectPs4();
    } else if (IsExactly<KfOoTargetConfigSwitch>(previewTarget)) {
        connected = ConnectSwitch();
    } else if (IsExactly<KfOoTargetConfigWebGl>(previewTarget)) {
        if (ConnectionMode() != kInGamePreview) {
            Log(4, "WebGL preview is not supported.");
            return false;
        }
        connected = ConnectWebGl();
    }
    return connected && FinishConnect();
}

bool KfPreviewConnection::FinishConnect()
{
    if (!manager->CheckConnection(true))
        return false;
    QivKestoPreviewInterface* client = manager->GetClient();
    const std::int32_t id = manager->GetConnectionId();
    qivKestoPreview_SetPreviewCallback(client, id, PreviewCallback);
    qivKestoPreview_SetTargetErrorHandler(client, id, OnTargetErrorText);
    qivKestoPreview_SetProfilerRecordCallback(client, id, ForwardProfilerRecord);
    qivKestoPreview_SetSequenceCallback(client, id, OnTargetSequenceCallback);
    qivKestoPreview_SetInstrumentInstanceCallback(client, id, reinterpret_cast<const void*>(&OnInstrumentInstanceRequest),
                                                  &manager->connectionId);
    qivKestoPreview_SetDspSettingRequestCallback(client, id, OnTargetMixerSnapshotApplied);
    Log(2, "Debug#Start connecting to the previewer ... Finish");
    const char* version = qivKestoPreview_GetTargetVersionString(client, id);
    Log(0, "Kesto version of the connection target: " + std::string(version != nullptr ? version : ""));
    manager->NotifyPreviewEvent(KfPreviewEventArgs(KfPreviewCode::kConnected));
    return true;
}

bool KfPreviewConnection::ConnectByKindName(std::string kindName, std::string address)
{
    if (!CheckPing(address))
        return false;
    Log(2, "Debug# Start connecting to the previewer");
    TakeTarget();
    useInternalPreviewer = 0;
    if (userSettings == nullptr)
        return false;
    std::transform(kindName.begin(), kindName.end(), kindName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    QivKestoPreviewInterface* client = manager->GetClient();
    const char* at = address.c_str();
    std::int32_t id = 0;
    if (kindName == "pc" || kindName == "public") {
        id = qivKestoPreview_Open(client, at, ClientMode(ConnectionMode()), 0);
    } else if (kindName == "android") {
        id = qivKestoPreview_OpenAndroid(client, at, 1);
    } else if (kindName == "iphone") {
        id = qivKestoPreview_OpenIPhone(client, at, 1);
    } else if (kindName == "xboxone") {
        id = qivKestoPreview_OpenXboxOne(client, at, 1);
    } else if (kindName == "ps4" || kindName == "ps5") {
        id = qivKestoPreview_OpenPs4(client, at, 1);
    } else if (kindName == "switch") {
        id = qivKestoPreview_OpenSwitch(client, at, 1);
    } else if (kindName == "webgl") {
        if (ConnectionMode() != kInGamePreview) {
            Log(4, kindName + " preview is not supported from Robot.");
            return false;
        }
        id = qivKestoPreview_OpenWebGl(client, at, 1);
    } else {
        return false;
    }
    manager->SetConnectionId(id);
    return CheckConnectionId() && FinishConnect();
}

bool KfPreviewConnection::ConnectPc()
{
    userSettings = FindUserSettings(manager->GetRootObject(), false);
    if (userSettings == nullptr)
        return false;
    previewTarget = userSettings->GetCurrentPreviewTargetConfig();
    if (previewTarget == nullptr) {
        Log(4, "ERR#CurrentPreviewSetting(PC or Public) not found.");
        return false;
    }
    QivKestoPreviewInterface* client = manager->GetClient();
    const std::int32_t mode = ConnectionMode();
    if (useInternalPreviewer == 1) {
        // The runtime of this program: no address, no check; it plays on
        // the device the environment names, which opens beside the
        // requests answered meanwhile.
        const QivKestoPreviewBesideWork beside(client);
        if (!manager->PrepareInternalAudioOutput())
            return false;
        manager->SetConnectionId(qivKestoPreview_Open(client, "", ClientMode(mode), 1));
    } else {
        const std::string address = KfCore::KfObjectUtility::GetCurrentIpAddress(coreManager, previewTarget);
        if (mode == kPreview && (address == "127.0.0.1" || address == "127.0.0.2" || address == "127.0.0.3")) {
            Log(4, Replace("TCPIP connection to the local host is not currently supported. (%1)", "%1", address));
            Log(4, Replace("Check [Preview using the internal previewer] of the corresponding preview preset from "
                           "project/global setting tree, [TargetConfigs] > [%1] > [Edit Preview-Setting...]",
                           "%1", TargetName()));
            return false;
        }
        if (address.empty()) {
            Log(4, Replace("There is no preset assigned to the TargetConfig. Select the preset in project/global "
                           "setting tree, [TargetConfigs] > [%1] > [Edit Preview-Setting...].",
                           "%1", TargetName()));
            return false;
        }
        if (!CheckPing(address))
            return false;
        Log(0, Replace("Connecting to the Preview process on PC (or Public). (IP Address : %0) ...", "%0", address));
        manager->SetConnectionId(qivKestoPreview_Open(client, address.c_str(), ClientMode(mode), useInternalPreviewer));
        const std::int32_t id = manager->GetConnectionId();
        const std::int32_t remembered = manager->CheckConnection(false) ? id : 0;
        if (!CheckConnectionId())
            return false;
        manager->SetConnectionId(remembered);
    }
    if (mode != kPreview)
        return true;
    return InitializePcRuntime();
}

bool KfPreviewConnection::ConnectPlatform(const char* message,
                                          const std::function<std::int32_t(const std::string&)>& open,
                                          std::int32_t fileSystemBase, std::int32_t zel, std::int32_t xpa,
                                          std::int32_t xpaMx, std::int32_t wave, const std::function<bool()>& extra)
{
    const std::string address = KfCore::KfObjectUtility::GetCurrentIpAddress(coreManager, previewTarget);
    if (!CheckPing(address))
        return false;
    Log(0, Replace(message, "%0", address));
    if (open)
        manager->SetConnectionId(open(address));
    if (!CheckConnectionId())
        return false;
    if (ConnectionMode() != kPreview)
        return true;
    const bool initialised = InitializeTargetRuntime(CountStreamingVoices(fileSystemBase, manager->GetRootObject()),
                                                     zel, xpa, xpaMx, wave);
    const bool extraDone = extra ? extra() : true;
    return initialised && extraDone;
}

namespace {

// The haptics pool, when the plug-in that drives it is there.
std::function<bool()> VibrationPool(KfPreviewManager* manager, KfCoreManager* core, const char* plugin)
{
    return [=] {
        if (core == nullptr || !core->IsPluginEnabled(plugin))
            return true;
        return qivKestoPreview_AllocateVibrationVoicePool(manager->GetClient(), manager->GetConnectionId()) > 0;
    };
}

} // namespace

bool KfPreviewConnection::ConnectAndroid()
{
    if (FindProject(manager->GetRootObject(), false) == nullptr)
        return manager->GetConnectionId() > 0;
    const std::string address = KfCore::KfObjectUtility::GetCurrentIpAddress(coreManager, previewTarget);
    if (!CheckPing(address))
        return false;
    if (!IsExactly<KfOoTargetPreviewSettingAndroid>(
            KfObjectQueries::GetTargetPreviewSetting(manager->GetRootObject(), previewTarget)))
        Log(4, "ERR#CurrentPreviewSetting(Android) not found.");
    Log(0, Replace("Connecting to the Preview process on ANDROID. (IP Address : %0) ...", "%0", address));
    QivKestoPreviewInterface* client = manager->GetClient();
    // The raw connection mode: the Android open knows no log playback.
    const std::int32_t mode = ConnectionMode();
    if (mode == kPreview) {
        manager->SetConnectionId(qivKestoPreview_OpenAndroid(client, address.c_str(), 0));
    } else if (mode == kInGamePreview) {
        Log(0, Replace("Connectiong to in-game previewer[%0]", "%0", TargetName()));
        manager->SetConnectionId(qivKestoPreview_OpenAndroid(client, address.c_str(), 1));
    }
    if (!CheckConnectionId())
        return false;
    if (mode != kPreview)
        return true;
    const bool initialised =
        InitializeTargetRuntime(CountStreamingVoices(128, manager->GetRootObject()), 32, 32, 32, 32);
    return VibrationPool(manager, coreManager, "QivVibrel")() && initialised;
}

bool KfPreviewConnection::ConnectIPhone()
{
    if (FindProject(manager->GetRootObject(), false) == nullptr)
        return manager->GetConnectionId() > 0;
    if (!IsExactly<KfOoTargetPreviewSettingiPhone>(
            KfObjectQueries::GetTargetPreviewSetting(manager->GetRootObject(), previewTarget))) {
        Log(4, "ERR#CurrentPreviewSetting(iPhone) not found.");
        return false;
    }
    return ConnectPlatform(
        "Connecting to the Preview process on iPhone. (IP Address : %0) ...",
        [this](const std::string& address) { return OpenWithConnectionMode(address); }, 128, 32, 32, 32, 32,
        VibrationPool(manager, coreManager, "QivVibrelEffectPlugin"));
}

bool KfPreviewConnection::ConnectPs4()
{
    QivKestoPreviewInterface* client = manager->GetClient();
    return ConnectPlatform(
        "Connecting to the Preview process on PS4. (IP Address : %0) ...",
        [&](const std::string& address) {
            return qivKestoPreview_OpenPs4(client, address.c_str(), ClientMode(ConnectionMode()));
        },
        700, 200, 200, 100, 200,
        [&] { return qivKestoPreview_AllocateAt9VoicePool(client, manager->GetConnectionId(), 16) > 0; });
}

bool KfPreviewConnection::ConnectSwitch()
{
    QivKestoPreviewInterface* client = manager->GetClient();
    return ConnectPlatform(
        "Connecting to the Preview process on Switch. (IP Address : %0) ...",
        [&](const std::string& address) {
            return qivKestoPreview_OpenSwitch(client, address.c_str(), ClientMode(ConnectionMode()));
        },
        350, 50, 50, 100, 50,
        [&] {
            qivKestoPreview_AllocateOpusVoicePool(client, manager->GetConnectionId(), 50);
            return true;
        });
}

bool KfPreviewConnection::ConnectXboxOne()
{
    QivKestoPreviewInterface* client = manager->GetClient();
    return ConnectPlatform(
        "Connecting to the Preview process on XboxOne. (IP Address : %0) ...",
        [&](const std::string& address) {
            return qivKestoPreview_OpenXboxOne(client, address.c_str(), ClientMode(ConnectionMode()));
        },
        800, 200, 200, 200, 200, nullptr);
}

bool KfPreviewConnection::ConnectWebGl()
{
    const std::string address = KfCore::KfObjectUtility::GetCurrentIpAddress(coreManager, previewTarget);
    if (!CheckPing(address))
        return false;
    Log(0, Replace("Connecting to the InGame-Preview process on WebGL. (IP Address : %0) ...", "%0", address));
    manager->SetConnectionId(
        qivKestoPreview_OpenWebGl(manager->GetClient(), address.c_str(), ClientMode(ConnectionMode())));
    return CheckConnectionId();
}

bool KfPreviewConnection::CheckPing(const std::string& address)
{
    Log(2, "DEBUG# Check ping ... ");
    if (address.rfind("0.0.0.0", 0) == 0) {
        Log(4, "0.0.0.0 is an invalid IP address.");
        return false;
    }
    PingCheck check;
    {
        std::lock_guard<std::mutex> lock(gPingMutex);
        check = gPingCheck;
    }
    if (check)
        return check(*this, address);
    const Platform::Reachability reach = Platform::CheckReachable(address);
    switch (reach.result) {
    case Platform::ReachabilityResult::Reachable:
        Log(0, Replace("Connection destination was detected. (%1)", "%1", address));
        return true;
    case Platform::ReachabilityResult::Unknown:
        // Whether the machine answers is left to the connect.
        Log(3, "Whether " + address + " can be reached was not checked: " + reach.reason + ".");
        return true;
    case Platform::ReachabilityResult::NotAnAddress:
    case Platform::ReachabilityResult::Unreachable:
        break;
    }
    Log(4, Replace("ERR#Cannot connect to IP address %0", "%0", address));
    return false;
}

bool KfPreviewConnection::CheckConnectionId()
{
    const std::int32_t id = manager->GetConnectionId();
    Log(2, "Connection ID : " + std::to_string(id));
    if (id > 0)
        return true;
    switch (id) {
    case -2: {
        Log(4, Replace("Cannot connect to target %1.\nThe version of the tool and the version of the Kesto library to "
                       "which it is connected are illegal combinations.",
                       "%1", TargetName()));
        const std::int32_t version = qivKestoPreview_GetTargetVersion(manager->GetClient(), -2);
        Log(4, "Target Protocol Version : " + std::to_string(version));
        break;
    }
    case -1: Log(4, "Connection process timed out."); break;
    case -3: Log(4, "Connection process failed."); break;
    case -4: Log(4, "Connection process was canceled."); break;
    default: Log(2, "接続を試みたがコネクションIDが無効値"); break;
    }
    return false;
}

std::int32_t KfPreviewConnection::CountStreamingVoices(std::int32_t base, Selka::Selka2Object* object)
{
    Selka::Selka2Object* top = object != nullptr ? KfSearchObjectUtility::GetTopAncestor(object) : nullptr;
    auto* global = FindChild<KfOoGlobalFolder>(top, false, true);
    auto* folder = FindChild<KfOoVoicePoolFolder>(global, false, true);
    std::int32_t voices = base;
    for (KfOoVoicePool* pool : CollectChildrenDerived<KfOoVoicePool>(folder, false)) {
        const auto type = pool->GetVoicePoolStreamType();
        if (type == KfOoVoicePool::VoicePoolStreamType::MemoryAndStream ||
            type == KfOoVoicePool::VoicePoolStreamType::Stream)
            voices += pool->GetNumVoices();
    }
    return voices;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
