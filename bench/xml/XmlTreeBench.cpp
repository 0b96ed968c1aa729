#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "HeapCounter.h"
#include "bench/WorkingFolders.h"
#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/HelpOption.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "platform/thread/Processors.h"
#include "registry/KfInitializeMeta.h"

// Reads and saves generated work units of the model's real classes: each
// cue sheet holds cues of a track with a waveform region, and an action
// track with three actions. Prints each step beside libxml2's parse of the
// same bytes, beside libxml2 writing the document it parsed in place of the
// file, and beside a plain durable replacement of the file by the bytes; and
// the heap that reading takes beyond the finished tree beside libxml2's
// document.
namespace {

using namespace Qivx::Selka;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrefix = "Qivx.QivKestoForge.KfCore.";
constexpr int kObjectsPerCue = 7;
constexpr int kCuesPerSheet = 100;

Selka2Object* Make(const std::string& type, const std::string& name, Selka2Object* parent)
{
    Selka2Object* object = CreateObjectByTypeName(kPrefix + type);
    if (!object) {
        std::fprintf(stderr, "no class %s\n", type.c_str());
        std::exit(1);
    }
    object->SetName(name);
    if (parent)
        AppendChild(parent, object);
    return object;
}

// Gives about a third of the object's plain fields a value of their own, as
// edited projects have: numbers near their default, flipped switches, short
// texts.
void Vary(Selka2Object* object, unsigned seed)
{
    const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(object->GetTypeInfo());
    unsigned index = 0;
    for (const std::string& key : record.GetFieldNames(true)) {
        ++index;
        if ((seed + index * 7) % 3 != 0)
            continue;
        bool found = false;
        const Qivx::Reflection::Field& field = record.FindField(key, found);
        if (!found || !field.IsSerialized() || !field.HasSetter())
            continue;
        const unsigned value = (seed * 2654435761u + index * 40503u) % 1000;
        std::string text;
        switch (GetValueType(field.GetTypeInfo())) {
        case ValueType::Bool: text = value % 2 ? "True" : "False"; break;
        case ValueType::Short:
        case ValueType::Int:
        case ValueType::Long:
        case ValueType::UChar:
        case ValueType::UShort:
        case ValueType::UInt:
        case ValueType::ULong:
        case ValueType::Int64:
        case ValueType::UInt64: text = std::to_string(value % 100); break;
        case ValueType::Float:
        case ValueType::Double: text = std::to_string(value / 1000.0 * 2.0 - 0.5).substr(0, 7); break;
        case ValueType::String: text = key.find("Comment") != std::string::npos ? "take " + std::to_string(value) + " & mix <b>" : ""; break;
        default: continue;
        }
        if (text.empty())
            continue;
        try {
            Selka2Converter::Convert(object, field, text);
        } catch (...) {
        }
    }
}

void Set(Selka2Object* object, const char* key, const std::string& text)
{
    Selka2Converter::Convert(object, Qivx::GetClassTypeInfo(object->GetTypeInfo()).GetField(key), text);
}

void Link(Selka2Object* object, const char* key, Selka2Object* target)
{
    SetReferencedObject(object, Qivx::GetClassTypeInfo(object->GetTypeInfo()).GetField(key), target);
}

Selka2Object* MakeDenseProject(int objects)
{
    Selka2Object* unit = Make("KfOoWorkUnit", "Generated", nullptr);
    Selka2Object* folder = Make("KfOoCueSheetFolder", "CueSheetFolder", unit);
    Selka2Object* sheet = nullptr;
    static const char* kActions[] = {"KfOoActionStart", "KfOoActionStop", "KfOoActionPlaybackParam"};
    const int cues = objects / kObjectsPerCue;
    for (int cue = 0; cue < cues; ++cue) {
        if (cue % kCuesPerSheet == 0)
            sheet = Make("KfOoCueSheet", "Sheet_" + std::to_string(cue / kCuesPerSheet), folder);
        const std::string name = "cue_" + std::to_string(cue);
        Selka2Object* cueObject = Make("KfOoCueSynthCue", name, sheet);
        Set(cueObject, "CueID", std::to_string(cue + 1));
        Vary(cueObject, cue);
        Selka2Object* track = Make("KfOoCueSynthTrack", "Track", cueObject);
        Vary(track, cue + 1);
        Selka2Object* region = Make("KfOoCueSynthWaveform", name + ".wav", track);
        Vary(region, cue + 2);
        Selka2Object* actions = Make("KfOoCueSynthActionTrack", "ActionTrack", cueObject);
        for (int i = 0; i < 3; ++i) {
            Selka2Object* action = Make(kActions[i], std::string(kActions[i] + 10) + std::to_string(i), actions);
            Vary(action, cue + 3 + i);
        }
    }
    return unit;
}

// Trees that the saved one refers to, as a work unit refers to its
// materials in a file of their own; deleted with the saved tree.
std::vector<Selka2Object*> outside;

// As the sample's work units are: few fields per object, most of them a
// number or a reference (a region's material, an action's target cue).
Selka2Object* MakeSparseProject(int objects)
{
    Selka2Object* unit = Make("KfOoWorkUnit", "Generated", nullptr);
    outside.push_back(Make("KfOoWaveformFolder", "Materials", nullptr));
    Selka2Object* materials = outside.back();
    Selka2Object* folder = Make("KfOoCueSheetFolder", "CueSheetFolder", unit);
    std::vector<Selka2Object*> waveforms;
    Selka2Object* sheet = nullptr;
    Selka2Object* previous = nullptr;
    // A cue, its track and region, and every other cue an action track with
    // a stop: four objects per cue.
    const int cues = objects / 4;
    for (int cue = 0; cue < cues; ++cue) {
        if (cue % kCuesPerSheet == 0) {
            sheet = Make("KfOoCueSheet", "Sheet" + std::to_string(cue / kCuesPerSheet), folder);
            Set(sheet, "KwbHash", std::to_string(1000 + cue / kCuesPerSheet));
            previous = nullptr;
        }
        if (cue % 4 == 0) {
            std::string file = "m";
            file += std::to_string(cue / 4);
            file += ".wav";
            waveforms.push_back(Make("KfOoWaveform", file, materials));
        }
        Selka2Object* cueObject = Make("KfOoCueSynthCue", "Cue" + std::to_string(cue), sheet);
        Set(cueObject, "CueID", std::to_string(cue % kCuesPerSheet + 1));
        Selka2Object* track = Make("KfOoCueSynthTrack", "Track", cueObject);
        Selka2Object* region = Make("KfOoCueSynthWaveform", waveforms.back()->GetName(), track);
        Link(region, "LinkWaveform", waveforms.back());
        if (cue % 2 == 1 && previous) {
            Selka2Object* actions = Make("KfOoCueSynthActionTrack", "ActionTrack", cueObject);
            Link(actions, "TargetObject", previous);
            Set(actions, "TargetObjectType", "Cue");
            Set(Make("KfOoActionStop", "Stop", actions), "DelayTimeMS", "500");
        }
        previous = cueObject;
    }
    return unit;
}

struct Mix {
    const char* name;
    Selka2Object* (*make)(int objects);
};
const Mix kMixes[] = {{"dense", MakeDenseProject}, {"sparse", MakeSparseProject}};

constexpr double kReadGoal = 1.0;
constexpr double kSaveGoal = 0.75;
constexpr double kHeapGoal = 2.0;

std::string ReadAll(const std::string& path)
{
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[1 << 16];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.append(chunk, got);
        std::fclose(file);
    }
    return bytes;
}

// The floor: only what a durable replacement of the file of the run before
// needs: the bytes in one write to a file beside it, the data synced, the
// rename over the old file and the folder synced.
bool DurableWrite(const std::string& path, const char* data, std::size_t size)
{
    const std::string temporary = path + ".new";
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < size;) {
        const ssize_t wrote = ::write(descriptor, data + done, size - done);
        if (wrote > 0)
            done += static_cast<std::size_t>(wrote);
        else
            ok = wrote < 0 && errno == EINTR;
    }
    ok = ok && ::fdatasync(descriptor) == 0;
    ok = ::close(descriptor) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && folderDescriptor >= 0 && ::fsync(folderDescriptor) == 0;
    if (folderDescriptor >= 0)
        ::close(folderDescriptor);
    return ok;
}

bool DurableWrite(const std::string& path, const std::string& bytes)
{
    return DurableWrite(path, bytes.data(), bytes.size());
}

// The peer writer: libxml2 writes the document it parsed from its own tree,
// then puts its bytes in place of the file as the floor does.
bool PeerWrite(const std::string& path, xmlDocPtr document)
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(document, &text, &size);
    const bool ok = text && DurableWrite(path, reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
    xmlFree(text);
    return ok;
}

// The fastest of `runs` timings of `step`; `after` runs untimed after each.
double Fastest(int runs, const std::function<void()>& step, const std::function<void()>& after = {})
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        step();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, seconds);
        if (after)
            after();
    }
    return best;
}

double Megabytes(long long bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Attributes per object, the name and type included., counted as the file's attributes are.
double AttributesPerObject(const std::string& bytes, int objects)
{
    long long attributes = 0;
    for (std::size_t at = bytes.find("=\""); at != std::string::npos; at = bytes.find("=\"", at + 2))
        ++attributes;
    // The header's and the tree element's own.
    return static_cast<double>(attributes - 5) / objects;
}

// The largest ratio of each goal over the sizes run, by mix.
struct Worst {
    double read = 0;
    double save = 0;
    double heap = 0;
    bool run = false;
};

void RunSize(const Mix& mix, int objects, const char* folder, Worst& worst)
{
    Selka2Object* project = mix.make(objects);
    const int made = CountDescendants(project) + 1;
    // One file per mix and size, so that QIV_BENCH_KEEP leaves each saved file.
    const std::string path = std::string(folder) + "/Generated-" + mix.name + "-" + std::to_string(objects) + ".ksfgunit";
    const std::string plainPath = std::string(folder) + "/Plain.ksfgunit";
    const std::string peerPath = std::string(folder) + "/Peer.ksfgunit";
    // Enough runs that the fastest is not an accident of a busy moment.
    const int runs = objects > 100000 ? 5 : 9;
    // For profiling one step: repeat it and print nothing else.
    if (const char* step = std::getenv("QIV_BENCH_STEP")) {
        Selka2XmlSerializer(nullptr).Serialize(path, project);
        const std::string bytes = ReadAll(path);
        const char* repeat = std::getenv("QIV_BENCH_REPEAT");
        for (int run = 0, end = repeat ? std::atoi(repeat) : 10 * runs; run < end; ++run) {
            if (std::string(step) == "save")
                Selka2XmlSerializer(nullptr).Serialize(path, project);
            else if (std::string(step) == "libxml")
                xmlFreeDoc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                         XML_PARSE_NONET));
            else if (std::string(step) == "peer") {
                xmlDocPtr document =
                    xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
                PeerWrite(peerPath, document);
                xmlFreeDoc(document);
            }
            else
                DeleteTree(Selka2XmlDeSerializer(nullptr).Deserialize(path));
        }
        DeleteTree(project);
        for (Selka2Object* tree : outside)
            DeleteTree(tree);
        outside.clear();
        std::remove(path.c_str());
        std::remove(peerPath.c_str());
        return;
    }

    Selka2XmlSerializer(nullptr).Serialize(path, project);
    // A writer of its own for each save, as the application makes one per
    // file.
    const double save = Fastest(runs, [&] {
        if (!Selka2XmlSerializer(nullptr).Serialize(path, project))
            std::fprintf(stderr, "save failed\n");
    });
    const std::string bytes = ReadAll(path);
    // Every timed save replaces the file of the run before; so does every
    // timed plain write, the first one included (replacing a file costs the
    // file system more than making one).
    DurableWrite(plainPath, bytes);
    const double plainWrite = Fastest(runs, [&] { DurableWrite(plainPath, bytes); });
    xmlDocPtr parsed = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
    PeerWrite(peerPath, parsed);
    const double peerWrite = Fastest(runs, [&] {
        if (!PeerWrite(peerPath, parsed))
            std::fprintf(stderr, "libxml2's write failed\n");
    });
    xmlFreeDoc(parsed);

    Selka2Object* read = nullptr;
    const double readTime = Fastest(runs, [&] { read = Selka2XmlDeSerializer(nullptr).Deserialize(path); }, [&] {
        DeleteTree(read);
        read = nullptr;
    });
    xmlDocPtr document = nullptr;
    const double parse = Fastest(runs, [&] {
        document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
    }, [&] {
        xmlFreeDoc(document);
        document = nullptr;
    });

    // Heap: the document libxml2 builds, and what reading takes at its
    // height beyond the tree it leaves.
    long long before = HeapInUse();
    document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, XML_PARSE_NONET);
    const long long documentBytes = HeapInUse() - before;
    xmlFreeDoc(document);
    before = HeapInUse();
    ResetHeapPeak();
    read = Selka2XmlDeSerializer(nullptr).Deserialize(path);
    const long long treeBytes = HeapInUse() - before;
    const long long extraBytes = HeapPeak() - before - treeBytes;
    DeleteTree(read);

    const double readRatio = readTime / parse;
    const double saveRatio = save / peerWrite;
    const double diskRatio = save / plainWrite;
    const double memoryRatio = static_cast<double>(extraBytes) / static_cast<double>(documentBytes);
    std::printf("%-6s %8d %5.0f %4.1f %7.1f | %8.1f %8.1f %5.2f | %8.1f %8.1f %5.2f | %8.1f %7.0f %5.2f | %7.1f "
                "%7.1f %5.2f | %6.0f %6.0f\n",
                mix.name, made, static_cast<double>(bytes.size()) / made, AttributesPerObject(bytes, made),
                Megabytes(static_cast<long long>(bytes.size())), readTime * 1e3, parse * 1e3, readRatio, save * 1e3,
                peerWrite * 1e3, saveRatio, plainWrite * 1e3,
                static_cast<double>(bytes.size()) / plainWrite / 1e6, diskRatio, Megabytes(extraBytes),
                Megabytes(documentBytes), memoryRatio, readTime * 1e9 / made, save * 1e9 / made);
    std::fflush(stdout);
    DeleteTree(project);
    for (Selka2Object* tree : outside)
        DeleteTree(tree);
    outside.clear();
    if (!std::getenv("QIV_BENCH_KEEP"))
        std::remove(path.c_str());
    std::remove(plainPath.c_str());
    std::remove(peerPath.c_str());
    worst.read = std::max(worst.read, readRatio);
    worst.save = std::max(worst.save, saveRatio);
    worst.heap = std::max(worst.heap, memoryRatio);
    worst.run = true;
}

int Usage()
{
    std::fprintf(stderr, "usage: xml_bench [--cpus N] [--mix dense|sparse] [objects...]\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int answer = Qivx::SprockQt::AnswerHelpOrUnknownOption(
            argc, argv,
            "usage: xml_bench [--cpus N] [--mix dense|sparse] [objects...]\n",
            {{"--cpus", true}, {"--mix", true}});
        answer >= 0)
        return answer;
    std::vector<int> sizes;
    std::vector<const Mix*> mixes;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--cpus" && i + 1 < argc) {
            const int cpus = std::atoi(argv[++i]);
            if (cpus <= 0 || !Qivx::Platform::RestrictToProcessors(static_cast<unsigned>(cpus))) {
                std::fprintf(stderr, "cannot run on %s processors\n", argv[i]);
                return 1;
            }
        } else if (argument == "--mix" && i + 1 < argc) {
            const std::string name = argv[++i];
            const auto found = std::find_if(std::begin(kMixes), std::end(kMixes),
                                            [&](const Mix& mix) { return name == mix.name; });
            if (found == std::end(kMixes))
                return Usage();
            mixes.push_back(found);
        } else if (std::atoi(argv[i]) > 0) {
            sizes.push_back(std::atoi(argv[i]));
        } else {
            return Usage();
        }
    }
    if (sizes.empty())
        sizes = {10000, 50000, 200000};
    if (mixes.empty())
        for (const Mix& mix : kMixes)
            mixes.push_back(&mix);

    Qivx::Zel2::QivKestoForge::KfObjects::Metas::InitializeMeta();
    xmlInitParser();
    char folderTemplate[] = "xml-bench-XXXXXX";
    const char* folder = ::mkdtemp(folderTemplate);
    if (!folder) {
        std::perror("mkdtemp");
        return 1;
    }
    const QivBench::RemovedOnInterrupt removed(std::getenv("QIV_BENCH_KEEP") ? "" : folder);
    // A save uses every processor it may run on, and is held to the same
    // bound on one as on more.
    const unsigned cpus = Qivx::Platform::UsableProcessorCount();
    std::printf("processors: %u of %ld\n", cpus, ::sysconf(_SC_NPROCESSORS_ONLN));
    // The save against libxml2's writer, and against the plain write with
    // that write's throughput: what the disk was.
    std::printf("%-6s %8s %5s %4s %7s | %8s %8s %5s | %8s %8s %5s | %8s %7s %5s | %7s %7s %5s | %6s %6s\n", "mix",
                "objects", "B/o", "at/o", "MiB", "read ms", "libxml", "ratio", "save ms", "libxml", "ratio",
                "write ms", "MB/s", "ratio", "extraMiB", "docMiB", "ratio", "rd ns/o", "sv ns/o");
    std::vector<Worst> worst(mixes.size());
    for (std::size_t i = 0; i < mixes.size(); ++i)
        for (int objects : sizes)
            RunSize(*mixes[i], objects, folder, worst[i]);
    if (!std::getenv("QIV_BENCH_KEEP"))
        ::rmdir(folder);
    // For each goal, the largest ratio of the run against its floor.
    bool met = true;
    auto goal = [&](const char* what, const char* mix, double ratio, const char* floor, double bound) {
        const bool within = ratio <= bound;
        met = met && within;
        std::printf("goal %s %s: %.2fx %s at most (goal <= %.2f): %s\n", what, mix, ratio, floor, bound,
                    within ? "met" : "NOT met");
    };
    for (std::size_t i = 0; i < mixes.size(); ++i) {
        if (!worst[i].run)
            continue;
        goal("read", mixes[i]->name, worst[i].read, "libxml2", kReadGoal);
        goal("save", mixes[i]->name, worst[i].save, "libxml2's writer", kSaveGoal);
        goal("heap", mixes[i]->name, worst[i].heap, "the document", kHeapGoal);
    }
    std::printf("goals (read <= %.2f x libxml2, both mixes; save <= %.2f x libxml2's writer; extra heap <= %.0f x the "
                "document): %s\n",
                kReadGoal, kSaveGoal, kHeapGoal, met ? "met" : "NOT met");
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::ShutdownMeta();
    return met ? 0 : 2;
}
