#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editing/KfTavenCreation.h"
#include "framework/reflection/TypeInfo.h"

class QObject;

namespace Qivx::Selka {
class Selka2Object;
}

// The dialogs that object creation asks the user through. Creation fills
// their first values, the runner shows them and answers the values they
// were accepted with, or nothing when they were rejected; creation then
// makes the objects itself. The windowed programs install a runner that
// shows the dialogs; until one is installed the logged runner answers.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoBusMap;
class KfOoCueSheet;
class KfOoProjectV2;
class KfOoSelector;
class KfOoTargetPreviewSettingMap;

// The dialogs' window titles, as the logged runner names them too.
inline constexpr const char* kAddMarkerTitle = "Add Marker";
inline constexpr const char* kAddSoundProgramBankTitle = "Add Sound Program Bank";
inline constexpr const char* kAddMixerTavenTitle = "Add Mixer Taven";
inline constexpr const char* kAddTavenTitle = "Add Taven";
inline constexpr const char* kAddExternalCueLinkTitle = "Add External Cue Link";
inline constexpr const char* kAddWorkUnitTitle = "Add Work Unit";
inline constexpr const char* kAddLanguageSettingTitle = "Add Language Setting";
inline constexpr const char* kCreateSelectorLabelTitle = "Create Selector Label";
inline constexpr const char* kCreateTargetConfigTitle = "Create Target Config";

// Where a dialog runs: the core manager whose prompt shows it and answers
// its message boxes, and the window that owns it (none: a window of its own).
struct KfCreationDialogContext {
    KfCoreManager* coreManager = nullptr;
    QObject* dialogParent = nullptr;
};

// A marker on the timeline of a cue or sub-synth, and the values it starts
// with (those of a dialog that nobody changed).
struct KfMarkerDialogInput {
    Selka::Selka2Object* parent = nullptr;
    double startTime = 0.0;
    double endTime = 2000.0;
    bool infiniteLoop = true;
    int loopCount = 1;
};

struct KfMarkerChoice {
    // One of the five marker classes.
    TypeInfo type = TypeInfoOfVoid();
    std::string name;
    double startTime = 0.0;
    double endTime = 0.0;
    bool infiniteLoop = true;
    int loopCount = 1;
    int callbackId = 0;
    std::string callbackTag;
};

inline constexpr int kDefaultNumPrograms = 8;

struct KfSoundProgramBankDialogInput {
    // The names of the banks beside the new one, compared with letter case.
    std::vector<std::string> existingNames;
    std::string name;
};

struct KfSoundProgramBankChoice {
    std::string name;
    int programs = kDefaultNumPrograms;
};

// A new mixer TAVEN under a DSP setting, or (graph mode) one more graph of
// the mixer TAVEN that `parent` is.
struct KfMixerTavenDialogInput {
    Selka::Selka2Object* parent = nullptr;
    std::string name;
    bool graphMode = false;
};

struct KfTavenDialogInput {
    Selka::Selka2Object* parent = nullptr;
    std::string name;
};

struct KfExternalCueLinkDialogInput {
    KfOoProjectV2* project = nullptr;
};

struct KfExternalCueLinkChoice {
    std::string cueName = "LinkCue";
    int cueId = 0;
    // None for "None".
    KfOoCueSheet* cueSheet = nullptr;
    int lengthMs = 1000;
};

struct KfWorkUnitDialogInput {
    // Every work unit of the project, upper-cased.
    std::vector<std::string> existingNames;
    std::string name;
    std::vector<KfOoBusMap*> busMaps;
    KfOoBusMap* currentBusMap = nullptr;
};

struct KfWorkUnitChoice {
    std::string name;
    // The chosen bus map's object path; empty for none.
    std::string busMapPath;
    bool manageMaterialsLocally = true;
};

// The names, reference folder names and output folder names of the
// language settings beside the new one.
struct KfLanguageSettingDialogInput {
    std::string name;
    std::vector<std::string> existingNames;
    std::vector<std::string> existingReferenceFolders;
    std::vector<std::string> existingOutputFolders;
};

struct KfLanguageSettingChoice {
    std::string name;
    std::string referenceFolderName;
    std::string outputFolderName;
};

struct KfSelectorLabelDialogInput {
    KfOoSelector* selector = nullptr;
    std::string name;
    // Proposed when the selector has no label yet.
    bool setToDefault = false;
};

struct KfSelectorLabelChoice {
    std::string name;
    bool setToDefault = false;
};

// A target configuration of the class, with the preview setting it uses.
struct KfTargetConfigDialogInput {
    TypeInfo type = TypeInfoOfVoid();
    std::string name;
};

struct KfTargetConfigChoice {
    std::string name;
    // The map that links the new configuration to its preview setting,
    // already added to the project's user settings (undoably); null when the
    // project keeps no user settings. The creation names it and links it.
    KfOoTargetPreviewSettingMap* previewSettingMap = nullptr;
};

class IKfCreationDialogRunner {
public:
    virtual ~IKfCreationDialogRunner() = default;

    virtual std::optional<KfMarkerChoice> RunAddMarker(const KfCreationDialogContext& context,
                                                       const KfMarkerDialogInput& input) = 0;
    virtual std::optional<KfSoundProgramBankChoice>
    RunCreateSoundProgramBank(const KfCreationDialogContext& context, const KfSoundProgramBankDialogInput& input) = 0;
    virtual std::optional<KfAddMixerTavenChoice> RunAddMixerTaven(const KfCreationDialogContext& context,
                                                                  const KfMixerTavenDialogInput& input) = 0;
    virtual std::optional<KfAddTavenChoice> RunAddTaven(const KfCreationDialogContext& context,
                                                        const KfTavenDialogInput& input) = 0;
    virtual std::optional<KfExternalCueLinkChoice>
    RunCreateExternalCueLink(const KfCreationDialogContext& context, const KfExternalCueLinkDialogInput& input) = 0;
    virtual std::optional<KfWorkUnitChoice> RunCreateWorkUnit(const KfCreationDialogContext& context,
                                                              const KfWorkUnitDialogInput& input) = 0;
    virtual std::optional<KfLanguageSettingChoice>
    RunAddLanguageSetting(const KfCreationDialogContext& context, const KfLanguageSettingDialogInput& input) = 0;
    virtual std::optional<KfSelectorLabelChoice>
    RunCreateSelectorLabel(const KfCreationDialogContext& context, const KfSelectorLabelDialogInput& input) = 0;
    virtual std::optional<KfTargetConfigChoice>
    RunCreateTargetConfig(const KfCreationDialogContext& context, const KfTargetConfigDialogInput& input) = 0;
};

// The runner of programs without a window: nobody could answer, so every
// dialog is rejected at once, with a warning naming its title in the core
// manager's log, and nothing waits for a window no one sees.
class KfLoggedCreationDialogRunner final : public IKfCreationDialogRunner {
public:
    std::optional<KfMarkerChoice> RunAddMarker(const KfCreationDialogContext& context,
                                               const KfMarkerDialogInput& input) override;
    std::optional<KfSoundProgramBankChoice> RunCreateSoundProgramBank(const KfCreationDialogContext& context,
                                                                      const KfSoundProgramBankDialogInput& input) override;
    std::optional<KfAddMixerTavenChoice> RunAddMixerTaven(const KfCreationDialogContext& context,
                                                          const KfMixerTavenDialogInput& input) override;
    std::optional<KfAddTavenChoice> RunAddTaven(const KfCreationDialogContext& context,
                                                const KfTavenDialogInput& input) override;
    std::optional<KfExternalCueLinkChoice> RunCreateExternalCueLink(const KfCreationDialogContext& context,
                                                                    const KfExternalCueLinkDialogInput& input) override;
    std::optional<KfWorkUnitChoice> RunCreateWorkUnit(const KfCreationDialogContext& context,
                                                      const KfWorkUnitDialogInput& input) override;
    std::optional<KfLanguageSettingChoice> RunAddLanguageSetting(const KfCreationDialogContext& context,
                                                                 const KfLanguageSettingDialogInput& input) override;
    std::optional<KfSelectorLabelChoice> RunCreateSelectorLabel(const KfCreationDialogContext& context,
                                                                const KfSelectorLabelDialogInput& input) override;
    std::optional<KfTargetConfigChoice> RunCreateTargetConfig(const KfCreationDialogContext& context,
                                                              const KfTargetConfigDialogInput& input) override;
};

// The process's runner: the installed one, else the logged one. Main
// thread only.
IKfCreationDialogRunner& GetCreationDialogRunner();
// Not owned; null puts the logged runner back.
void SetCreationDialogRunner(IKfCreationDialogRunner* runner);

// The text the logged runner writes for a dialog of that title.
std::string DescribeRejectedCreationDialog(const std::string& title);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
