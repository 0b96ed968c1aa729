#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "preview/transport/HostConnector.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
}

// A game in in-game preview asks for the KCF once and for one KCB per cue
// sheet it loads; the connector hands every request to PreviewCallback,
// which has the manager build the binary, checks it against the space the
// game reserved, sends it and answers. Requests of the game arrive on the
// connection's threads; one is served at a time. What reads or changes the
// project runs on the main thread (the request's thread waits for it);
// what goes to the game is sent from the request's own thread.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

// Non-zero when the request was served; 0 when not, and the connector then
// answers a KCB or KCF request as failed unless it was answered already.
std::int32_t PreviewCallback(std::uint32_t connectionId, PreviewCallbackCommand command, std::int32_t size,
                             std::uint32_t targetId, const std::uint8_t* guid, std::int32_t extra,
                             std::int32_t requestId, const char* name);

struct KfPreviewKcbRequest {
    std::int32_t connectionId = 0;
    std::int32_t targetId = 0;
    std::int32_t size = 0;
    std::int32_t requestId = 0;
    KfCore::KfOoCueSheet* cueSheet = nullptr;
    std::int32_t numStreamKwb = 0;
    // The cue sheet's name, taken on the main thread for the messages.
    std::string cueSheetName;
};

struct KfPreviewKcfRequest {
    std::int32_t connectionId = 0;
    std::int32_t targetId = 0;
    std::int32_t requestId = 0;
    std::int32_t numCategories = 0;
    std::int32_t size = 0;
};

bool PreviewCallback_OverwriteKcb_Start(const KfPreviewKcbRequest& request);
bool OverwriteKcb(const KfPreviewKcbRequest& request);
bool OverwriteKcb_End(const KfPreviewKcbRequest& request, const std::string& fileName, bool ok);
bool PreviewCallback_OverwriteKcf_Start(const KfPreviewKcfRequest& request);
bool OverwriteKcf_End(const KfPreviewKcfRequest& request, const std::string& fileName, bool ok);

// The first cue sheet whose identity is the GUID as received or with its
// first three fields byte-reversed (a GUID sent in big-endian field order).
KfCore::KfOoCueSheet* FindCueSheetByGuid(const std::vector<KfCore::KfOoCueSheet*>& cueSheets,
                                         const std::uint8_t* guid);

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
