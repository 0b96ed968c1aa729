#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomConfig;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
}

// The preview's records of what lives on a target: its players and the
// binaries built for it.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

// A binary built for a target, held through shared references: the
// manager's lists and a player playing from it may hold the same record.
class PreviewKestoBinaryBase {
public:
    virtual ~PreviewKestoBinaryBase() = default;

    // Build status: 1 built, 2 failed; any other value is the code of the
    // failed size check.
    static constexpr std::int32_t kBuilt = 1;
    static constexpr std::int32_t kFailed = 2;

    // When set, a size refusal is also broadcast as preview event 56.
    bool notifyFlag = false;
    std::int32_t size = 0;
    // The id under which the binary was sent to a game; 0 before.
    std::int32_t transferId = 0;
    // A KCB's cue sheet path in the object tree.
    std::string path;
    std::string fileName;
    std::int32_t sizeLimit = 0;
    bool rebuildFlag = false;
    std::int32_t status = 0;
    bool sentMark = false;
    bool transferredMark = false;
};

// One cue sheet's KCB.
class KfPreviewKcbInfo : public PreviewKestoBinaryBase {
public:
    KfCore::KfOoCueSheet* cueSheet = nullptr;
    // The object whose preview made the binary.
    Selka::Selka2Object* previewedObject = nullptr;
    std::vector<Selka::Selka2Object*> cues;
    // Cues reached through embedded link cues.
    std::vector<Selka::Selka2Object*> linkCues;
    // The cue-sheet item on the previewer; 0 while none is loaded.
    std::int32_t runtimeId = 0;
};

// The KCF.
class KfPreviewKcfInfo : public PreviewKestoBinaryBase {
public:
    // The categories the game's KCF was built with; negative when unknown.
    std::int16_t categoryCapacity = -1;
    bool requestedByGame = false;
    // The configuration the build made; empty until the KCF was built.
    std::shared_ptr<KfTomObjects::KfTomConfig> buildResult;
};

// An object played on a player, with the binary it plays from.
struct KfPreviewPlayedObject {
    Selka::Selka2Object* object = nullptr;
    std::shared_ptr<PreviewKestoBinaryBase> binary;
};

// One player on the target.
class KfPreviewPlayerInfo {
public:
    // Called under the manager's player mutex.
    void Add(Selka::Selka2Object* object, std::shared_ptr<PreviewKestoBinaryBase> binary);

    // The id on the target; -1 while none.
    std::int32_t playerId = -1;
    std::vector<KfPreviewPlayedObject> playingItems;
    float sourcePosition[3] = {};
    float sourceVelocity[3] = {};
    float sourceCone[3] = {};
};

using KfPreviewBinaryList = std::vector<std::shared_ptr<PreviewKestoBinaryBase>>;

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
