#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomConfig;
class KfTomCueSheet;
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
    // Same object path (byte for byte) and runtime id.
    virtual bool Equals(const PreviewKestoBinaryBase& other) const
    {
        return objectPath == other.objectPath && runtimeId == other.runtimeId;
    }
    // The KCB's or the KCF's rebuild flag.
    virtual void SetNeedsRebuild(bool flag) = 0;
    virtual bool NeedsRebuild() const = 0;

    // Build state: 0 not built, 1 built, 2 the last build failed; any other
    // value is the code of a failed in-game size check.
    static constexpr std::int32_t kBuilt = 1;
    static constexpr std::int32_t kFailed = 2;

    // Registered on the previewer.
    bool loaded = false;
    bool inGameFlag = true;
    // Registered from memory data: released through the direct release.
    bool loadedFromData = false;
    std::int32_t buildState = 0;
    std::int32_t fileSize = 0;
    // The id on the previewer: 0 not registered (or a failed registration),
    // -1 never registered or released.
    std::int32_t runtimeId = -1;
    // The object path of what the binary was built from.
    std::string objectPath;
    std::string filePath;
    std::int32_t sizeLimit = 0;
    // When set, an in-game size refusal is also broadcast as preview event 56.
    bool notifyFlag = false;
    // The id under which the binary was sent to a game; 0 before.
    std::int32_t transferId = 0;
    bool sentMark = false;
    bool transferredMark = false;
};

// One cue sheet's KCB.
class KfPreviewKcbInfo : public PreviewKestoBinaryBase {
public:
    void SetNeedsRebuild(bool flag) override { kcbRebuild = flag; }
    bool NeedsRebuild() const override { return kcbRebuild; }

    KfCore::KfOoCueSheet* cueSheet = nullptr;
    // The object the KCB is prepared for.
    Selka::Selka2Object* targetObject = nullptr;
    Selka::Selka2Object* updatingCue = nullptr;
    std::vector<Selka::Selka2Object*> programList;
    // Cues related to the target (link destinations and action targets);
    // the second list also gets the related cues whose cue sheets were sent.
    std::pair<std::vector<Selka::Selka2Object*>, std::vector<Selka::Selka2Object*>> relatedCues;
    // The build objects of the last KCB build.
    std::shared_ptr<KfTomObjects::KfTomCueSheet> kcbBuildData;
    bool kcbRebuild = false;
    bool kwbRebuild = true;
    // Still registered although `loaded` was cleared for a rebuild.
    bool stillRegistered = false;
    bool singleCueBuild = false;
    // The stream wave banks of the last wave-bank build, kept here so that a
    // KCB rebuilt without its banks gets them attached again.
    std::vector<std::string> streamKwbFiles;
    // Where the last wave-bank build wrote (its two paths) and what it left
    // on the cue sheet; a change of target, language, mode or kind changes
    // the paths and so rebuilds the banks.
    std::string builtKwbTempPath;
    std::string builtStreamKwbPath;
    std::string bankOutputPath;
    std::string bankStreamFilePath;

    std::vector<std::string> GetStreamKwbFiles() const { return cueSheet != nullptr ? streamKwbFiles : std::vector<std::string>{}; }
};

// The KCF.
class KfPreviewKcfInfo : public PreviewKestoBinaryBase {
public:
    void SetNeedsRebuild(bool flag) override { kcfRebuild = flag; }
    bool NeedsRebuild() const override { return kcfRebuild; }

    bool kcfRebuild = true;
    std::int16_t inGameRequestValue = 0;
    // The categories the game's KCF was built with; negative when unknown.
    std::int16_t categoryCapacity = -1;
    bool requestedByGame = false;
    // The configuration the build made; empty until the KCF was built.
    std::shared_ptr<KfTomObjects::KfTomConfig> kcfBuildData;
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
    bool HasKcbInfo(const PreviewKestoBinaryBase* binary) const;

    // The id on the target; -1 while none.
    std::int32_t playerId = -1;
    std::vector<KfPreviewPlayedObject> playingItems;
    float sourcePosition[3] = {};
    float sourceVelocity[3] = {};
    float sourceCone[3] = {};
    // Only then are the TAVEN values sent before every start (false for the
    // session players).
    bool sendsTavenValues = true;
    std::map<std::int32_t, float> tavenValues;
    // A MIDI channel's note-on player: its channel, the bank whose KCB it
    // holds (-1 none), the bank the last complete bank select chose, the
    // TAVEN control controller 16 chose and the bank select being put
    // together from controllers 0 and 32.
    std::int32_t midiChannel = -1;
    std::int32_t bankIndex = -1;
    std::int32_t pendingBank = 0;
    std::int32_t tavenControlId = 0;
    std::int32_t bankSelect = 0;
};

using KfPreviewBinaryList = std::vector<std::shared_ptr<PreviewKestoBinaryBase>>;

// A custom plug-in effect of a mixer as the previewer runs it: where it
// sits and the plug-in manager's record of its instance (an address of this
// process, which only the in-process previewer can use).
struct KfPreviewPluginRecord {
    // 0 the current mixer's rack, 5 the pass-through rack.
    std::int32_t rackType = 0;
    std::string busName;
    std::int32_t effectIndex = -1;
    std::int32_t instanceId = 0;
    std::int32_t pluginType = 0;
    // The owner's path, "/", then the effect's name.
    std::string path;
    void* previewRecord = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
