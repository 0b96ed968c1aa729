#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "HeapCounter.h"
#include "bench/WorkingFolders.h"
#include "app/CommandlineBuildManager.h"
#include "build/convert/KfMakeKcbStageSet.h"
#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/utilities/HelpOption.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "project/KfProjectManagementComponent.h"
#include "project/KfProjectPaths.h"
#include "project/core/KfCoreManager.h"
#include "registry/KfBuildMessageTexts.h"
#include "registry/KfInitializeMeta.h"

// Generates copies of the sample project with work units of N cues (cue
// sheets of cues, each with a track holding a waveform region of the work
// unit's own materials, a category, and on some cues a bus map, a TAVEN link
// and an action track aimed at the cue before), and times per size:
//   - the object-tree reader alone on the files the load reads,
//   - the whole load as the command line does it (-workunitall -nobuild),
//   - the load with a cue-sheet CSV import of N more cues and the save,
//     beside the reader on the files the save leaves.
// The reader and the load take turns. Prints the ratios, the time per cue
// and the heap at its height beside the reader's, and exits with 2 when a
// goal is missed.
//
//   project_load_bench [cues...]            sizes (5000 30000 100000 unless given)
//   QIV_BENCH_STEP=read|load|import project_load_bench [cues...]
//                                           one step alone, for a profiler
//   project_load_bench --generate N FOLDER  writes the project of N cues to FOLDER
//   project_load_bench --dump PROJECT       loads as the command line does and
//                                           prints every log line and object
namespace {

namespace fs = std::filesystem;
using namespace Qivx::Zel2::QivKestoForge;
using Qivx::Selka::Selka2Object;
using Clock = std::chrono::steady_clock;

constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Selka XML File Format -->\n"
                              "<SelkaTrees ObjectTypeExpression=\"Full\" BinaryEncodingType=\"Base64\" "
                              "FileVersion=\"3\" FileRevision=\"0\">\n  <SelkaTree SelkaName=\"(no name)\">\n";
constexpr const char* kTail = "  </SelkaTree>\n</SelkaTrees>\n";
constexpr const char* kTypes = "Qivx.QivKestoForge.KfCore.";
constexpr const char* kRoot = "/QivKestoForgeV2Root/";
constexpr int kWorkUnits = 5;
constexpr int kCuesPerSheet = 100;
constexpr int kCuesPerMaterial = 4;
constexpr const char* kProjectFile = "SampleGame.ksfgproject";
// The whole load and its heap against the reader's, the load with the
// import and the save against the reader on the saved files.
constexpr double kLoadGoal = 1.3;
constexpr double kHeapGoal = 3.0;
constexpr double kImportGoal = 4.0;

// Built by appending: GCC 12 misreads a literal added to a temporary.
std::string Numbered(const char* head, int index, const char* tail = "")
{
    std::string text = head;
    text += std::to_string(index);
    text += tail;
    return text;
}
std::string Unit(int index) { return Numbered("Bench", index); }
std::string Material(int index) { return Numbered("m", index, ".wav"); }

// A few frames of silence: the loads read the header, never the samples.
void WriteMaterial(const fs::path& path)
{
    static const unsigned char header[] = {'R', 'I', 'F', 'F', 40, 0,   0,   0, 'W', 'A', 'V', 'E', 'f', 'm', 't',
                                           ' ', 16,  0,   0,   0,  1,   0,   1, 0,   0x44, 0xAC, 0,  0,   0x88, 0x58,
                                           1,   0,   2,   0,   16,  0,   'd', 'a', 't', 'a', 4,    0,  0,   0,    0,
                                           0,   0,   0};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header), sizeof header);
}

void GenerateWorkUnit(const fs::path& project, int unitIndex, int cues)
{
    const std::string unit = Unit(unitIndex);
    const fs::path folder = project / "WorkUnits" / unit;
    fs::create_directories(folder / "Materials");
    const int materials = std::max(1, cues / kCuesPerMaterial);
    std::ofstream info(folder / (unit + ".materialinfo"));
    info << kHead << "    <Selka SelkaName=\"" << unit << "_MaterialInfo\" FormatVersion=\"Ver.1.06.00\" "
         << "MaterialRootPath=\"Materials\" VersionInfoV3=\"Ver.3.54.08\" SelkaType=\"" << kTypes
         << "KfOoMaterialInfoFile\">\n      <Selka SelkaName=\"MaterialRootFolder\" SelkaType=\"" << kTypes
         << "KfOoWaveformFolder\">\n";
    for (int i = 0; i < materials; ++i) {
        WriteMaterial(folder / "Materials" / Material(i));
        info << "        <Selka SelkaName=\"" << Material(i) << "\" EncodeType=\"ZEL\" SrcFilePath=\"" << Material(i)
             << "\" SelkaType=\"" << kTypes << "KfOoWaveform\"/>\n";
    }
    info << "      </Selka>\n    </Selka>\n" << kTail;

    const std::string global = std::string(kRoot) + "GlobalSettings/";
    const std::string categories[] = {"BGM", "SE", "Voice"};
    std::ofstream work(folder / (unit + ".ksfgunit"));
    work << kHead << "    <Selka SelkaName=\"" << unit << "\" FormatVersion=\"Ver.1.09.01\" UsedMaterialFlag=\"True\" "
         << "VersionInfoV3=\"Ver.3.54.08\" SelkaType=\"" << kTypes << "KfOoWorkUnit\">\n"
         << "      <Selka SelkaName=\"References\" SelkaType=\"" << kTypes << "KfOoReferenceFolder\">\n"
         << "        <Selka SelkaName=\"TAVEN\" SelkaType=\"" << kTypes << "KfOoReferenceTavenFolder\"/>\n"
         << "      </Selka>\n"
         << "      <Selka SelkaName=\"CueSheetFolder\" BusMap=\"" << global << "BusMap/BusMapforCue/Dry\" SelkaType=\""
         << kTypes << "KfOoCueSheetFolder\">\n";
    for (int first = 0, sheet = 0; first < cues; first += kCuesPerSheet, ++sheet) {
        const std::string sheetPath = std::string(kRoot) + "WorkUnits/" + unit + "/CueSheetFolder/Sheet" +
                                      std::to_string(sheet);
        char identity[64];
        std::snprintf(identity, sizeof identity, "6a1c%04x-2b3d-4e5f-8a9b-%012x", unitIndex, 0x1000 + sheet);
        work << "        <Selka SelkaName=\"Sheet" << sheet << "\" KwbHash=\"" << 1000 + sheet << "\" OoUniqId=\""
             << identity << "\" SelkaType=\"" << kTypes << "KfOoCueSheet\">\n";
        for (int i = first; i < std::min(cues, first + kCuesPerSheet); ++i) {
            work << "          <Selka SelkaName=\"Cue" << i << "\" Category0=\"" << global << "Categories/Sound/"
                 << categories[i % 3] << "\" CueID=\"" << i - first + 1 << "\"";
            if (i % 10 == 0)
                work << " BusMap=\"" << global << "BusMap/BusMapforCue/Outdoor\"";
            work << " SelkaType=\"" << kTypes << "KfOoCueSynthCue\">\n"
                 << "            <Selka SelkaName=\"Track\" SelkaType=\"" << kTypes << "KfOoCueSynthTrack\">\n"
                 << "              <Selka SelkaName=\"" << Material(i % materials) << "\" LinkWaveform=\"" << kRoot
                 << "WorkUnits/" << unit << "_MaterialInfo/MaterialRootFolder/" << Material(i % materials)
                 << "\" SelkaType=\"" << kTypes << "KfOoCueSynthWaveform\"/>\n"
                 << "            </Selka>\n";
            if (i % 4 == 0)
                work << "            <Selka SelkaName=\"Fade\" LinkTaven=\"" << global
                     << "GlobalTAVENs/FootstepFade\" SelkaType=\"" << kTypes << "KfOoTavenLink\"/>\n";
            if (i % 2 == 1)
                work << "            <Selka SelkaName=\"ActionTrack\" TargetObject=\"" << sheetPath << "/Cue" << i - 1
                     << "\" TargetObjectType=\"Cue\" SelkaType=\"" << kTypes << "KfOoCueSynthActionTrack\">\n"
                     << "              <Selka SelkaName=\"Stop\" ActionTime=\"500\" SelkaType=\"" << kTypes
                     << "KfOoActionStop\"/>\n            </Selka>\n";
            work << "          </Selka>\n";
        }
        work << "        </Selka>\n";
    }
    work << "      </Selka>\n    </Selka>\n" << kTail;
}

// A copy of the sample with the user settings a load of it reads, and
// `cues` cues spread over the generated work units.
void GenerateProject(const fs::path& project, int cues)
{
    fs::copy(QIV_SAMPLE_FOLDER, project, fs::copy_options::recursive);
    const fs::path settings = KfCore::GetUserSettingsFilePath((project / kProjectFile).string());
    if (!fs::exists(settings))
        fs::copy_file(project / "SampleGame_sample.user_settings", settings);
    for (int unit = 0; unit < kWorkUnits; ++unit)
        GenerateWorkUnit(project, unit, cues / kWorkUnits + (unit < cues % kWorkUnits ? 1 : 0));
}

// A cue-sheet CSV of `cues` cues in new sheets of the first generated work
// unit, each cue with a track and a waveform region of its materials.
void WriteCueSheetCsv(const fs::path& path, int cues)
{
    std::ofstream csv(path, std::ios::binary);
    csv << "KestoCueSheetCSV,1.0.1.0\n"
        << "Type,Path,SelkaName,Comment,CueID,IgnoreLoop,LinkWaveform,LinkCueSynth,TargetObject,TargetObjectType\n";
    const std::string folder = std::string(kRoot) + "WorkUnits/" + Unit(0) + "/CueSheetFolder";
    const int materials = std::max(1, cues / kWorkUnits / kCuesPerMaterial);
    for (int first = 0, sheet = 0; first < cues; first += kCuesPerSheet, ++sheet) {
        const std::string sheetPath = folder + "/Imported" + std::to_string(sheet);
        csv << "CueSheet," << folder << ",Imported" << sheet << ",,,,,,,\n";
        for (int i = first; i < std::min(cues, first + kCuesPerSheet); ++i) {
            const std::string cue = sheetPath + "/New" + std::to_string(i);
            csv << "CueSynthCue," << sheetPath << ",New" << i << ",," << i - first + 1 << ",,,,,\n"
                << "CueSynthTrack," << cue << ",Track,,,,,,,\n"
                << "CueSynthWaveform," << cue << "/Track," << Material(i % materials) << ",,,," << kRoot
                << "WorkUnits/" << Unit(0) << "_MaterialInfo/MaterialRootFolder/" << Material(i % materials)
                << ",,,\n";
        }
    }
}

// Every object-tree file the load reads: the project's own (its file, the
// globals, bookmarks, material information, presets, IR reverb list and
// this user's settings) and each work unit's with its materials.
std::vector<std::string> ReadFiles(const fs::path& project)
{
    static const char* const kExtensions[] = {".ksfgproject", ".ksfgglobal", ".bookmarks", ".materialinfo",
                                              ".ksfgunit",    ".ksfgpreset", ".irproj"};
    std::vector<std::string> files{KfCore::GetUserSettingsFilePath((project / kProjectFile).string())};
    for (const auto& entry : fs::recursive_directory_iterator(project)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() &&
            std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions))
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The command line's run up to the step named, on a core manager of its own,
// every log line kept.
class CommandLineRun {
public:
    explicit CommandLineRun(const fs::path& start)
    {
        core_.Initialize();
        core_.RegisterComponent(&projectManagement_);
        core_.SetLogSink([this](int level, const std::string& text) { lines_.emplace_back(level, text); });
        request_ = std::make_unique<CommandlineBuildManager>(&core_, start.string());
    }
    ~CommandLineRun()
    {
        request_.reset();
        core_.SetLogSink({});
        core_.ClearAndDeleteRoot();
        core_.UnregisterComponent(&projectManagement_);
        core_.Shutdown();
    }
    CommandLineRun(const CommandLineRun&) = delete;
    CommandLineRun& operator=(const CommandLineRun&) = delete;

    bool Load(const std::vector<std::string>& arguments)
    {
        return request_->ParseArguments(arguments) && request_->LockProject() && request_->LoadProject() &&
               request_->PrepareWorkUnits();
    }
    bool ImportAndSave() { return request_->ImportCueSheetCsv() && request_->SaveProject(); }
    Selka2Object* Root() const { return request_->GetProjectRoot(); }
    const std::vector<std::pair<int, std::string>>& Lines() const { return lines_; }
    // The first few errors of the run.
    std::string Errors() const
    {
        std::string text;
        int shown = 0;
        for (const auto& line : lines_) {
            if (line.first >= 3 && shown++ < 10)
                text += line.second + "\n";
        }
        return text;
    }

private:
    KfCore::KfCoreManager core_;
    KfCore::KfProjectManageComponent projectManagement_;
    std::unique_ptr<CommandlineBuildManager> request_;
    std::vector<std::pair<int, std::string>> lines_;
};

// Thrown so that the generated projects are removed on the way out.
struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

struct Measure {
    double seconds = 1e30;
    long long heap = 0;
};

// A step to time, and what runs untimed after each run of it.
struct Step {
    std::function<void()> run;
    std::function<void()> after;
};

// The fastest of `runs` runs of each step, and the most heap above the
// start that any of its runs took. The steps take turns, so that each meets
// the same moments of a busy machine.
std::vector<Measure> FastestInTurn(int runs, const std::vector<Step>& steps)
{
    std::vector<Measure> best(steps.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const long long base = HeapInUse();
            ResetHeapPeak();
            const auto start = Clock::now();
            steps[i].run();
            best[i].seconds = std::min(best[i].seconds, Seconds(Clock::now() - start));
            best[i].heap = std::max(best[i].heap, HeapPeak() - base);
            steps[i].after();
        }
    }
    return best;
}

// The reader alone on each file, with a reader of its own per file.
Step ReadStep(const std::vector<std::string>& files)
{
    auto trees = std::make_shared<std::vector<Selka2Object*>>();
    return {[trees, &files] {
                for (const std::string& file : files) {
                    trees->push_back(Qivx::Selka::Selka2XmlDeSerializer(nullptr).Deserialize(file));
                    if (!trees->back())
                        throw StepFailed("The reader failed on " + file);
                }
            },
            [trees] {
                for (Selka2Object* tree : *trees)
                    Qivx::Selka::DeleteTree(tree);
                trees->clear();
            }};
}

void Fail(const char* what, const CommandLineRun& run)
{
    throw StepFailed(std::string(what) + " failed:\n" + run.Errors());
}

std::vector<std::string> LoadArguments(const fs::path& project)
{
    return {(project / kProjectFile).string(), "-workunitall", "-nobuild"};
}

bool RunSize(const fs::path& work, int cues, int runs)
{
    const fs::path project = work / Numbered("p", cues);
    GenerateProject(project, cues);
    const std::vector<std::string> files = ReadFiles(project);
    long long bytes = 0;
    for (const std::string& file : files)
        bytes += static_cast<long long>(fs::file_size(file));

    // One step alone, for a profiler.
    const char* only = std::getenv("QIV_BENCH_STEP");
    const std::string step = only ? only : "";
    std::unique_ptr<CommandLineRun> run;
    const Step loadStep{[&] {
                            run = std::make_unique<CommandLineRun>(work);
                            if (!run->Load(LoadArguments(project)))
                                Fail("The load", *run);
                        },
                        [&] { run.reset(); }};
    Measure read;
    Measure load;
    if (step.empty()) {
        const std::vector<Measure> both = FastestInTurn(runs, {ReadStep(files), loadStep});
        read = both[0];
        load = both[1];
    } else if (step == "read") {
        read = FastestInTurn(runs, {ReadStep(files)})[0];
    } else if (step == "load") {
        load = FastestInTurn(runs, {loadStep})[0];
    }

    // Each import starts from the generated project, so every run saves the
    // same files.
    const fs::path csv = work / "import.csv";
    WriteCueSheetCsv(csv, cues);
    const fs::path copy = work / Numbered("i", cues);
    double importSeconds = 1e30;
    const int importRuns = step.empty() ? runs : (step == "import" ? 1 : 0);
    for (int attempt = 0; attempt < importRuns; ++attempt) {
        fs::remove_all(copy);
        fs::copy(project, copy, fs::copy_options::recursive);
        std::vector<std::string> arguments = LoadArguments(copy);
        arguments.insert(arguments.end(),
                         {"-saveproject", "-importcuesheetcsv", csv.string() + "," + Unit(0) + "/CueSheetFolder/"});
        const auto start = Clock::now();
        CommandLineRun importRun(work);
        if (!importRun.Load(arguments) || !importRun.ImportAndSave())
            Fail("The import and save", importRun);
        importSeconds = std::min(importSeconds, Seconds(Clock::now() - start));
    }
    const std::vector<std::string> saved = importRuns > 0 ? ReadFiles(copy) : std::vector<std::string>();
    const Measure readSaved = step.empty() ? FastestInTurn(runs, {ReadStep(saved)})[0] : Measure{};
    fs::remove_all(copy);
    fs::remove_all(project);
    if (!step.empty())
        return true;

    const double loadRatio = load.seconds / read.seconds;
    const double importRatio = importSeconds / readSaved.seconds;
    const double heapRatio = static_cast<double>(load.heap) / static_cast<double>(std::max(1LL, read.heap));
    std::printf("%d cues in %d work units (%zu files, %.1f MB)\n", cues, kWorkUnits, files.size(), bytes / 1e6);
    std::printf("  reader alone         %8.3f s  %7.2f us/cue  heap %7.1f MB\n", read.seconds, 1e6 * read.seconds / cues,
                read.heap / 1e6);
    const bool loadMet = loadRatio <= kLoadGoal && heapRatio <= kHeapGoal;
    const bool importMet = importRatio <= kImportGoal;
    std::printf("  whole load           %8.3f s  %7.2f us/cue  heap %7.1f MB  %.2fx the reader (goal <= %.1f), heap "
                "%.2fx (goal <= %.0f)%s\n",
                load.seconds, 1e6 * load.seconds / cues, load.heap / 1e6, loadRatio, kLoadGoal, heapRatio, kHeapGoal,
                loadMet ? "" : "  MISSED");
    std::printf("  load+import+save     %8.3f s  %7.2f us/cue                 %.2fx the reader on the saved files "
                "(%.3f s; goal <= %.0f)%s\n",
                importSeconds, 1e6 * importSeconds / (2.0 * cues), importRatio, readSaved.seconds, kImportGoal,
                importMet ? "" : "  MISSED");
    std::fflush(stdout);
    return loadMet && importMet;
}

// Every object below the root in tree order with its type and each field
// the class has, a reference as the path of what it names (a placeholder,
// left unresolved, is marked), after the log lines of the load.
void Dump(const CommandLineRun& run)
{
    for (const auto& line : run.Lines())
        std::printf("log %d %s\n", line.first, line.second.c_str());
    std::vector<Selka2Object*> pending{run.Root()};
    while (!pending.empty()) {
        Selka2Object* object = pending.back();
        pending.pop_back();
        std::printf("%s [%s]\n", object->GetPath().c_str(), object->GetTypeName());
        bool found = false;
        const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(object->GetTypeInfo(), found);
        const std::vector<std::string> names = found ? record.GetFieldNames(true) : std::vector<std::string>();
        for (const std::string& key : names) {
            const Qivx::Reflection::Field& field = record.GetField(key);
            if (!field.HasGetter())
                continue;
            if (field.GetTypeInfo().IsPointer()) {
                Selka2Object* target = Qivx::Selka::GetReferencedObject(object, field);
                if (target)
                    std::printf("  %s -> %s%s\n", key.c_str(), target->GetPath().c_str(),
                                target->GetParent() ? "" : " (placeholder)");
                continue;
            }
            std::printf("  %s = %s\n", key.c_str(), Qivx::Selka::Selka2Converter::ToString(object, field).c_str());
        }
        std::vector<Selka2Object*> children;
        for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling())
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv,
            "usage: project_load_bench [cues...] | --generate N FOLDER | --dump PROJECT\n",
            {{"--generate", true}, {"--dump", true}});
        answer >= 0)
        return answer;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication application(argc, argv);
    KfObjects::Metas::InitializeMeta();
    KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
    KfMakeBinary::KcbItem::InstallKcbStages();

    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
        GenerateProject(argv[3], std::atoi(argv[2]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) {
        const fs::path project = fs::absolute(argv[2]);
        CommandLineRun run(fs::current_path());
        const bool ok = run.Load({project.string(), "-workunitall", "-nobuild"});
        if (ok)
            Dump(run);
        else
            std::fprintf(stderr, "The load failed:\n%s", run.Errors().c_str());
        return ok ? 0 : 1;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {5000, 30000, 100000};
    if (std::any_of(sizes.begin(), sizes.end(), [](int cues) { return cues < kWorkUnits; })) {
        std::fprintf(stderr, "usage: project_load_bench [cues...] | --generate N FOLDER | --dump PROJECT\n");
        return 1;
    }
    QTemporaryDir folder(QDir::current().absoluteFilePath(QStringLiteral("project_load_bench-XXXXXX")));
    const QivBench::RemovedOnInterrupt removed(folder.path().toStdString());
    const fs::path work = folder.path().toStdString();
    bool met = true;
    try {
        // Enough runs of the small sizes that the fastest is not an accident
        // of a busy moment: a run of 5,000 cues takes a hundredth of a second.
        for (int cues : sizes)
            met = RunSize(work, cues, cues > 50000 ? 2 : cues > 10000 ? 3 : 9) && met;
    } catch (const StepFailed& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return met ? 0 : 2;
}
