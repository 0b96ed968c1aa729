#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/file/FileStamp.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoCueSheet;
class KfOoLanguageSetting;
class KfOoTargetConfigBase;
class KfOoUserSettings;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// What the build records cost a run (the cue sheets' record and the whole
// project's: their digests, checks and writing), summed over every span
// timed so, on any thread.
class RecordTimer {
public:
    RecordTimer();
    ~RecordTimer();
    RecordTimer(const RecordTimer&) = delete;
    RecordTimer& operator=(const RecordTimer&) = delete;

    // The time summed since the last take, in nanoseconds.
    static std::int64_t TakeNs();

private:
    std::int64_t startNs_;
};

class PathWatch;

// What each cue sheet's last good build read and wrote, kept in one file
// beside the digest memo in the encode cache, so that a build converts only
// the cue sheets whose inputs changed. A step (target, cue sheet, language,
// in-game or not, and the real path of each output it writes) is known by a
// digest of what it reads, taken from the loaded tree rather than from
// files: the cue sheet's objects, the cue sheets its references reach,
// everything outside every cue sheet and every target but the step's own
// (the configuration, the materials, the options), the step's target, the
// digests of the material sources and MIDI files and the program, and the
// few values that no field holds but the binaries take (the plug-in a track
// is bound to, the control a TAVEN follows). Numbers are taken by their
// bits. Fields that a build itself sets are no input. With the digest
// the record keeps the stamps of every file the step wrote or left in place
// and the values of the fields it set, which a step that is skipped sets
// again. A step of a target's configuration is recorded by its files alone,
// and so is a step skipped for its language by the answer alone.
//
// As ninja's log does, the record tells the outputs no step names any more:
// a build removes from the folder it writes those that earlier builds of
// the project made and that are still as those builds left them, of a
// step built again, of a cue sheet, target or language gone and of a step
// whose outputs moved (another folder level, name or kind); a step merely
// not run this time keeps its outputs.
class CueSheetBuildRecord {
public:
    // Reads the last record and what lies outside every cue sheet. A project
    // without a file or a cache folder is never recorded.
    CueSheetBuildRecord(Selka::Selka2Object* projectRoot, KfCore::KfOoUserSettings* userSettings,
                        const std::string& cacheFolder);
    ~CueSheetBuildRecord();
    CueSheetBuildRecord(const CueSheetBuildRecord&) = delete;
    CueSheetBuildRecord& operator=(const CueSheetBuildRecord&) = delete;

    // The languages the run builds, in its order: a language's step reads
    // what the steps of the languages before it set on the tree.
    void SetLanguages(const std::vector<KfCore::KfOoLanguageSetting*>& languages);

    // Why a step wrote nothing: the sheet holds language data and the step
    // has no language, or the other way round.
    enum class Skip { None, LanguageMissing, NoLanguageData };

    struct Step {
        std::string key;
        // Empty when the inputs could not be told: the step is built and
        // not recorded; empty for a configuration's step, which is recorded
        // but never current.
        std::string digest;
        // Skipped for its language, a step writes nothing anywhere: it is
        // known without its outputs.
        std::string skipKey;
        std::string skipDigest;
        KfCore::KfOoCueSheet* cueSheet = nullptr;
        KfCore::KfOoTargetConfigBase* target = nullptr;
        KfCore::KfOoLanguageSetting* language = nullptr;
        bool inGame = false;
        bool configuration = false;
    };
    // `outputs` are the paths the step writes its KCB at (of each kind):
    // its record holds their real paths.
    Step MakeStep(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                  KfCore::KfOoLanguageSetting* language, bool inGame, const std::vector<std::string>& outputs);
    // The step that writes the target's KCF at `outputs`.
    Step MakeConfigurationStep(KfCore::KfOoTargetConfigBase* target, bool inGame,
                               const std::vector<std::string>& outputs);

    struct Taken {
        Skip skip = Skip::None;
        // The stream banks the step's last build left beside its KCBs.
        std::vector<std::string> banks;
        // Each of its files as the check found it, so that its result
        // lines need not look again.
        std::vector<std::pair<std::string, Platform::FileStamp>> stamps;
    };
    // True when the last good build of the step read what it reads now and
    // every file it left is still as it left it; the fields that build set
    // are then set again, and `taken` tells what it did.
    bool TakeIfCurrent(const Step& step, Taken* taken = nullptr);
    // Around a step that is built: what it writes and marks is noted, and
    // recorded when it succeeded; a failed step keeps its last record.
    void BeginStep(const Step& step);
    void EndStep(const Step& step, bool built);
    // A step that wrote nothing for its language, as the next build takes it.
    void RecordSkip(const Step& step, Skip skip);

    // Writes the record: the steps built well this time, and those of the
    // last record whose files are still as they were, and removes the
    // outputs no step names any more. `describedOnDisk` is false when side
    // files the steps made were held and not all written: this build's steps
    // then vouch for nothing, and nothing is removed.
    bool Write(bool describedOnDisk, std::string& why);

    static constexpr const char* kFileName = "CueSheetBuilds.txt";
    // Beside it, left by earlier versions: a clean build removes it.
    static constexpr const char* kFingerprintsFileName = "CueSheetPrints.txt";

    // For a clean build, read before the cache is deleted: the record with
    // no step current any more, only the files each step left, so that the
    // clean build still knows the outputs earlier builds made that no step
    // names any more. Empty when there is no record. WriteKept puts it back.
    static std::string KeptForCleanBuild(const std::string& cacheFolder);
    static bool WriteKept(const std::string& cacheFolder, const std::string& kept, std::string& why);
    // The folders at the top of the cache that the record names files in.
    static std::set<std::string> CacheFoldersNamed(const std::string& cacheFolder);

    // While one is open (around a build whose side files are held), the
    // records of the builds that end are kept and written once the held
    // files were written.
    class WriteAfterHeldFiles {
    public:
        WriteAfterHeldFiles();
        ~WriteAfterHeldFiles();
        WriteAfterHeldFiles(const WriteAfterHeldFiles&) = delete;
        WriteAfterHeldFiles& operator=(const WriteAfterHeldFiles&) = delete;
        // False with `why` when a record could not be written.
        bool Write(bool heldFilesWritten, std::string& why);
    };
    // At a build's end: written now, or handed to the open WriteAfterHeldFiles.
    static bool Finish(std::unique_ptr<CueSheetBuildRecord> record, std::string& why);
    // The warning of a record that could not be written.
    static std::string NotWrittenText(const std::string& why);
    // The stamps the last record written read of the files its built steps
    // wrote, once every step had written them: until a later write, they
    // serve a listing made right after (the whole project's record's).
    static std::vector<std::pair<std::string, Platform::FileStamp>> TakeStampsOfBuiltSteps();
    // How often this process read a record file, for tests.
    static std::uint64_t FileReadsForTests();
    // How often this process digested one cue sheet's inputs, for tests.
    static std::uint64_t SheetDigestsForTests();

private:
    struct SheetInputs;
    struct Entry {
        // The digests of the step's inputs as the build found them and as it
        // left them; none for a configuration's step.
        std::vector<std::string> digests;
        // The step of this build, for its digest at the end.
        KfCore::KfOoCueSheet* cueSheet = nullptr;
        KfCore::KfOoTargetConfigBase* target = nullptr;
        // Path and stamp text ("-" for no file), as the record holds them.
        std::vector<std::pair<std::string, std::string>> files;
        std::string fields;
        Skip skip = Skip::None;
        bool configuration = false;
        // Made by builds of another project (the record was copied with
        // it): it may vouch for its files, never have one removed.
        bool foreign = false;
    };
    struct Kept;
    static std::map<std::string, Kept>& KeptRecords();
    // What lies outside every cue sheet and every target; empty when it
    // cannot be told. Notes the places of the targets, cue sheets, languages
    // and work units it meets, and the digest of each target.
    std::string OutsideDigest();
    const std::string& TargetDigest(KfCore::KfOoTargetConfigBase* target);
    std::string DigestOf(const std::string& key, KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target);
    std::string KeyOf(KfCore::KfOoTargetConfigBase* target, KfCore::KfOoCueSheet* cueSheet,
                      KfCore::KfOoLanguageSetting* language, const std::string& kind,
                      const std::vector<std::string>& outputs);
    // Whether no step of the project is that of the key any more.
    bool IsDead(const std::string& key) const;
    // The real path of the file's folder and its name, the folder's taken once.
    std::string RealPathOf(const std::string& path);
    // At the build's end: the digests of the steps built, as the tree is now.
    void Seal();
    const SheetInputs& InputsOf(KfCore::KfOoCueSheet* cueSheet);
    // The sheet and the sheets its references reach, directly or not.
    std::vector<KfCore::KfOoCueSheet*> Closure(KfCore::KfOoCueSheet* cueSheet);
    // The object's place in the tree, as references name it.
    const std::string& PlaceOf(Selka::Selka2Object* object);
    // The objects whose build-set fields a step of the sheet sets.
    std::vector<Selka::Selka2Object*> TouchedObjects(KfCore::KfOoCueSheet* cueSheet);
    std::vector<Selka::Selka2Object*> EditHolders(const std::vector<Selka::Selka2Object*>& objects);
    std::map<std::string, Selka::Selka2Object*> RecordedPlaces(KfCore::KfOoCueSheet* cueSheet);
    bool Apply(const std::string& fields, KfCore::KfOoCueSheet* cueSheet);
    // Removes the files of the entries no step names any more from the
    // folder this build writes: of the last records of steps built again
    // and of the dead steps, which stay recorded for the files they left in
    // other output folders. `entries` are those that stay, `named` the files
    // this build wrote that no entry records.
    void RemoveOutputsNoStepNames(std::map<std::string, Entry>& entries, std::set<std::string> named,
                                  std::vector<std::pair<std::string, Entry>> retired,
                                  std::vector<std::pair<std::string, Entry>> dead);

    Selka::Selka2Object* root_ = nullptr;
    KfCore::KfOoUserSettings* settings_ = nullptr;
    std::string path_;
    std::string cache_;
    std::string project_;
    // The real path of the folder the build writes in.
    std::string outputRoot_;
    std::string outside_;
    std::string languages_;
    std::map<KfCore::KfOoTargetConfigBase*, std::string> targets_;
    // The places of what the project holds now, as the outside's walk met
    // them: asked of every step recorded, by places that share long starts.
    std::unordered_set<std::string> targetPlaces_;
    std::unordered_set<std::string> sheetPlaces_;
    std::unordered_set<std::string> languagePlaces_;
    std::set<std::string> workUnitPlaces_;
    bool usable_ = false;
    // The folders of the steps' files, kept open from one step's check to
    // the next: most steps share a few.
    Platform::FolderStamps checkStamps_;
    // Whether the file's stamp is the recorded one but for its status time.
    static bool OnlyStatusTimeDiffers(const Platform::FileStamp& now, std::string_view recorded);
    // Whether the encode cache's record finds at `path` the bytes the cache
    // wrote there (reading them where its stamp changed).
    bool CacheHolds(const std::string& path);
    std::map<std::string, Entry> last_;
    std::map<std::string, Entry> built_;
    // The last records of the steps built well this time.
    std::vector<std::pair<std::string, Entry>> retired_;
    // The steps taken as current, and what each step that ran stands for
    // (its key without the outputs).
    std::unordered_set<std::string> taken_;
    std::unordered_set<std::string> ran_;
    std::map<std::string, std::string> realFolders_;
    std::map<KfCore::KfOoCueSheet*, std::unique_ptr<SheetInputs>> sheets_;
    std::unordered_map<Selka::Selka2Object*, std::string> places_;
    // While a step is built.
    std::unique_ptr<PathWatch> outputs_;
    std::unique_ptr<PathWatch> cacheFiles_;
    std::vector<Selka::Selka2Object*> touched_;
    std::vector<std::pair<Selka::Selka2Object*, std::string>> editsBefore_;
    // The texts of an object's settable fields, by the fingerprint of their
    // values: the objects outside every cue sheet that the steps reach (the
    // materials) are met by most steps, and their values change only where a
    // step analyses a source.
    using FieldTexts = std::shared_ptr<const std::vector<std::string>>;
    const FieldTexts& SettableTexts(Selka::Selka2Object* object);
    struct KnownTexts {
        // Each field's value as last compared (its bytes, or its text), and the texts.
        std::vector<std::string> values;
        FieldTexts texts;
    };
    std::unordered_map<Selka::Selka2Object*, KnownTexts> settableTexts_;
    std::map<Selka::Selka2Object*, FieldTexts> outsideBefore_;
};

// The digest of each step's inputs as CueSheetBuildRecord takes it, by step
// key, for every cue sheet, target and language given, both kinds: for tests
// that a build sets no field that is an input.
std::map<std::string, std::string> CueSheetStepDigestsForTests(
    Selka::Selka2Object* projectRoot, KfCore::KfOoUserSettings* userSettings, const std::string& cacheFolder,
    const std::vector<KfCore::KfOoCueSheet*>& cueSheets, const std::vector<KfCore::KfOoTargetConfigBase*>& targets,
    const std::vector<KfCore::KfOoLanguageSetting*>& languages);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
