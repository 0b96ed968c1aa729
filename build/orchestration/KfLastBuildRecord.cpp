#include "build/orchestration/KfLastBuildRecord.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <unordered_map>

#include "build/encode/SourceDigestMemo.h"
#include "build/orchestration/CueSheetBuildWorker.h"
#include "build/orchestration/KfBuildRecordText.h"
#include "build/orchestration/KfMakeKestoFile.h"
#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "framework/objects/Selka2Converter.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/ToolVersion.h"
#include "model/KfObjectTreeQuery.h"
#include "model/KfOoToolConfig.h"
#include "platform/file/FileStamp.h"
#include "platform/file/ReadingFile.h"
#include "platform/file/ReplacingFile.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace fs = std::filesystem;
using namespace BuildRecordText;

namespace {

constexpr const char* kHeader = "QivLastBuild 2\n";

bool Plain(const std::string& text) { return text.find_first_of("\t\n\r") == std::string::npos; }

bool Inside(const std::string& path, const std::string& folder)
{
    return !folder.empty() && (path == folder || path.starts_with(folder + "/"));
}

// The regular files below the folder, sorted, each with its stamp when
// `stamped`, but those in the folders `leave` takes; false when it could not
// be read through.
bool FilesBelow(const std::string& folder, bool stamped, std::vector<std::pair<std::string, Platform::FileStamp>>& files,
                const std::function<bool(const std::string&)>& leave = {},
                const std::unordered_map<std::string, Platform::FileStamp>* known = nullptr)
{
    std::function<bool(const std::string&, Platform::FileStamp&)> take;
    if (known != nullptr && !known->empty())
        take = [known](const std::string& path, Platform::FileStamp& stamp) {
            const auto found = known->find(path);
            if (found == known->end())
                return false;
            stamp = found->second;
            return true;
        };
    return Platform::FilesBelowFolder(
        folder,
        [&leave](const std::string& path) {
            // What the program keeps aside under a temporary name of its own
            // (a cleaned cache while its build runs) is no input of a build.
            return Platform::IsTemporaryName(path.substr(path.rfind('/') + 1), "") || (leave && leave(path));
        },
        stamped, files, take);
}

} // namespace

LastBuildRecord::LastBuildRecord(KfCore::KfCoreManager* core, Selka::Selka2Object* projectRoot,
                                 const std::vector<KfCore::KfOoCueSheet*>& cueSheets,
                                 const std::vector<KfCore::KfOoTargetConfigBase*>& targets,
                                 const std::vector<KfCore::KfOoLanguageSetting*>& languages,
                                 KfCore::KfOoUserSettings* userSettings)
    : root_(projectRoot)
{
    auto* project = FindChildOfType<KfCore::KfOoProjectV2>(projectRoot, false, false);
    if (core == nullptr || project == nullptr || userSettings == nullptr || project->GetProjectFilePath().empty())
        return;
    // Outputs copied to a game's folder lie outside what is recorded.
    if (userSettings->GetUnityInfoOutputFlag())
        return;
    const std::string cache = NormalPath(KfMakeKestoFile(core).GetCacheFolderPath());
    buildRoot_ = RealPath(userSettings->GetBuildRootAbsolutePath());
    const std::string projectFile = NormalPath(project->GetProjectFilePath());
    const std::string projectFolder = NormalPath(SprockQt::FileUtility::GetDirectoryPath(projectFile));
    if (cache.empty() || buildRoot_.empty() || projectFolder.empty())
        return;
    path_ = cache + "/" + kFileName;

    std::string text = kHeader;
    // Compared whole, never read back: escaped where a value holds a tab or
    // a line break.
    const auto line = [&text](const std::string& kind, const std::string& value) {
        text += kind + '\t' + Escaped(value) + '\n';
        return true;
    };
    bool plain = line("version", SprockQt::kToolVersionText) && line("cache", cache) && line("out", buildRoot_);
    std::string program;
    if (!ProgramText(program))
        return;
    plain = line("program", program) && plain;
    // Every option of the run, whatever reaches the outputs.
    const ClassTypeInfo& settingsClass = GetClassTypeInfo(userSettings->GetTypeInfo());
    for (const std::string& key : settingsClass.GetFieldNames(true))
        // A settings object made afresh for the run takes an identity of its own.
        // The output folder by its real path, however the run spelt it.
        if (key == "BuildRootAbsolutePath")
            plain = line("option", key + '=' + buildRoot_) && plain;
        else if (key != "OoUniqId" && key != "IsEdited" && key != "BuildRootPath")
                plain =
                line("option", key + '=' + ValueText(userSettings, settingsClass.GetField(key))) &&
                plain;
    // The run's options also set the project itself (the SDK version to
    // export for): its values as the build reads them, not as its file holds them.
    const ClassTypeInfo& projectClass = GetClassTypeInfo(project->GetTypeInfo());
    for (const Reflection::Field* field : SettableValueFields(projectClass))
        if (field->GetKey() != "IsEdited")
            plain = line("project", field->GetKey() + '=' + ValueText(project, *field)) && plain;
    // The one setting of the tool a build reads: whether a name that is not
    // plain fails it.
    if (const KfCore::KfOoToolConfig* tool = core->GetToolConfig())
        plain = line("tool", std::string("NoUseFullwidthCharactersForOutputFilenameFlag=") +
                                 (tool->GetNoUseFullwidthCharactersForOutputFilenameFlag() ? "1" : "0")) &&
                plain;
    for (const auto* target : targets)
        plain = target != nullptr && line("target", target->GetToolObjectPath()) && plain;
    for (const auto* sheet : cueSheets)
        plain = sheet != nullptr && line("sheet", sheet->GetToolObjectPath()) && plain;
    for (const auto* language : languages)
        plain = language != nullptr && line("language", language->GetToolObjectPath()) && plain;

    // The bytes of what the load read and of every material source, by the
    // memo's check, which reads a file only when its stamp changed.
    const std::string lock = projectFile + ".lock";
    // The save's dated copies of the project are no input of a build.
    const std::string backups = NormalPath(KfCore::GetBackupFolderPath(projectFile));
    const std::string errorLog = projectFolder + "/" + KfView::CueSheetBuildWorker::kErrorLogFileName;
    std::vector<std::pair<std::string, Platform::FileStamp>> files;
    // The cache and the outputs are not entered: they may hold many files.
    if (!FilesBelow(projectFolder, false, files, [&](const std::string& folder) {
            return Inside(folder, cache) || Inside(folder, buildRoot_) || Inside(folder, backups);
        }))
        return;
    // The files the load read are told apart by the quick digest; the
    // material sources by the MD5 that the encoder takes of them.
    std::vector<std::string> read;
    std::vector<std::string> sources;
    for (const auto& [file, stamp] : files) {
        if (Inside(file, cache) || Inside(file, buildRoot_) || Inside(file, backups) || file == lock ||
            file == errorLog ||
            fs::path(file).filename().string().starts_with("."))
            continue;
        read.push_back(file);
    }
    for (auto* entry : KfCore::KfSearchObjectUtility::GetAllWorkUnitFiles(projectRoot))
        read.push_back(NormalPath(entry->GetPath()));
    // What the binaries read that the project's files do not hold: the
    // material sources and MIDI files wherever they lie, the plug-in the
    // load bound each instrument track to among those installed, and the
    // parameters read from a live effect's instance, which nothing records.
    const auto readBeside = [](Selka::Selka2Object* object) {
        return MaterialFileOf(object) != nullptr ||
               dynamic_cast<KfCore::KfOoCueSynthInstrumentPluginTrack*>(object) != nullptr ||
               dynamic_cast<KfCore::KfOoDspFxCustomPlugin*>(object) != nullptr;
    };
    for (KfCore::KfOoBase* object : ObjectsOfClass<KfCore::KfOoBase>(projectRoot, readBeside)) {
        if (const auto* effect = dynamic_cast<KfCore::KfOoDspFxCustomPlugin*>(object)) {
            if (effect->GetFxInstanceID() != 0)
                return;
        } else if (const std::string* source = MaterialFileOf(object)) {
            if (!source->empty())
                sources.push_back(NormalPath(*source));
        } else if (const auto* track = dynamic_cast<KfCore::KfOoCueSynthInstrumentPluginTrack*>(object)) {
            plain = line("plugin", track->GetToolObjectPath() + '=' + std::to_string(track->GetBoundPluginId())) &&
                    plain;
        }
    }
    const std::string memoFile = cache + "/" + kSourceDigestFileName;
    for (const auto& [file, digest] : FileDigests(memoFile, std::move(sources), std::move(read)))
        // A file that could not be read vouches for nothing.
        plain = !digest.empty() && line("file", digest + '\t' + file) && plain;
    cache_ = cache;
    inputs_ = std::move(text);
    usable_ = plain;
}

bool LastBuildRecord::Outputs(std::string& text, std::vector<std::pair<std::string, Platform::FileStamp>>* cacheFiles,
                              const std::unordered_map<std::string, Platform::FileStamp>* known) const
{
    // What the cache holds, apart from its records, and what the output
    // folder holds.
    std::vector<std::pair<std::string, Platform::FileStamp>> files;
    if (!FilesBelow(cache_, true, files, {}, known))
        return false;
    const std::string memo = std::string("/") + kSourceDigestFileName;
    StampRoom room;
    for (const auto& [file, stamp] : files) {
        if (file == path_ || file.ends_with(memo))
            continue;
        if (!Plain(file))
            return false;
        text.append("cache\t").append(StampChars(stamp, room)).append("\t").append(file).append("\n");
    }
    if (cacheFiles != nullptr)
        *cacheFiles = std::move(files);
    files.clear();
    if (!FilesBelow(buildRoot_, true, files, {}, known))
        return false;
    // Made afresh by every run that builds there.
    const std::string lock = buildRoot_ + "/" + OutputFolderLock::kFileName;
    for (const auto& [file, stamp] : files) {
        if (!Plain(file))
            return false;
        if (file != lock)
            text.append("output\t").append(StampChars(stamp, room)).append("\t").append(file).append("\n");
    }
    return true;
}

namespace {

// The objects whose fields a build sets: the cue sheets (their last KCB, its
// path and their banks' paths), the waveforms (what the analysis of their
// sources found, their encoded files and bank places) and the objects saved
// in files of their own (whether a save writes that file).
std::vector<KfCore::KfOoBase*> BuildSetObjects(Selka::Selka2Object* root)
{
    return ObjectsOfClass<KfCore::KfOoBase>(root, [](Selka::Selka2Object* object) {
        return dynamic_cast<KfCore::KfOoCueSheet*>(object) != nullptr ||
               dynamic_cast<KfCore::KfOoWaveform*>(object) != nullptr ||
               GetClassTypeInfo(object->GetTypeInfo()).HasField("IsEdited");
    });
}

} // namespace

bool LastBuildRecord::Fields(std::string& text) const
{
    // By their place in the tree, which a load of the same files repeats,
    // and their path, which tells a tree that is not the same.
    std::size_t index = 0;
    // Thousands of cue sheets, a few classes: each class's fields are told once.
    std::unordered_map<const ClassTypeInfo*, std::vector<const Reflection::Field*>> settable;
    for (const KfCore::KfOoBase* object : BuildSetObjects(root_)) {
        text.append("object\t").append(std::to_string(index++)).append("\t");
        text.append(Escaped(object->GetToolObjectPath())).append("\n");
        const ClassTypeInfo& record = GetClassTypeInfo(object->GetTypeInfo());
        auto fields = settable.find(&record);
        if (fields == settable.end())
            fields = settable.emplace(&record, SettableValueFields(record)).first;
        for (const Reflection::Field* field : fields->second)
            text.append("field\t").append(field->GetKey()).append("\t").append(Escaped(ValueText(object, *field))).append("\n");
    }
    return true;
}

bool LastBuildRecord::Apply(const std::string& fields)
{
    const std::vector<KfCore::KfOoBase*> objects = BuildSetObjects(root_);
    struct Change {
        KfCore::KfOoBase* object;
        const Reflection::Field* field;
        std::string value;
    };
    std::vector<Change> changes;
    KfCore::KfOoBase* object = nullptr;
    const ClassTypeInfo* record = nullptr;
    std::size_t at = 0;
    std::string value;
    while (at < fields.size()) {
        const std::size_t end = fields.find('\n', at);
        if (end == std::string::npos)
            return false;
        const std::string line = fields.substr(at, end - at);
        at = end + 1;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            return false;
        const std::string kind = line.substr(0, tab);
        if (kind == "object") {
            const std::size_t second = line.find('\t', tab + 1);
            if (second == std::string::npos || !Unescaped(line.substr(second + 1), value))
                return false;
            const std::size_t index = std::stoul(line.substr(tab + 1, second - tab - 1));
            if (index >= objects.size() || objects[index]->GetToolObjectPath() != value)
                return false;
            object = objects[index];
            record = &GetClassTypeInfo(object->GetTypeInfo());
            continue;
        }
        const std::size_t second = line.find('\t', tab + 1);
        if (kind != "field" || object == nullptr || second == std::string::npos)
            return false;
        const std::string key = line.substr(tab + 1, second - tab - 1);
        if (!record->HasField(key) || !Unescaped(line.substr(second + 1), value))
            return false;
        const Reflection::Field& field = record->GetField(key);
        if (ValueText(object, field) != value)
            changes.push_back({object, &field, value});
    }
    // Only what the build had set differs from the tree as loaded.
    for (const Change& change : changes)
        if (!SetValueText(change.object, *change.field, change.value))
            return false;
    return true;
}

bool LastBuildRecord::TakeIfCurrent()
{
    if (!usable_)
        return false;
    Platform::FileStamp stamp;
    if (!Platform::ReadFileStamp(path_, stamp))
        return false;
    const std::string recorded = ReadRecordFile(path_);
    // The inputs first: where one changed, the stamps of every output and
    // cache file need not be taken.
    if (!recorded.starts_with(inputs_))
        return false;
    std::string outputs;
    if (!Outputs(outputs))
        return false;
    if (recorded.size() < inputs_.size() + outputs.size() ||
        recorded.compare(inputs_.size(), outputs.size(), outputs) != 0)
        return false;
    const std::string fields = recorded.substr(inputs_.size() + outputs.size());
    if (!fields.ends_with("end\n"))
        return false;
    try {
        return Apply(fields.substr(0, fields.size() - 4));
    } catch (const std::exception&) {
        return false;
    }
}

void LastBuildRecord::Forget()
{
    Platform::FileStamp stamp;
    if (!path_.empty() && Platform::ReadFileStamp(path_, stamp)) {
        std::error_code error;
        fs::remove(path_, error);
    }
}

bool LastBuildRecord::Write(std::string& why, std::vector<std::pair<std::string, Platform::FileStamp>> known)
{
    if (!usable_)
        return true;
    std::unordered_map<std::string, Platform::FileStamp> read;
    read.reserve(known.size());
    for (auto& [path, stamp] : known)
        read.emplace(std::move(path), stamp);
    std::string outputs;
    std::string fields;
    std::vector<std::pair<std::string, Platform::FileStamp>> cacheFiles;
    try {
        if (!Outputs(outputs, &cacheFiles, &read) || !Fields(fields))
            return true;
    } catch (const std::exception&) {
        // A field that cannot be read back only costs the next build its skip.
        return true;
    }
    // The build has written the cache: the memo, written after this record
    // in the same batch, takes what this listing found instead of looking
    // at each file again.
    SourceDigestMemo memo;
    memo.Attach(cache_ + "/" + kSourceDigestFileName);
    memo.NoteStamps(cacheFiles);
    const std::string text = inputs_ + outputs + fields + "end\n";
    Platform::ReplacingFile file(path_);
    file.KeepIdenticalFile();
    if (file.Open() && file.Write(text.data(), text.size()) && file.Commit())
        return true;
    why = file.GetError();
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
