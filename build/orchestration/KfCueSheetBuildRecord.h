#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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

class PathWatch;

// What each cue sheet's last good build read and wrote, kept in one file
// beside the digest memo in the encode cache, so that a build converts only
// the cue sheets whose inputs changed. A step (target, cue sheet, language,
// in-game or not) is known by a digest of what it reads, taken from the
// loaded tree rather than from files: the cue sheet's objects, the cue
// sheets its references reach, everything outside every cue sheet (the
// configuration, the materials, the targets, the options), the digests of
// the material sources and the program. Fields that a build itself sets
// are no input. With the digest the record keeps the stamps of every file
// the step wrote or left in place and the values of the fields it set, which
// a step that is skipped sets again.
class CueSheetBuildRecord {
public:
    // Reads the last record and what lies outside every cue sheet. A project
    // without a file or a cache folder is never recorded.
    CueSheetBuildRecord(Selka::Selka2Object* projectRoot, KfCore::KfOoUserSettings* userSettings,
                        const std::string& cacheFolder);
    ~CueSheetBuildRecord();
    CueSheetBuildRecord(const CueSheetBuildRecord&) = delete;
    CueSheetBuildRecord& operator=(const CueSheetBuildRecord&) = delete;

    struct Step {
        std::string key;
        // Empty when the inputs could not be told: the step is built and
        // not recorded.
        std::string digest;
        KfCore::KfOoCueSheet* cueSheet = nullptr;
        KfCore::KfOoTargetConfigBase* target = nullptr;
        KfCore::KfOoLanguageSetting* language = nullptr;
        bool inGame = false;
    };
    Step MakeStep(KfCore::KfOoCueSheet* cueSheet, KfCore::KfOoTargetConfigBase* target,
                  KfCore::KfOoLanguageSetting* language, bool inGame);
    // True when the last good build of the step read what it reads now and
    // every file it left is still as it left it; the fields that build set
    // are then set again.
    bool TakeIfCurrent(const Step& step);
    // Around a step that is built: what it writes and marks is noted, and
    // recorded when it succeeded.
    void BeginStep(const Step& step);
    void EndStep(const Step& step, bool built);

    // Writes the record: the steps built well this time, and those of the
    // last record whose files are still as they were. `describedOnDisk` is
    // false when side files the steps made were held and not all written:
    // this build's steps then vouch for nothing.
    bool Write(bool describedOnDisk, std::string& why);

    static constexpr const char* kFileName = "CueSheetBuilds.txt";
    // Beside it: the last digests of each cue sheet's parts, each with a
    // fingerprint of the values it was taken from, far cheaper to take, so
    // that a build digests again only the parts whose values changed.
    static constexpr const char* kFingerprintsFileName = "CueSheetPrints.txt";

    // For a clean build, read before the cache is deleted: the record with
    // no step current any more, only the stream banks each step left, so that
    // the clean build still knows the banks earlier builds made that it no
    // longer names. Empty when there is no record. WriteKept puts it back.
    static std::string KeptForCleanBuild(const std::string& cacheFolder);
    static bool WriteKept(const std::string& cacheFolder, const std::string& kept, std::string& why);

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
    // How often this process read a record file, for tests.
    static std::uint64_t FileReadsForTests();
    // How often this process digested one cue sheet's inputs, for tests.
    static std::uint64_t SheetDigestsForTests();

private:
    struct SheetInputs;
    struct Texts;
    struct Entry {
        // The digests of the step's inputs as the build found them and as it
        // left them.
        std::vector<std::string> digests;
        // The step of this build, for its digest at the end.
        KfCore::KfOoCueSheet* cueSheet = nullptr;
        KfCore::KfOoTargetConfigBase* target = nullptr;
        KfCore::KfOoLanguageSetting* language = nullptr;
        bool inGame = false;
        // Path and stamp text ("-" for no file), as the record holds them.
        std::vector<std::pair<std::string, std::string>> files;
        std::string fields;
    };
    struct Kept;
    static std::map<std::string, Kept>& KeptRecords();
    // What lies outside every cue sheet; empty when it cannot be told.
    std::string OutsideDigest();
    void ReadFingerprints();
    void WriteFingerprints();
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

    Selka::Selka2Object* root_ = nullptr;
    // The texts of the numbers the digests met, for every digest of the build.
    std::unique_ptr<Texts> texts_;
    KfCore::KfOoUserSettings* settings_ = nullptr;
    std::string path_;
    std::string cache_;
    std::string outside_;
    bool usable_ = false;
    std::map<std::string, Entry> last_;
    std::map<std::string, Entry> built_;
    // The stream banks, with their stamps, that the last builds of the steps
    // built well this time left: those no step names any more are removed
    // when the record is written, if they are still as those builds left
    // them, never a file the build did not make.
    std::vector<std::pair<std::string, std::string>> earlierBanks_;
    std::map<KfCore::KfOoCueSheet*, std::unique_ptr<SheetInputs>> sheets_;
    std::unordered_map<Selka::Selka2Object*, std::string> places_;
    // By the sheet's place: the fingerprint and digest of its last digest.
    std::map<std::string, std::pair<std::string, std::string>> prints_;
    bool printsChanged_ = false;
    std::string program_;
    // While a step is built.
    std::unique_ptr<PathWatch> outputs_;
    std::unique_ptr<PathWatch> cacheFiles_;
    std::vector<Selka::Selka2Object*> touched_;
    std::vector<std::pair<Selka::Selka2Object*, std::string>> editsBefore_;
    std::map<Selka::Selka2Object*, std::vector<std::string>> outsideBefore_;
};

// The digest of each step's inputs as CueSheetBuildRecord takes it, by step
// key, for every cue sheet, target and language given, both kinds: for tests
// that a build sets no field that is an input.
std::map<std::string, std::string> CueSheetStepDigestsForTests(
    Selka::Selka2Object* projectRoot, KfCore::KfOoUserSettings* userSettings, const std::string& cacheFolder,
    const std::vector<KfCore::KfOoCueSheet*>& cueSheets, const std::vector<KfCore::KfOoTargetConfigBase*>& targets,
    const std::vector<KfCore::KfOoLanguageSetting*>& languages);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
