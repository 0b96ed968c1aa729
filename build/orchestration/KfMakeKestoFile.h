#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "build/messages/KfBuildMessageList.h"
#include "build/orchestration/KfBuildRecordText.h"
#include "platform/file/FileStamp.h"
#include "build/tables/MakeBinaryTableBase.h"
#include "framework/reflection/QivUuid.h"

namespace Qivx::Platform {
class DeferredCommits;
class ReplacingFile;
} // namespace Qivx::Platform

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfLanguageMaterialResolver;
class KfOoCueSheet;
class KfOoGlobalFolder;
class KfOoLanguageSetting;
class KfOoLanguageSettingFolder;
class KfOoProjectV2;
class KfOoSoundProgram;
class KfOoTargetConfigBase;
class KfOoUserSettings;
class KfOoWaveformSubFolder;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomConfig;
class KfTomCueSheet;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

struct EncodeJobEntry;
class OutputGroup;
class SourceDigestMemo;

// What a build item makes: 0 release build, 1 preview, 2 in-game build, 3
// in-game preview. Previews write below the project's cache folder; the
// in-game kinds add the "/inGamePreview" folder level.
using BuildKind = TomToBinary::BinaryType;

// The build worker: one build run (or one preview action) of the project
// that the core manager holds. It is the run's message list, routes what the
// converters, makers and encoders report into it, forms the output paths and
// makes and writes the binaries. It borrows every project object and sees
// the tree as it was when it was made; one thread uses it at a time.
class KfMakeKestoFile : public KfBuildMessageList {
public:
    // The build descriptions written from one record gathered from the
    // project (build/orchestration/descriptions/).
    class KfMakeFileIntermediateInfo;
    class KfMakeKcfCSharpFile;
    class KfMakeKcfJsonFile;
    class KfMakeKcbJsonFile;

    explicit KfMakeKestoFile(KfCore::KfCoreManager* coreManager);
    ~KfMakeKestoFile();

    // The project context: the project, global folder, language folder and
    // user settings directly below the root (exact classes) and every
    // language setting below the language folder, depth first.
    void InitializeProjectObjects(Selka::Selka2Object* root);

    KfCore::KfCoreManager* GetCoreManager() const { return mCoreManager; }
    KfCore::KfOoProjectV2* GetProject() const { return mProject; }
    KfCore::KfOoGlobalFolder* GetGlobalFolder() const { return mGlobalFolder; }
    KfCore::KfOoLanguageSettingFolder* GetLanguageSettingFolder() const { return mLanguageSettingFolder; }
    const std::vector<KfCore::KfOoLanguageSetting*>& GetLanguageSettings() const { return mLanguageSettings; }
    KfCore::KfOoUserSettings* GetUserSettings() const { return mUserSettings; }

    KfCore::KfOoTargetConfigBase* GetCurrentTarget() const { return mCurrentTarget; }
    void SetCurrentTarget(KfCore::KfOoTargetConfigBase* target) { mCurrentTarget = target; }
    BuildKind GetCurrentBuildKind() const { return mCurrentBuildKind; }
    void SetCurrentBuildKind(BuildKind kind) { mCurrentBuildKind = kind; }
    const std::shared_ptr<KfTomObjects::KfTomConfig>& GetLastConfig() const { return mLastConfig; }
    void SetLastConfig(std::shared_ptr<KfTomObjects::KfTomConfig> config) { mLastConfig = std::move(config); }
    const std::shared_ptr<KfTomObjects::KfTomCueSheet>& GetLastCueSheet() const { return mLastCueSheet; }
    // The build objects of a large cue sheet outweigh the project: a build
    // lets them go once what it writes beside the KCB has taken its part.
    void ReleaseLastCueSheet();
    bool GetSkipKwbBuild() const { return mSkipKwbBuild; }
    void SetSkipKwbBuild(bool skip) { mSkipKwbBuild = skip; }

    // The project's packed format versions, one byte per part, most
    // significant first; the newest versions without a project.
    std::uint32_t GetPackedKcfVersion() const;
    std::uint32_t GetPackedKcbVersion() const;

    // The lookup of a waveform's counterpart in a language (the language's
    // waveform folder, then the default language's), over the project's
    // language settings.
    KfCore::KfLanguageMaterialResolver FindWaveformByMaterialPath(KfCore::KfOoLanguageSetting* language) const;

    // --- routing ------------------------------------------------------------

    // The three callbacks that a converter or the table writer takes: errors
    // and warnings become messages and result texts, debug texts are dropped.
    TomToBinary::BinaryMessageCallbacks MakeConverterCallbacks();
    // Passes each message of the wave-bank maker (a list whose parent is this
    // worker) to this worker's callbacks at once, and folds its progress into
    // this worker's: its total and its steps count on top of the worker's
    // total and steps at the time of this call, and a stop request of the
    // worker stops it.
    void RouteWaveBankMaker(KfBuildMessageList& waveBankMaker);
    // The settings store is a file that each read opens: one read a build.
    bool ParallelEncodeOfBuild();
    // An error (level 4) or warning (level 3) message that is also a result text.
    void ReportError(const std::string& text);
    void ReportWarning(const std::string& text);

    // --- shared by the makers -------------------------------------------------

    // The identity recorded in the header of the KCB at the path; nil when
    // there is no such file, it carries none or it is damaged. Reads only the
    // header row and the identity's bytes.
    void GetExistingKcbGuid(std::string path, qiv_uuid& identity);
    // Whether the file, read as UTF-8 text, holds exactly the stream's text; an
    // unreadable file is an error message and false. The stream is read from
    // its current position, which is restored.
    bool IsSameAsFileText(std::string path, std::iostream& text);
    // Generated for sound-program banks.
    static bool IsSoundProgramCueSheetName(const std::string& name);
    // Equal, or equal once the first three fields of one are byte-reversed
    // (an identity stored in the other byte order).
    static bool IsSameIdentity(const qiv_uuid& a, const qiv_uuid& b);

    // --- output paths ------------------------------------------------------------

    // Every path is "/"-separated. A part that comes from the project (a name
    // or a language's output folder) may not lead out of its folder, and an
    // output root must not be empty: such a path is an error message and an
    // empty text (or false).

    // The current target's folder: below the build root for the release
    // kinds, below the project's preview cache for the preview kinds.
    std::string GetOutputRootFolder();
    // The user settings' absolute build root as it stands.
    std::string GetBuildRootPath() const;
    // The project's cache folder; empty without a project.
    std::string GetCacheFolderPath() const;
    std::string GetCacheFolder() const { return GetCacheFolderPath(); }
    // Whether an entry at the top of the cache folder (its name, and whether
    // it is a folder) is one builds of the project make: a record, the
    // preview cache, a target's or a cue sheet's folder, a folder the cue
    // sheets' record names, a file not yet whole. A clean of a cache folder
    // that is a link to a folder of the user's removes only those.
    std::function<bool(const std::string& name, bool isFolder)> CacheEntriesOfBuilds() const;
    // The same file below the cache folder instead of the output root.
    std::string GetCachePathFor(std::string path);
    // The KCF's name with ".kcf": the project's KCF name (or its name) without
    // the characters a file name cannot hold; a warning tells of a change.
    std::string GetKcfFileName(KfCore::KfOoProjectV2* project);
    // The language's prefix, the cue sheet's name and the language's suffix.
    std::string GetKcbBaseName(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoLanguageSetting* language);
    // "/" and the language's output folder, or empty.
    std::string GetLanguageFolder(KfCore::KfOoLanguageSetting* language);
    // The cue sheet's sub folders below its cue-sheet folder, each after a "/".
    std::string GetHierarchyFolder(KfCore::KfOoCueSheet* cueSheet);
    std::string GetKwbFileName(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoWaveformSubFolder* streamBankFolder,
                               KfCore::KfOoLanguageSetting* language);
    // The KCF, KCB, temporary wave-bank and stream wave-bank paths of one
    // build item below `rootFolder` (the output root of the current target
    // and kind when it is empty), creating the folders of the KCB and the
    // temporary wave bank. Without a cue sheet only the KCF path is set;
    // false without a target, and nothing is set then.
    bool MakeOutputPaths(std::string rootFolder, std::string& kcfPath, std::string& kcbPath,
                         std::string& kwbTempPath, std::string& kwbPath, KfCore::KfOoCueSheet* cueSheet,
                         KfCore::KfOoTargetConfigBase* target, KfCore::KfOoLanguageSetting* language, BuildKind kind,
                         bool hierarchy);
    // The paths a build item below `outputFolder` writes its KCB at (its
    // KCF at, without a cue sheet), of the release kind and, with `inGame`,
    // of the in-game kind; nothing is made and nothing reported. Empty when
    // they cannot be made.
    std::vector<std::string> StepOutputPaths(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                                             KfCore::KfOoLanguageSetting* language, const std::string& outputFolder,
                                             bool inGame, bool hierarchy);
    // A cue sheet's files below the output root of the target and kind.
    std::string GetKcbPath(KfCore::KfOoCueSheet* cueSheet, BuildKind kind, KfCore::KfOoLanguageSetting* language,
                           KfCore::KfOoTargetConfigBase* target, bool hierarchy, bool createFolders);
    std::string GetKwbTempPath(KfCore::KfOoCueSheet* cueSheet, BuildKind kind, KfCore::KfOoLanguageSetting* language,
                               KfCore::KfOoTargetConfigBase* target, bool hierarchy, bool createFolders);
    std::string GetKwbPath(KfCore::KfOoCueSheet* cueSheet, BuildKind kind, KfCore::KfOoLanguageSetting* language,
                           KfCore::KfOoTargetConfigBase* target, bool hierarchy, bool createFolders);
    // The files of a preview build of one object of a cue sheet (a cue, a
    // track, a sub-synth), in a folder of its own; empty unless the kind is 1.
    std::string GetObjectOutputFolder(Selka::Selka2Object* object, BuildKind kind,
                                      KfCore::KfOoLanguageSetting* language, KfCore::KfOoTargetConfigBase* target,
                                      bool hierarchy, bool createFolders);
    std::string GetObjectKcbPath(Selka::Selka2Object* object, BuildKind kind, KfCore::KfOoLanguageSetting* language,
                                 KfCore::KfOoTargetConfigBase* target, bool hierarchy, bool createFolders);
    std::string GetObjectKwbTempPath(Selka::Selka2Object* object, BuildKind kind,
                                     KfCore::KfOoLanguageSetting* language, KfCore::KfOoTargetConfigBase* target,
                                     bool hierarchy, bool createFolders);
    std::string GetObjectKwbPath(Selka::Selka2Object* object, BuildKind kind, KfCore::KfOoLanguageSetting* language,
                                 KfCore::KfOoTargetConfigBase* target, bool hierarchy, bool createFolders);

    // --- output files ------------------------------------------------------------

    // Puts the bytes at the path through a temporary file beside it, leaving
    // an identical file untouched. True when the path holds exactly the
    // bytes; `written` tells whether the file was created or changed. On
    // failure the file at the path stays as it was.
    bool WriteKestoFile(std::vector<std::uint8_t> bytes, std::string path, bool& written);

    // Converts the configuration for the target and, when `write` is set,
    // writes its KCF; counts one progress step. Null when nothing could be
    // made or written, or when the build is to stop. Within a run that
    // reuses configurations, a step that writes no KCF takes the one made
    // for the target and kind before.
    std::shared_ptr<KfTomObjects::KfTomConfig> MakeKcf(KfCore::KfOoTargetConfigBase* target, const std::string& kcfPath,
                                                       BuildKind kind, bool write);
    // Converts the cue sheet with the target's configuration and writes its
    // KCB, warning when it replaces the KCB of another cue sheet; records the
    // path in the cue sheet and counts one progress step. False when the KCB
    // cannot be made or written, or when the build is to stop.
    bool MakeKcb(KfCore::KfOoCueSheet* cueSheet, const std::string& kcbPath,
                 std::shared_ptr<KfTomObjects::KfTomConfig> config, KfCore::KfOoTargetConfigBase* target,
                 KfCore::KfOoLanguageSetting* language, BuildKind kind);
    // The next MakeKcb gives its KCB this identity instead of the cue
    // sheet's or a fresh one: a preview update replaces a registered KCB in
    // place, under the identity it was registered with.
    void KeepKcbGuidOnce(const qiv_uuid& identity) { mKeptKcbGuid = identity; }
    // For one build run over many cue sheets, whose configuration nothing
    // in the run changes: it is converted once a target and kind.
    void ReuseConfigurations() { mReuseConfigs = true; }
    // For one build run over many cue sheets: the banks, information files
    // and encode log of each step wait in `files` (a group the caller opened
    // on the thread before the step) to take their names with those of
    // later steps, after one flush for all of them, and the KCB reads the
    // banks where they wait. Null (the default): a step's banks take their
    // names before its KCB is made.
    void KeepBanksWaitingIn(Platform::DeferredCommits* files) { mWaitingFiles = files; }
    // Puts the files waiting in `files` in place and records the banks
    // among them that took their names; false when one could not be put in
    // place, each bank's and information file's failure said as its own
    // write says it and the others' named in `others`.
    bool FinishWaitingFiles(Platform::DeferredCommits& files, std::string& others);
    // The configurations converted in this process, for tests.
    static std::uint64_t ConfigurationsMadeForTests();

    // --- wave banks ------------------------------------------------------------

    // Gives every job its memory-bank and stream-bank index (-1: in no bank
    // of that kind), stored in its regions or waveforms, and fills the
    // internal list, the main stream list and the folder banks' lists in
    // bank order; records the bank paths in the cue sheet. False when a job
    // that shares an encoded file finds no job that encodes it.
    bool AssignKwbIndices(KfCore::KfOoCueSheet* cueSheet, std::vector<EncodeJobEntry>& jobs, std::string kwbTempPath,
                          std::string kwbPath, std::vector<std::string>& internalList,
                          std::vector<std::string>& streamList,
                          std::map<std::string, std::vector<std::string>>& additionalContents,
                          KfCore::KfOoLanguageSetting* language);
    // The stream banks of the cue sheet's last assignment and making: the
    // main stream bank and the folder banks, sorted, each once.
    const std::vector<std::string>& GetKwbStreamFilePaths(const KfCore::KfOoCueSheet* cueSheet) const;
    // The stream banks of an earlier making, for a KCB made against them.
    void SetKwbStreamFilePaths(const KfCore::KfOoCueSheet* cueSheet, std::vector<std::string> paths);
    // Encodes the cue sheet's waveforms and packs its internal bank (at the
    // temporary path), its stream bank and its folder banks, with a result
    // line per stream bank. True also when there is nothing to encode and
    // when the build is to stop.
    bool MakeKwb(KfCore::KfOoCueSheet* cueSheet, BuildKind kind, KfCore::KfOoTargetConfigBase* target,
                 KfCore::KfOoLanguageSetting* language, std::string kwbTempPath, std::string kwbPath,
                 std::uint16_t kwbHash);
    // The internal bank of the sound programs' waveforms.
    bool MakeSoundProgramKwb(std::vector<KfCore::KfOoSoundProgram*> programs, KfCore::KfOoCueSheet* cueSheet,
                             KfCore::KfOoTargetConfigBase* target, std::string kwbTempPath, std::uint16_t kwbHash);
    // Packs one bank and writes its information file beside it; a bank whose
    // information file already lists the same files is left as it is.
    bool MakeKwbFile(std::vector<std::string> files, std::string bankPath, std::uint16_t kwbHash);
    // Packs the bank in the cache and copies it to its path when it differs.
    bool MakeStreamKwbFile(std::vector<std::string> files, std::string bankPath, std::uint16_t kwbHash,
                           std::string& reason);
    // MakeKwbFile within the banks' group, the bytes also into `copy` (when
    // given); `packed` tells whether the bank was packed or left as it was.
    bool PackBank(std::vector<std::string> files, std::string bankPath, std::uint16_t kwbHash,
                  Platform::ReplacingFile* copy, bool& packed);
    // Puts the files of the group in place and records those of `packed`
    // (each bank's path and digest) that took their names, then forgets
    // them; false, with an error, when one could not be put in place. A
    // failed file that is neither a bank nor an information file is named
    // in `others` where given.
    bool FinishBanks(Platform::DeferredCommits& banks, std::vector<std::pair<std::string, std::string>>& packed,
                     std::string* others = nullptr);
    bool FinishBanks(Platform::DeferredCommits& banks) { return FinishBanks(banks, mPackedBanks); }
    bool MakeKwbBanks(KfCore::KfOoCueSheet* cueSheet, BuildKind kind, KfCore::KfOoTargetConfigBase* target,
                      KfCore::KfOoLanguageSetting* language, std::string kwbTempPath, std::string kwbPath,
                      std::uint16_t kwbHash);
    // One line per file: its index, "," and its path.
    static std::stringstream MakeKwbInfoText(const std::vector<std::string>& files);
    static std::vector<std::string> GetPackErrorMessages(std::uint32_t code, std::string bankPath);
    // "<folder>/<name>_<extension>_kwbInfo.txt" beside the bank.
    static std::string GetKwbInfoFilePath(const std::string& bankPath);
    // Where a stream bank is packed before it is copied out: below the
    // cache, keeping the target's folder level, or the bank's own path when
    // it already lies in the cache (previews). Empty with an error when
    // there is no cache folder.
    std::string GetStreamKwbWorkPath(const std::string& kwbPath);

    // --- checks and build items ---------------------------------------------------

    // Whether the cue sheets can be built for the kind (0 to 3); the reason
    // is reported when not. Relinks the globals and the cue sheets' work
    // units. True also for no cue sheets and when the build is to stop.
    bool CheckBuildable(std::vector<KfCore::KfOoCueSheet*> cueSheets, BuildKind kind);
    // The check before a release build, or before an in-game build.
    bool CheckBuildValidation(std::vector<KfCore::KfOoCueSheet*> cueSheets, bool inGame)
    {
        return CheckBuildable(std::move(cueSheets),
                              inGame ? TomToBinary::kBinaryInGameBuild : TomToBinary::kBinaryNormal);
    }
    // Copies the relink's error texts into the all-messages, error and
    // result lists, without callbacks.
    void AppendReLinkErrors(const std::vector<std::string>& errorTexts);

    // One item of a build run: the KCF of the target (no cue sheet, KCF
    // phase on) or the wave banks and KCB of the cue sheet for the target
    // and language, each ending with its OK/NG result line. With `inGame`
    // the release item is made first, then the in-game one.
    bool BuildItem(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                   KfCore::KfOoLanguageSetting* language, std::string outputFolder, bool inGame, bool copyToGameFolder,
                   bool kcfPhase, bool hierarchy, bool infoXml, bool csFile, bool cHeader);
    // An item of a cue sheet whose outputs are those its last build wrote:
    // nothing is made, and it ends with the result lines that build gave,
    // its stream banks' (`banks`) and its KCBs'; false when one is not there.
    // `kcbPaths` are its KCBs as StepOutputPaths made them, `stamps` files
    // as the step's check just found them on the disk.
    // Its banks (and with `infoXml` its information XMLs) stay its own for
    // the rest of the run, as a built item's do.
    bool ReportCurrentItem(const KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoLanguageSetting* language,
                           std::string outputFolder, const std::vector<std::string>& kcbPaths,
                           const std::vector<std::string>& banks = {},
                           const std::vector<std::pair<std::string, Platform::FileStamp>>& stamps = {},
                           bool infoXml = false);
    // Notes the copies into the game folder (their paths there) as the
    // sheet's for the run, unless another sheet's copy is at one of them:
    // then none is noted, and the answer is the first such copy, with its
    // sheet in `copiedBy`. That folder takes every sheet's copies by file
    // name alone; the languages of one sheet copy over each other there.
    std::string ClaimGameCopiesOfRun(const KfCore::KfOoCueSheet* cueSheet, const std::vector<std::string>& copies,
                                     const KfCore::KfOoCueSheet*& copiedBy);
    // Notes the information XMLs as the sheet's (and language's) for the
    // run; false, with an error naming both, for each another one holds: the
    // XML takes the sheet's name alone, without a language's prefix or suffix.
    bool ClaimInfoXmlsOfRun(const KfCore::KfOoCueSheet* cueSheet, const KfCore::KfOoLanguageSetting* language,
                            const std::vector<std::string>& paths);
    // True when the cue sheet asks to skip its wave banks and every bank it
    // needs is on disk.
    bool CanSkipKwbBuild(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                         KfCore::KfOoLanguageSetting* language, std::string kwbTempPath, std::string kwbPath);
    // The key the cue sheet's banks carry for the target: its wave-bank hash
    // when it is built with a key of its own, else 0.
    std::uint16_t GetKwbHashForBuild(KfCore::KfOoTargetConfigBase* target, KfCore::KfOoCueSheet* cueSheet) const;

    // --- single cue-sheet builds ------------------------------------------------

    // A preview's files of one cue sheet (or of the configuration alone),
    // below the project's cache folder: sets the target and the kind, 1 (3
    // in game), and makes them as MakePreviewFiles does.
    bool MakePreviewBinaries(KfCore::KfOoCueSheet* cueSheet, std::string& kcbPath, std::string& kcfPath,
                             KfCore::KfOoTargetConfigBase* target, KfCore::KfOoLanguageSetting* language,
                             bool hierarchy);
    bool MakeInGamePreviewBinaries(KfCore::KfOoCueSheet* cueSheet, std::string& kcbPath, std::string& kcfPath,
                                   KfCore::KfOoTargetConfigBase* target, KfCore::KfOoLanguageSetting* language,
                                   bool hierarchy);
    // The cue sheet's wave banks, the target's KCF with its C header and the
    // cue sheet's KCB with its C header, with the paths formed below the
    // project's folder and handed to the caller; without a cue sheet the KCF
    // and its header alone. Stops at the first failure; the configuration
    // and the cue-sheet build object stay as the last ones made.
    bool MakePreviewFiles(KfCore::KfOoCueSheet* cueSheet, std::string& kcbPath, std::string& kcfPath,
                          KfCore::KfOoTargetConfigBase* target, BuildKind kind,
                          KfCore::KfOoLanguageSetting* language, bool hierarchy);
    // The sound programs' generated cue sheet (named `cueSheetName` when it
    // is given), its internal wave bank and its KCB below the build root,
    // converted with the configuration; the KCB is made even when the bank
    // fails. Starts from empty error, message and result lists and ends with
    // one OK/NG line: the KCB's path, size with its unit and time.
    bool BuildSoundProgramBanks(std::vector<KfCore::KfOoSoundProgram*> soundPrograms,
                                std::shared_ptr<KfTomObjects::KfTomConfig> config, KfCore::KfOoTargetConfigBase* target,
                                BuildKind kind, std::string cueSheetName);

private:
    class TargetAndKind;
    class Quietly;

    // MakeOutputPaths without making a folder.
    bool OutputPathsOf(std::string rootFolder, std::string& kcfPath, std::string& kcbPath, std::string& kwbTempPath,
                       std::string& kwbPath, KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                       KfCore::KfOoLanguageSetting* language, BuildKind kind, bool hierarchy);

    // "OK" or "NG", the language, and the file's path, size in bytes and time,
    // those of `known` when given.
    static std::string MakeBankResultLine(bool ok, const std::string& languageName, const std::string& path,
                                          const Platform::FileStamp* known = nullptr);
    // A result text that also joins the all-messages list.
    void AddResultLine(const std::string& line);
    // The OK line of a bank made, now or, when it waits for its KCB, with it.
    void AddBankResultLine(const std::string& languageName, const std::string& path);
    // An output a build that succeeded did not leave on the disk.
    void ReportMissingOutput(const std::string& path);
    // An item's lists emptied and its output folder in "/" form.
    void StartItemTexts(std::string& outputFolder);
    // Notes the KCB as the programs'; false, with an error naming both, when
    // other programs' item of the run made it.
    bool ClaimSoundProgramKcb(const std::string& kcbPath, const std::vector<KfCore::KfOoSoundProgram*>& soundPrograms,
                              const std::string& cueSheetName);
    // Notes the banks as the sheet's (and language's) for the run; false,
    // with an error naming both, for each that another one already holds.
    bool ClaimBanksOfRun(const KfCore::KfOoCueSheet* cueSheet, const KfCore::KfOoLanguageSetting* language,
                         const std::vector<std::string>& banks);
    using ClaimsOfRun =
        std::map<std::string, std::pair<const KfCore::KfOoCueSheet*, const KfCore::KfOoLanguageSetting*>>;
    // Notes the files in `claims` as the sheet's (and language's); false for
    // each another one holds, with the error `text` (%1 the file, %2 and %3
    // the two).
    bool ClaimOfRun(ClaimsOfRun& claims, const std::string& text, const KfCore::KfOoCueSheet* cueSheet,
                    const KfCore::KfOoLanguageSetting* language, const std::vector<std::string>& paths);
    bool BuildItemVariant(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                          KfCore::KfOoLanguageSetting* language, const std::string& outputFolder, bool inGame,
                          bool copyToGameFolder, bool kcfPhase, bool hierarchy, bool infoXml, bool csFile,
                          bool cHeader);

    std::shared_ptr<KfTomObjects::KfTomConfig> MakeTomConfig(KfCore::KfOoTargetConfigBase* target, BuildKind kind);
    // Brings the stored parameter lists of the custom plug-in effects in use
    // up to date with their live instances, so that the KCF carries the
    // values the plug-ins really have.
    void RefreshCustomPluginParameters();

    // Each reports what is wrong and answers false.
    bool CheckOutputName(const std::string& name, const std::string& what, const Selka::Selka2Object* owner);
    bool CheckLanguageFolder(const std::string& folder, const KfCore::KfOoLanguageSetting* language);
    bool CheckBelow(const std::string& path, const std::string& root);
    bool OutputRootFolder(std::string& root, std::string& base);
    bool KcbBaseName(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoLanguageSetting* language, std::string& name);
    bool LanguageFolder(KfCore::KfOoLanguageSetting* language, std::string& folder);
    bool HierarchyFolder(KfCore::KfOoCueSheet* cueSheet, std::string& folder);
    bool CacheFolderOrError(std::string& folder);
    std::string CueSheetFilePath(KfCore::KfOoCueSheet* cueSheet, BuildKind kind,
                                 KfCore::KfOoLanguageSetting* language, KfCore::KfOoTargetConfigBase* target,
                                 bool hierarchy, bool createFolders, const char* extension);
    std::string ObjectFilePath(Selka::Selka2Object* object, BuildKind kind, KfCore::KfOoLanguageSetting* language,
                               KfCore::KfOoTargetConfigBase* target, bool hierarchy, bool createFolders,
                               const char* extension);

    KfCore::KfCoreManager* mCoreManager = nullptr;
    std::shared_ptr<KfTomObjects::KfTomConfig> mLastConfig;
    // Whether the last WriteKestoFile replaced its file: the descriptions
    // of an output left as it was wait for the build's end.
    bool mLastOutputReplaced = false;
    bool WriteKestoFileOnce(std::vector<std::uint8_t> bytes, std::string path, bool& written);
    // The stream banks of the item under way, whole beside their paths and
    // put in place with its KCB, or dropped when the KCB is not written.
    std::unique_ptr<OutputGroup> mBanksOfKcb;
    // While MakeKcb writes the KCB that the banks above belong to.
    bool mWritingKcb = false;
    // The language and path of each bank above, reported once the KCB is.
    std::vector<std::pair<std::string, std::string>> mBankLinesOfKcb;
    // While MakeKwb packs: its banks wait for the group's flush, and each
    // packed bank's path and digest for the record made once it is in place.
    bool mBankGroupOpen = false;
    std::vector<std::pair<std::string, std::string>> mPackedBanks;
    // The group of KeepBanksWaitingIn, and the banks packed into it that
    // wait there.
    Platform::DeferredCommits* mWaitingFiles = nullptr;
    std::vector<std::pair<std::string, std::string>> mWaitingBanks;
    std::string mLastPackedDigest;
    // The banks packed in this build by what they were packed from (the
    // layout and the digests of their contents): each one's path and digest.
    std::map<std::string, std::pair<std::string, std::string>> mTwinBanks;
    // The key of mTwinBanks for a bank of `files`; empty where an input's
    // bytes are not known from the cache's records.
    std::string BankTwinKey(const std::vector<std::string>& files, std::uint16_t kwbHash, SourceDigestMemo& records);
    // The bank of the same key packed earlier, put at `bankPath`: Named, a
    // second name of it in place, recorded as its copy; Copied, its bytes
    // written there and into `copy` (where given) as the packer writes a
    // bank, while it waits for its name, its digest taken. None with
    // `failure` empty where there is no such bank as it was packed (the
    // bank is packed instead); with `failure` saying why where a copy
    // failed part way.
    enum class TwinBank { None, Named, Copied };
    TwinBank TakeTwinBank(const std::string& key, const std::string& bankPath, Platform::ReplacingFile* copy,
                          SourceDigestMemo& records, std::string& failure);
    // Stream banks at their output paths that held their bank's bytes
    // already: the stamp each had then and the digest of those bytes.
    std::map<std::string, std::pair<Platform::FileStamp, std::string>> mKeptBankDigests;
    // The digest of a stream bank the build knows, empty where it does not.
    std::string KnownBankDigest(const std::string& path, SourceDigestMemo& records);
    std::shared_ptr<KfTomObjects::KfTomCueSheet> mLastCueSheet;
    KfCore::KfOoTargetConfigBase* mCurrentTarget = nullptr;
    BuildKind mCurrentBuildKind = TomToBinary::kBinaryNormal;
    KfCore::KfOoProjectV2* mProject = nullptr;
    KfCore::KfOoGlobalFolder* mGlobalFolder = nullptr;
    KfCore::KfOoLanguageSettingFolder* mLanguageSettingFolder = nullptr;
    std::vector<KfCore::KfOoLanguageSetting*> mLanguageSettings;
    KfCore::KfOoUserSettings* mUserSettings = nullptr;
    bool mSkipKwbBuild = false;
    // "EnableParallelsEncode" as this build read it first.
    std::optional<bool> mParallelEncode;
    std::optional<qiv_uuid> mKeptKcbGuid;
    bool mReuseConfigs = false;
    std::map<std::pair<const KfCore::KfOoTargetConfigBase*, BuildKind>, std::shared_ptr<KfTomObjects::KfTomConfig>>
        mRunConfigs;
    // The build root of the item under way; the user settings' one outside items.
    std::string mItemOutputFolder;
    std::map<const KfCore::KfOoCueSheet*, std::vector<std::string>> mKwbStreamFilePaths;
    // The real path of each stream bank this worker assigned, with the sheet
    // and language it is of: a sheet's folder bank and another sheet's main
    // bank may have one name ("A" with the folder "B", and "A_B").
    ClaimsOfRun mBanksOfRun;
    // The same for the information XMLs: the languages "en_" and "ja_" of a
    // sheet without folders of their own name one.
    ClaimsOfRun mInfoXmlsOfRun;
    BuildRecordText::FolderRealPaths mRealPathsOfBanks;
    // The real path of each copy into the game folder of the run, with its sheet.
    std::map<std::string, const KfCore::KfOoCueSheet*> mGameCopiesOfRun;
    // The real path of each sound-program KCB this worker made, with its
    // programs and what they are: the bank "A_B" and the program B of the
    // bank A name one KCB.
    std::map<std::string, std::pair<std::vector<KfCore::KfOoSoundProgram*>, std::string>> mSoundProgramKcbsOfRun;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
