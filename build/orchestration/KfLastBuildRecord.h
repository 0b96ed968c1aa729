#pragma once

#include <string>
#include <unordered_map>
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

// What the last good build of a project read and wrote, kept in a small
// file beside the digest memo in the encode cache, so that a build of a
// project loaded as it is on the disk, with nothing in it or below it
// changed, converts nothing: the program and the run's options, the bytes
// of every file of the project folder (through the memo's stamp check) and
// of every material source, the stamp of every file of the cache and of the
// output folder, and the fields the build sets on cue sheets and waveforms,
// which a build that is skipped sets from the record.
class LastBuildRecord {
public:
    // Reads what the run's inputs are now. A project without a file or a
    // cache folder, or whose outputs also go elsewhere, is never recorded.
    LastBuildRecord(KfCore::KfCoreManager* core, Selka::Selka2Object* projectRoot,
                    const std::vector<KfCore::KfOoCueSheet*>& cueSheets,
                    const std::vector<KfCore::KfOoTargetConfigBase*>& targets,
                    const std::vector<KfCore::KfOoLanguageSetting*>& languages,
                    KfCore::KfOoUserSettings* userSettings);

    // True when the record file tells that the last good build had these
    // inputs and every output it wrote is still as it left it; the fields
    // it set are then set again.
    bool TakeIfCurrent();
    // Before a build: a build that fails or is interrupted leaves no record.
    void Forget();
    // After a good build: records it; false when the file could not be
    // written (the next build then builds), `why` says why. `known` are
    // stamps read of files since their last write (those the cue sheets'
    // record read as it was written), taken without a second look.
    bool Write(std::string& why, std::vector<std::pair<std::string, Platform::FileStamp>> known = {});

    static constexpr const char* kFileName = "LastBuild.txt";

private:
    // The stamps of the files of the cache and of the output folder; the
    // cache's files with theirs in `cacheFiles` when given.
    bool Outputs(std::string& text, std::vector<std::pair<std::string, Platform::FileStamp>>* cacheFiles = nullptr,
                 const std::unordered_map<std::string, Platform::FileStamp>* known = nullptr) const;
    // The value fields of every object whose fields a build sets.
    bool Fields(std::string& text) const;
    bool Apply(const std::string& fields);

    Selka::Selka2Object* root_ = nullptr;
    std::string path_;
    std::string cache_;
    std::string buildRoot_;
    std::string inputs_;
    bool usable_ = false;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
