#include "preview/KfPreviewInGameRequests.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <exception>

#include "framework/reflection/QivUuid.h"
#include "framework/utilities/FileUtility.h"
#include "preview/KfPreviewFinders.h"
#include "preview/KfPreviewManager.h"
#include "preview/KfPreviewManagerImpl.h"
#include "preview/KfPreviewTexts.h"
#include "preview/client/QivKestoPreviewOperations.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfPreview {

using namespace KfCore;

namespace {

constexpr std::int32_t kKcb = 0;
constexpr std::int32_t kKcf = 1;

KfPreviewManager* Manager() { return GetRegisteredPreviewManager(); }

void Log(std::int32_t level, const std::string& text) { Manager()->SendMessage(level, text); }

std::string GuidText(const std::uint8_t* guid)
{
    qiv_uuid uuid;
    std::memcpy(&uuid, guid, sizeof uuid);
    std::string text;
    qiv_uuid::ToString(uuid, text);
    return text;
}

void WarnIfKcbBeforeKcf(KfPreviewManager* manager)
{
    if (manager->kcfSentToGame.load() || manager->kcbBeforeKcfWarned.load())
        return;
    Log(3, PreviewText("An in-game preview KCB was requested before an in-game preview KCF request. The KCF loaded "
                       "into the application may not be an KCF for in-game preview."));
    manager->kcbBeforeKcfWarned.exchange(true);
}

KfOoCueSheet* FindRequestedCueSheet(KfPreviewManager* manager, const std::uint8_t* guid, const std::string& name)
{
    Selka::Selka2Object* root = manager->GetRootObject();
    KfOoCueSheet* cueSheet =
        root != nullptr ? FindCueSheetByGuid(KfSearchObjectUtility::GetAllCueSheet(root), guid) : nullptr;
    if (cueSheet == nullptr)
        Log(4, Args(PreviewText("ERR#The corresponding CueSheet(%1) does not exist in the project. CueSheet-GUID:%2"),
                    {name, GuidText(guid)}));
    return cueSheet;
}

// The checks before a request is served, on the main thread; false when
// the connection is down.
bool Connected(KfPreviewManager* manager)
{
    if (manager->connected.load())
        return true;
    Log(3, PreviewText("Preview callbacks are not processed because the runtime has been disconnected."));
    return false;
}

std::int32_t OnKcbRequest(KfPreviewManager* manager, std::uint32_t connectionId, std::int32_t size,
                          std::uint32_t targetId, const std::uint8_t* guid, std::int32_t extra, std::int32_t requestId,
                          const std::string& name)
{
    KfPreviewKcbRequest request;
    request.connectionId = static_cast<std::int32_t>(connectionId);
    request.targetId = static_cast<std::int32_t>(targetId);
    request.size = size;
    request.requestId = requestId;
    request.numStreamKwb = extra;
    const bool ran = manager->RunOnMainThread([&] {
        if (!Connected(manager))
            return;
        WarnIfKcbBeforeKcf(manager);
        Log(0, Args(PreviewText("CueSheet(%1) was requested for in-game preview."), {name}));
        // What the game reserved is its own input: a negative space builds
        // nothing.
        if (size < 0) {
            Log(4, "ERR#The game reserved " + std::to_string(size) + " bytes for the KCB of CueSheet(" + name +
                       "); the request is refused.");
            return;
        }
        KfOoCueSheet* cueSheet = FindRequestedCueSheet(manager, guid, name);
        if (cueSheet == nullptr || !cueSheet->GetIngamePreviewUpdateFlag())
            return;
        request.cueSheet = cueSheet;
        request.cueSheetName = cueSheet->GetName();
    });
    if (!ran || request.cueSheet == nullptr)
        return 0;
    return PreviewCallback_OverwriteKcb_Start(request) ? 1 : 0;
}

std::int32_t OnKcbReleased(KfPreviewManager* manager, const std::uint8_t* guid, std::int32_t transferId)
{
    // The release comes on the connection's receive thread, which never
    // waits for the main thread: the release is done there, in order with
    // the requests that follow it.
    auto result = std::make_shared<std::atomic<std::int32_t>>(1);
    std::array<std::uint8_t, 16> copy;
    std::memcpy(copy.data(), guid, copy.size());
    manager->PostToMainThread([manager, transferId, copy, result] {
        Log(0, PreviewText("An release of CueSheet was requested."));
        if (FindRequestedCueSheet(manager, copy.data(), "") == nullptr) {
            result->store(0);
            return;
        }
        if (std::shared_ptr<KfPreviewKcbInfo> record = manager->GetInGameKcbInfoByTransferId(transferId)) {
            record->sentMark = false;
            manager->RemoveInGameBinary(record);
            manager->MarkInGameBinariesChanged();
        }
    });
    // Known only when the release was done at once.
    return result->load();
}

std::int32_t OnKcfRequest(KfPreviewManager* manager, std::uint32_t connectionId, std::int32_t size,
                          std::uint32_t targetId, std::int32_t extra, std::int32_t requestId, const std::string& name)
{
    bool proceed = false;
    const bool ran = manager->RunOnMainThread([&] {
        if (!Connected(manager))
            return;
        Log(0, PreviewText("KCF was requested for in-game preview."));
        if (size <= 0) {
            Log(4, size == 0 ? PreviewText("The size of the requested KCF is 0.")
                             : "The size of the requested KCF is " + std::to_string(size) + ".");
            return;
        }
        if (!name.empty()) {
            const KfOoProjectV2* project = FindChild<KfOoProjectV2>(manager->GetRootObject(), false, false);
            std::string projectName;
            if (project != nullptr)
                projectName = project->GetKcfFileName().empty() ? project->GetName() : project->GetKcfFileName();
            if (name != projectName) {
                Log(4, Args(PreviewText("The name of the KCF loaded in the application does not match the name of "
                                        "the KCF in the project. KCF name on the application side : %1"),
                            {name}));
                Log(4, PreviewText("It is possible that a different project is loaded or that the KCF on the "
                                   "application side is not up to date."));
                return;
            }
        }
        proceed = true;
    });
    if (!ran || !proceed)
        return 0;
    KfPreviewKcfRequest request;
    request.connectionId = static_cast<std::int32_t>(connectionId);
    request.targetId = static_cast<std::int32_t>(targetId);
    request.requestId = requestId;
    request.numCategories = extra;
    request.size = size;
    const bool served = PreviewCallback_OverwriteKcf_Start(request);
    if (served)
        manager->kcfSentToGame.exchange(true);
    return served ? 1 : 0;
}

std::int32_t OnNotInGameData(KfPreviewManager* manager, const std::uint8_t* guid, const std::string& name)
{
    manager->RunOnMainThread([&] {
        if (!Connected(manager))
            return;
        WarnIfKcbBeforeKcf(manager);
        KfOoCueSheet* cueSheet = FindRequestedCueSheet(manager, guid, name);
        if (cueSheet == nullptr)
            return;
        if (!cueSheet->GetIngamePreviewUpdateFlag())
            Log(3, Args(PreviewText("CueSheet(%1) is set not to be used with in-game preview."), {name}));
        else
            Log(3, Args(PreviewText("The game-data (%1) embedded in the application is not in-game data."), {name}));
    });
    return 0;
}

std::int32_t Dispatch(KfPreviewManager* manager, std::uint32_t connectionId, PreviewCallbackCommand command,
                      std::int32_t size, std::uint32_t targetId, const std::uint8_t* guid, std::int32_t extra,
                      std::int32_t requestId, const std::string& name)
{
    switch (command) {
    case KcbRequest:
        return OnKcbRequest(manager, connectionId, size, targetId, guid, extra, requestId, name);
    case KcbReleased:
        return Connected(manager) ? OnKcbReleased(manager, guid, requestId) : 0;
    case DisconnectRequest:
        if (!Connected(manager))
            return 0;
        Log(0, PreviewText("The in-game connection is terminated because connection termination was requested."));
        manager->closeRequested.exchange(true);
        return 0;
    case KcfRequest:
        return OnKcfRequest(manager, connectionId, size, targetId, extra, requestId, name);
    case NotInGameData:
        return OnNotInGameData(manager, guid, name);
    }
    return 0;
}

} // namespace

std::int32_t PreviewCallback(std::uint32_t connectionId, PreviewCallbackCommand command, std::int32_t size,
                             std::uint32_t targetId, const std::uint8_t* guid, std::int32_t extra,
                             std::int32_t requestId, const char* name)
{
    KfPreviewManager* manager = Manager();
    if (manager == nullptr)
        return 0;
    const auto code = static_cast<std::int32_t>(command);
    Log(2, "DEBUG#[Preview - Preview] command : " + std::to_string(code));
    // A release or an end of the connection waits for nothing and is done in
    // order with what follows it: it takes no turn of its own, and one
    // refused while a request is served would be lost for good.
    const bool takesTurn = command != KcbReleased && command != DisconnectRequest;
    if (takesTurn && manager->progressMuted.exchange(true)) {
        Log(4, "ERR#Canceled the prevessing as preview callback is being precessed. command:" + std::to_string(code));
        return 0;
    }
    std::int32_t result = 0;
    try {
        static const std::uint8_t kNoGuid[16] = {};
        result = Dispatch(manager, connectionId, command, size, targetId, guid != nullptr ? guid : kNoGuid, extra,
                          requestId, name != nullptr ? name : "");
    } catch (const std::exception& failure) {
        Log(4, std::string("ERR#The request of the game (command ") + std::to_string(code) +
                   ") failed: " + failure.what());
        manager->inGameTransferActive.exchange(false);
        result = 0;
    } catch (...) {
        Log(4, "ERR#The request of the game (command " + std::to_string(code) + ") failed.");
        manager->inGameTransferActive.exchange(false);
        result = 0;
    }
    if (takesTurn)
        manager->progressMuted.exchange(false);
    return result;
}

KfOoCueSheet* FindCueSheetByGuid(const std::vector<KfOoCueSheet*>& cueSheets, const std::uint8_t* guid)
{
    if (guid == nullptr)
        return nullptr;
    qiv_uuid asReceived;
    std::memcpy(&asReceived, guid, sizeof asReceived);
    qiv_uuid reversed;
    qiv_uuid::SwapByteOrder(asReceived, reversed);
    for (KfOoCueSheet* cueSheet : cueSheets) {
        const qiv_uuid& identity = cueSheet->GetOoUniqId();
        if (std::memcmp(&identity, &asReceived, sizeof identity) == 0 ||
            std::memcmp(&identity, &reversed, sizeof identity) == 0)
            return cueSheet;
    }
    return nullptr;
}

// --- KCB ---------------------------------------------------------------------------

bool PreviewCallback_OverwriteKcb_Start(const KfPreviewKcbRequest& request)
{
    Log(2, "DEBUG#[Preview - PreviewCallback_OverwriteKcb_Start] " + request.cueSheetName);
    return OverwriteKcb(request);
}

bool OverwriteKcb(const KfPreviewKcbRequest& request)
{
    KfPreviewManager* manager = Manager();
    manager->inGameTransferActive.exchange(true);
    // Built on the main thread; what fails there is answered here.
    std::shared_ptr<KfPreviewKcbInfo> record;
    bool built = false;
    std::string failedFile;
    const bool ran = manager->RunOnMainThread([&] {
        const std::string buildError =
            PreviewText("ERR#KCB Build error, failed to build KCB from in-game preview request.");
        std::shared_ptr<KfPreviewKcfInfo> kcf = manager->GetInGameKcfInfo();
        if (kcf == nullptr || kcf->kcfBuildData == nullptr) {
            if (manager->MakeInGameKcf() != 0) {
                Log(4, buildError);
                return;
            }
            kcf = manager->GetInGameKcfInfo();
            if (kcf != nullptr && !manager->kcfSentToGame.load())
                kcf->requestedByGame = false;
        }
        record = manager->GetInGameKcbInfo(request.cueSheet);
        const bool created = record == nullptr;
        if (created) {
            record = manager->CreateInGameKcbInfo(request.cueSheet, nullptr);
            record->cueSheet = request.cueSheet;
        } else {
            record->transferredMark = false;
        }
        if (created || record->NeedsRebuild()) {
            if (manager->BuildInGameKcb(record) != 0)
                record->buildState = PreviewKestoBinaryBase::kFailed;
            if (record->buildState != PreviewKestoBinaryBase::kBuilt) {
                record->transferredMark = false;
                Log(4, buildError);
                return;
            }
            manager->AddInGameBinary(record);
        }
        record->sizeLimit = request.size;
        const std::int32_t check = manager->CheckInGameBinarySize(record);
        if (check != 1) {
            record->buildState = check;
            failedFile = record->filePath;
            return;
        }
        built = true;
    });
    if (!ran || !built) {
        // A connection that ended takes no answer.
        if (ran)
            OverwriteKcb_End(request, failedFile, false);
        manager->inGameTransferActive.exchange(false);
        return false;
    }
    Log(2, "OverWrite Kcb Start");
    const std::int32_t transferId = qivKestoPreview_SendBinary(manager->GetClient(), request.connectionId, kKcb,
                                                               record->filePath.c_str(), request.requestId);
    const bool sent = transferId > 0;
    if (!sent)
        Log(4, Args(PreviewText("Failed to transfer in-game KCB. (%1)"), {record->filePath}));
    Log(2, "OverWrite Kcb End");
    if (sent) {
        std::lock_guard<std::mutex> lock(manager->GetImpl().inGameMutex);
        record->transferredMark = true;
        record->sentMark = true;
        record->transferId = transferId;
        record->SetNeedsRebuild(false);
    }
    Log(2, Args("Send Kcb : %0", {record->filePath}));
    OverwriteKcb_End(request, record->filePath, sent);
    manager->inGameTransferActive.exchange(false);
    return true;
}

bool OverwriteKcb_End(const KfPreviewKcbRequest& request, const std::string& fileName, bool ok)
{
    KfPreviewManager* manager = Manager();
    const std::string& name = request.cueSheetName;
    if (qivKestoPreview_SendOverwriteResult(manager->GetClient(), request.connectionId, kKcb, request.requestId,
                                            ok ? 1 : 0) == 1) {
        if (ok)
            Log(0, Args(PreviewText("CueSheet(%1) has been transferred. (%2)"), {name, fileName}));
        else
            Log(3, Args(PreviewText("CueSheet(%1) could not be created on the tool side. Preview using application "
                                    "side KCB."),
                        {name}));
        manager->MarkInGameBinariesChanged();
        return true;
    }
    Log(4, Args(PreviewText("Failed to transfer in-game CueSheet (%1). If this error appears repeatedly, please "
                            "reconnect the in-game connection."),
                {name}));
    return false;
}

// --- KCF ---------------------------------------------------------------------------

namespace {

const char* const kKcfNotCreated =
    "KCF could not be created on the tool side. In-game preview uses KCF loaded by the application.";
const char* const kKcfNotTransferred =
    "Failed to transfer in-game KCF. If this error appears repeatedly, please reconnect the in-game connection.";

void SendKcfFailure(KfPreviewManager* manager, const KfPreviewKcfRequest& request)
{
    if (qivKestoPreview_SendOverwriteResult(manager->GetClient(), request.connectionId, kKcf, request.requestId, 0) ==
        1) {
        Log(3, PreviewText(kKcfNotCreated));
        manager->MarkInGameBinariesChanged();
    } else {
        Log(4, PreviewText(kKcfNotTransferred));
    }
}

} // namespace

bool PreviewCallback_OverwriteKcf_Start(const KfPreviewKcfRequest& request)
{
    KfPreviewManager* manager = Manager();
    manager->inGameTransferActive.exchange(true);
    Log(2, "DEBUG#[Preview - PreviewCallback_OverwriteKcf_Start]");
    enum class Prepared { NotBuilt, NoFile, TooLarge, Ready } prepared = Prepared::NotBuilt;
    std::shared_ptr<KfPreviewKcfInfo> record;
    const bool ran = manager->RunOnMainThread([&] {
        record = manager->GetInGameKcfInfo();
        if (record != nullptr)
            record->transferredMark = false;
        if ((record == nullptr || record->NeedsRebuild()) && manager->MakeInGameKcf() != 0) {
            Log(4, PreviewText("ERR#KCF Build error, failed to build KCF from in-game preview request."));
            if (record != nullptr)
                record->buildState = PreviewKestoBinaryBase::kFailed;
            return;
        }
        record = manager->GetInGameKcfInfo();
        if (record == nullptr) {
            prepared = Prepared::NoFile;
            return;
        }
        record->sizeLimit = request.size;
        // A count the 16-bit capacity cannot hold is never too few.
        record->categoryCapacity = static_cast<std::int16_t>(std::min<std::int32_t>(request.numCategories, 0x7FFF));
        record->requestedByGame = true;
        if (record->filePath.empty()) {
            record->sentMark = false;
            record->buildState = PreviewKestoBinaryBase::kFailed;
            prepared = Prepared::NoFile;
            return;
        }
        record->fileSize = static_cast<std::int32_t>(
            std::min<long long>(SprockQt::FileUtility::GetFileSize(record->filePath), 0x7FFFFFFF));
        const std::int32_t check = manager->CheckInGameBinarySize(record);
        if (check != 1) {
            record->buildState = check;
            prepared = Prepared::TooLarge;
            return;
        }
        prepared = Prepared::Ready;
    });
    if (!ran) {
        manager->inGameTransferActive.exchange(false);
        return false;
    }
    switch (prepared) {
    case Prepared::NotBuilt:
    case Prepared::NoFile:
        SendKcfFailure(manager, request);
        manager->inGameTransferActive.exchange(false);
        return false;
    case Prepared::TooLarge:
        manager->inGameTransferActive.exchange(false);
        OverwriteKcf_End(request, record->filePath, false);
        return false;
    case Prepared::Ready:
        break;
    }
    const bool sent = qivKestoPreview_SendBinary(manager->GetClient(), request.connectionId, kKcf,
                                                 record->filePath.c_str(), request.requestId) != 0;
    if (!sent)
        Log(4, Args(PreviewText("Failed to transfer in-game KCF.In-game preview uses KCF loaded by the application "
                                "and disable partial KCF updates.(%1)"),
                    {record->filePath}));
    {
        std::lock_guard<std::mutex> lock(manager->GetImpl().inGameMutex);
        record->SetNeedsRebuild(false);
        record->transferredMark = true;
        record->sentMark = true;
    }
    const bool answered = OverwriteKcf_End(request, record->filePath, sent);
    manager->inGameTransferActive.exchange(false);
    return answered;
}

bool OverwriteKcf_End(const KfPreviewKcfRequest& request, const std::string& fileName, bool ok)
{
    KfPreviewManager* manager = Manager();
    if (qivKestoPreview_SendOverwriteResult(manager->GetClient(), request.connectionId, kKcf, request.requestId,
                                            ok ? 1 : 0) == 1) {
        if (ok)
            Log(0, Args(PreviewText("KCF has been transferred. (%1)"), {fileName}));
        else
            Log(3, PreviewText(kKcfNotCreated));
        manager->MarkInGameBinariesChanged();
        return true;
    }
    Log(4, PreviewText(kKcfNotTransferred));
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
