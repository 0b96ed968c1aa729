#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "HeapCounter.h"
#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "registry/KfInitializeMeta.h"

// Reads and saves generated work units of the model's real classes: each
// cue sheet holds cues of a track with a waveform region, and an action
// track with three actions. Prints each step beside libxml2's parse of the
// same bytes and beside a plain durable write of them, and the heap that
// reading takes beyond the finished tree beside libxml2's document.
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

Selka2Object* MakeProject(int objects)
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
        Selka2Converter::Convert(cueObject, Qivx::GetClassTypeInfo(cueObject->GetTypeInfo()).GetField("CueID"),
                                 std::to_string(cue + 1));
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

bool DurableWrite(const std::string& path, const std::string& bytes)
{
    const std::string aside = path + ".part";
    int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    return synced && std::rename(aside.c_str(), path.c_str()) == 0;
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

} // namespace

int main(int argc, char** argv)
{
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::InitializeMeta();
    xmlInitParser();
    char folderTemplate[] = "xml-bench-XXXXXX";
    const char* folder = ::mkdtemp(folderTemplate);
    if (!folder) {
        std::perror("mkdtemp");
        return 1;
    }
    std::vector<int> sizes = {10000, 50000, 200000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::atoi(argv[i]));
    }
    std::printf("cores: %ld\n", ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%8s %9s | %9s %9s %6s | %9s %9s %6s | %9s %9s %6s | %8s %8s\n", "objects", "MiB", "read ms",
                "libxml ms", "ratio", "save ms", "write ms", "ratio", "extra MiB", "doc MiB", "ratio", "read ns/o",
                "save ns/o");
    bool met = true;
    for (int objects : sizes) {
        Selka2Object* project = MakeProject(objects);
        const int made = CountDescendants(project) + 1;
        const std::string path = std::string(folder) + "/Generated.ksfgunit";
        const std::string plainPath = std::string(folder) + "/Plain.ksfgunit";
        // Enough runs that the fastest is not an accident of a busy moment.
        const int runs = objects > 100000 ? 5 : 9;
        // For profiling one step: repeat it and print nothing else.
        if (const char* step = std::getenv("QIV_BENCH_STEP")) {
            Selka2XmlSerializer(nullptr).Serialize(path, project);
            for (int run = 0; run < 10 * runs; ++run) {
                if (std::string(step) == "save")
                    Selka2XmlSerializer(nullptr).Serialize(path, project);
                else
                    DeleteTree(Selka2XmlDeSerializer(nullptr).Deserialize(path));
            }
            DeleteTree(project);
            std::remove(path.c_str());
            continue;
        }

        Selka2XmlSerializer(nullptr).Serialize(path, project);
        // A writer of its own for each save, as the application makes one
        // per file.
        const double save = Fastest(runs, [&] {
            if (!Selka2XmlSerializer(nullptr).Serialize(path, project))
                std::fprintf(stderr, "save failed\n");
        });
        const std::string bytes = ReadAll(path);
        // Every timed save replaces the file of the run before; so does every
        // timed plain write, the first one included (replacing a file costs
        // the file system more than making one).
        DurableWrite(plainPath, bytes);
        const double plainWrite = Fastest(runs, [&] { DurableWrite(plainPath, bytes); });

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
        const double saveRatio = save / plainWrite;
        const double memoryRatio = static_cast<double>(extraBytes) / static_cast<double>(documentBytes);
        met = met && readRatio <= 1.5 && saveRatio <= 2.0 && memoryRatio <= 2.0;
        std::printf("%8d %9.1f | %9.1f %9.1f %6.2f | %9.1f %9.1f %6.2f | %9.1f %9.1f %6.2f | %8.0f %8.0f\n", made,
                    Megabytes(static_cast<long long>(bytes.size())), readTime * 1e3, parse * 1e3, readRatio,
                    save * 1e3, plainWrite * 1e3, saveRatio, Megabytes(extraBytes), Megabytes(documentBytes),
                    memoryRatio, readTime * 1e9 / made, save * 1e9 / made);
        std::fflush(stdout);
        DeleteTree(project);
        if (!std::getenv("QIV_BENCH_KEEP"))
            std::remove(path.c_str());
        std::remove(plainPath.c_str());
    }
    if (!std::getenv("QIV_BENCH_KEEP"))
        ::rmdir(folder);
    std::printf("goals (read <= 1.5, save <= 2, extra heap <= 2 x document): %s\n", met ? "met" : "NOT met");
    Qivx::Zel2::QivKestoForge::KfObjects::Metas::ShutdownMeta();
    return met ? 0 : 2;
}
