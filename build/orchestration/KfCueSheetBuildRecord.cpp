#include "build/orchestration/KfCueSheetBuildRecord.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <unistd.h>

#include <QCryptographicHash>

#include "build/encode/PathWatch.h"
#include "build/encode/SourceDigestMemo.h"
#include "build/orchestration/KfBuildRecordText.h"
#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/QivColor.h"
#include "framework/reflection/QivTime.h"
#include "framework/utilities/QuickDigest.h"
#include "framework/utilities/ToolVersion.h"
#include "model/KfObjectTreeQuery.h"
#include "platform/file/FileStamp.h"
#include "platform/file/ReadingFile.h"
#include "platform/file/ReplacingFile.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace {

std::atomic<std::int64_t> gRecordNs{0};

std::int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

RecordTimer::RecordTimer() : startNs_(SteadyNs()) {}

RecordTimer::~RecordTimer() { gRecordNs.fetch_add(SteadyNs() - startNs_); }

std::int64_t RecordTimer::TakeNs() { return gRecordNs.exchange(0); }

using namespace BuildRecordText;
using Selka::Selka2Object;

namespace {

constexpr const char* kSheetsHeader = "QivCueSheetBuilds 4\n";

// The fields that a build sets on the tree: what it found in the material
// sources, where it put their encoded data and the banks, the size of the
// last KCB, whether a save writes a file. They are no input of a step, and a
// step that is skipped sets them as its last build did.
const std::set<std::string>& BuildSetKeys()
{
    static const std::set<std::string> keys{
        "OoUniqId",        "IsEdited",          "LastOutputCueSheetSize", "KwbStreamFilePath",
        "KwbOutputPath",   "KcbOutputDirectory", "EncodeFilePath",        "EncodeFileSize",
        "LastEncodeTime",  "KwbFileName",       "RegisterdEncodedFileSize",
    };
    return keys;
}

// Fields that no build reads, which change where no input did: what a save
// notes of the session (the work units open), and a material source's
// modification time (its bytes are an input of their own). Taken as inputs,
// a project saved after its build and loaded again, or a source copied over
// with the same bytes, would convert every cue sheet once more.
bool IsReadByNoBuild(const std::string& key)
{
    return key == "LastOpenedWorkUnitName" || key == "LocalFileLastWriteTime";
}

// The size of a value the records take by its bytes: a plain number's, and
// a time's seconds, since its local text is one for two times in the hour
// the clocks go back.
static_assert(sizeof(qiv_time) == sizeof(long long) && std::is_trivially_copyable_v<qiv_time>);
std::size_t BytesSize(Selka::ValueType type)
{
    return type == Selka::ValueType::Time ? sizeof(qiv_time) : Selka::PlainSize(type);
}

// An input field as the digest reads it: its value's kind, and the size of
// its bytes for a plain number.
struct InputField {
    const Reflection::Field* field = nullptr;
    Selka::ValueType type = Selka::ValueType::Other;
    std::size_t size = 0;
    // The output folder, taken by its real path: spelt another way it is
    // the same folder. Its text relative to the project only says the same.
    bool realPath = false;
    bool skipped = false;
    // A list of categories that no slot field of the class tells: taken by
    // the categories' places.
    bool categories = false;
};

struct ClassFields {
    // The fields that are inputs, and the build-set ones a record sets again.
    std::vector<InputField> inputs;
    std::vector<const Reflection::Field*> buildSet;
    // Every value field but whether a save writes the object's file.
    std::vector<const Reflection::Field*> settable;
    // Of each settable field: its value's kind and plain size, and whether a build sets it.
    std::vector<std::pair<Selka::ValueType, std::size_t>> settableKinds;
    std::vector<bool> settableBuildSet;
    const Reflection::Field* edited = nullptr;
    std::vector<const Reflection::Field*> references;
};

// Class records are filled at start-up and read-only afterwards.
const ClassFields& ClassFieldsOf(const Selka2Object* object)
{
    static std::mutex lock;
    static std::unordered_map<const ClassTypeInfo*, ClassFields> known;
    const ClassTypeInfo& record = GetClassTypeInfo(object->GetTypeInfo());
    std::lock_guard<std::mutex> guard(lock);
    auto found = known.find(&record);
    if (found != known.end())
        return found->second;
    ClassFields fields;
    // A cue sheet's identity is its KCB's, and its file keeps it: the same
    // sheet under another identity writes another KCB. Every other identity
    // is drawn by each load (the binaries take whichever they meet) or read
    // by no step of a cue sheet.
    const bool keptIdentity = dynamic_cast<const KfCore::KfOoCueSheet*>(object) != nullptr &&
                              record.HasField("OoUniqId") && record.GetField("OoUniqId").IsSerialized();
    const bool categorySlots = record.HasField("Category0");
    for (const std::string& key : record.GetFieldNames(true))
        // Only values as stored: a field without a setter is worked out on
        // every read from others the digest takes (a path from the names,
        // a bus send's name from the bus map), at many times their cost.
        if ((!BuildSetKeys().count(key) || (keptIdentity && key == "OoUniqId")) && !IsReadByNoBuild(key) &&
            record.GetField(key).HasSetter()) {
            InputField input;
            input.field = &record.GetField(key);
            input.type = Selka::GetValueType(input.field->GetTypeInfo());
            input.size = BytesSize(input.type);
            input.realPath = key == "BuildRootAbsolutePath" && input.type == Selka::ValueType::String;
            input.skipped = key == "BuildRootPath";
            input.categories =
                !categorySlots && input.field->GetTypeInfo() == TypeInfoOf<KfCore::CategoryList>();
            fields.inputs.push_back(input);
        }
    for (const Reflection::Field* field : SettableValueFields(record)) {
        if (field->GetKey() == "IsEdited") {
            fields.edited = field;
            continue;
        }
        fields.settable.push_back(field);
        const Selka::ValueType type = Selka::GetValueType(field->GetTypeInfo());
        fields.settableKinds.emplace_back(type, BytesSize(type));
        fields.settableBuildSet.push_back(BuildSetKeys().count(field->GetKey()) != 0);
        if (BuildSetKeys().count(field->GetKey()))
            fields.buildSet.push_back(field);
    }
    fields.references = record.GetReferenceFields();
    return known.emplace(&record, std::move(fields)).first->second;
}

// Where an object of one concrete class holds each input's value, from its
// start, when its getter only returns a member's address (the digest then
// loads it without the getter's calls); kNoPlace where it must call.
constexpr std::ptrdiff_t kNoPlace = Reflection::DirectGetter::kNoFixedPlace;
constexpr std::ptrdiff_t kMaxPlace = 1 << 16;

// Bytes of an object that hold plain values (numbers, flags, named
// values' numbers) side by side, read as they lie.
struct PlainRun {
    std::ptrdiff_t at = 0;
    std::size_t size = 0;
};

struct ObjectFields {
    const ClassFields* fields = nullptr;
    std::vector<std::ptrdiff_t> places;
    // The plain inputs at fixed places, merged where they touch, and the
    // indices of the other inputs, read one by one: an object of a cue's
    // classes holds a hundred numbers and flags, and a walk of an unchanged
    // sheet should cost a few loads per object, not a call per field.
    std::vector<PlainRun> runs;
    // The runs' bytes together, and where the last of them ends.
    std::size_t runBytes = 0;
    std::ptrdiff_t runsEnd = 0;
    std::vector<std::size_t> others;
    // Where each reference field's pointer lies, kNoPlace where its getter
    // is called: most references are empty, and an empty one reaches nothing.
    std::vector<std::ptrdiff_t> referencePlaces;
    // Told by the class once: the walks ask it of every object they meet.
    std::string typeName;
    bool cueSheet = false;
    bool target = false;
    bool language = false;
    bool workUnit = false;
    // A material whose file's bytes a build reads.
    bool materialFile = false;
    bool instrumentTrack = false;
    bool taven = false;
};

ObjectFields MakeObjectFields(const Selka2Object* object)
{
    ObjectFields layout;
    layout.fields = &ClassFieldsOf(object);
    layout.typeName = object->GetTypeName();
    layout.cueSheet = dynamic_cast<const KfCore::KfOoCueSheet*>(object) != nullptr;
    layout.target = dynamic_cast<const KfCore::KfOoTargetConfigBase*>(object) != nullptr;
    layout.language = dynamic_cast<const KfCore::KfOoLanguageSetting*>(object) != nullptr;
    layout.workUnit = dynamic_cast<const KfCore::KfOoWorkUnit*>(object) != nullptr;
    layout.materialFile = MaterialFileOf(object) != nullptr;
    layout.instrumentTrack = dynamic_cast<const KfCore::KfOoCueSynthInstrumentPluginTrack*>(object) != nullptr;
    layout.taven = dynamic_cast<const KfCore::KfOoTaven*>(object) != nullptr;
    const char* start = reinterpret_cast<const char*>(object);
    for (const InputField& input : layout.fields->inputs) {
        std::ptrdiff_t place = kNoPlace;
        const Reflection::DirectGetter& direct = input.field->GetDirectGetter();
        if (const void* part = direct.IsSet() ? direct.PartOf(object) : nullptr) {
            try {
                const std::ptrdiff_t at = static_cast<const char*>(direct.Get(part)) - start;
                // The place the code tells must be where this object's value is.
                const std::ptrdiff_t fixed = direct.FixedPlace(part);
                if (fixed != kNoPlace && (static_cast<const char*>(part) - start) + fixed == at && at >= 0 &&
                    at < kMaxPlace)
                    place = at;
            } catch (...) {
                // Read through the getter, which reports it.
            }
        }
        layout.places.push_back(place);
    }
    std::vector<PlainRun> plain;
    for (std::size_t i = 0; i < layout.fields->inputs.size(); ++i) {
        const InputField& input = layout.fields->inputs[i];
        if (layout.places[i] != kNoPlace && input.size != 0 && input.type != Selka::ValueType::ObjectPointer)
            plain.push_back({layout.places[i], input.size});
        else
            layout.others.push_back(i);
    }
    std::sort(plain.begin(), plain.end(), [](const PlainRun& a, const PlainRun& b) { return a.at < b.at; });
    for (const PlainRun& run : plain) {
        // Two fields may read one member: the run holds its bytes once.
        if (!layout.runs.empty() && run.at <= layout.runs.back().at + std::ptrdiff_t(layout.runs.back().size)) {
            PlainRun& last = layout.runs.back();
            last.size = std::max(last.size, std::size_t(run.at - last.at) + run.size);
        } else {
            layout.runs.push_back(run);
        }
    }
    for (const PlainRun& run : layout.runs) {
        layout.runBytes += run.size;
        layout.runsEnd = std::max(layout.runsEnd, run.at + std::ptrdiff_t(run.size));
    }
    for (const Reflection::Field* reference : layout.fields->references) {
        std::ptrdiff_t place = kNoPlace;
        for (std::size_t i = 0; i < layout.fields->inputs.size(); ++i)
            if (layout.fields->inputs[i].field == reference)
                place = layout.places[i];
        layout.referencePlaces.push_back(place);
    }
    return layout;
}

// By the object's own class: a tree alternates between a few, so most
// look-ups end in the small table of the thread's recent ones.
const ObjectFields& LayoutOf(const Selka2Object* object)
{
    const std::type_info* type = &typeid(*object);
    thread_local std::array<std::pair<const std::type_info*, const ObjectFields*>, 64> recent{};
    auto& slot = recent[(reinterpret_cast<std::uintptr_t>(type) >> 4) % recent.size()];
    if (slot.first == type)
        return *slot.second;
    static std::mutex lock;
    static std::unordered_map<const std::type_info*, std::unique_ptr<ObjectFields>> known;
    std::unique_lock<std::mutex> guard(lock);
    auto found = known.find(type);
    if (found == known.end()) {
        guard.unlock();
        auto made = std::make_unique<ObjectFields>(MakeObjectFields(object));
        guard.lock();
        found = known.emplace(type, std::move(made)).first;
    }
    slot = {type, found->second.get()};
    return *found->second;
}

// By the object's own class, without the lock of the classes' table: the
// records ask it of every object a step touches and of the objects above them.
const ClassFields& FieldsOf(const Selka2Object* object) { return *LayoutOf(object).fields; }

// The file's stamp as the record holds it, "-" for no file.
std::string StampOf(const std::string& path)
{
    Platform::FileStamp now;
    return Platform::ReadFileStamp(path, now) ? StampText(now) : std::string("-");
}

// Whether the text is the stamp's as StampText writes it ("-" for no file),
// without making the text: a build checks every recorded file of each step.
bool IsStampText(const Platform::FileStamp* stamp, std::string_view text)
{
    if (stamp == nullptr)
        return text == "-";
    StampRoom room;
    return text == StampChars(*stamp, room);
}

std::string PathOf(Selka2Object* object) { return Selka::Selka2Converter::GetReferencePathText(object); }

KfCore::KfOoCueSheet* SheetOf(Selka2Object* object)
{
    for (; object != nullptr; object = object->GetParent())
        if (LayoutOf(object).cueSheet)
            return dynamic_cast<KfCore::KfOoCueSheet*>(object);
    return nullptr;
}

} // namespace

// Named, as no other file's helper may meet it in a unity batch.
namespace RecordDigestTexts {

// The texts of the values a tree repeats (the places references name), by
// the value's bits, in a small table while it lasts.
template <unsigned kSlotBits> class TextSlots {
public:
    // The text of the field's value (its converter's) by the value's bits:
    // one conversion for each value met, as long as its slot keeps it.
    const std::string& TextOf(const Selka2Object* object, const Reflection::Field& field, std::uint64_t bits)
    {
        const std::size_t index =
            static_cast<std::size_t>(((bits ^ reinterpret_cast<std::uintptr_t>(&field)) * 0x9E3779B97F4A7C15ull) >>
                                     (64 - kSlotBits));
        Slot& slot = slots_[index];
        if (!slot.used || slot.bits != bits || slot.field != &field) {
            slot.text = Selka::Selka2Converter::ToString(object, field);
            slot.bits = bits;
            slot.field = &field;
            slot.used = true;
        }
        return slot.text;
    }

private:
    struct Slot {
        std::uint64_t bits = 0;
        const Reflection::Field* field = nullptr;
        bool used = false;
        std::string text;
    };
    std::array<Slot, std::size_t{1} << kSlotBits> slots_;
};

// A tree's places are few.
using PlaceTexts = TextSlots<9>;

} // namespace RecordDigestTexts

namespace {

using RecordDigestTexts::PlaceTexts;

// MD5 of what is added (as the encode cache names its files: it tells
// inputs apart, no one forges them, and it takes a third of SHA-256's time
// over a large cue sheet), fed a few KB at a time: a large cue sheet's
// inputs are never held whole. The places references name keep their texts
// in a small table while it lasts.
class DigestStream {
public:
    DigestStream() : hash_(QCryptographicHash::Md5) { buffer_.reserve(kFlushAt + 256); }
    bool Taking() const { return true; }

    void Add(std::string_view bytes)
    {
        buffer_.append(bytes);
        if (buffer_.size() >= kFlushAt)
            Flush();
    }
    // A text that a length leads, so that no two sequences of texts meet.
    void AddSized(std::string_view bytes)
    {
        const auto size = static_cast<std::uint32_t>(bytes.size());
        Add(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
        Add(bytes);
    }
    void AddByte(char byte) { Add(std::string_view(&byte, 1)); }

    const std::string& TextOf(const Selka2Object* object, const Reflection::Field& field, std::uint64_t bits)
    {
        // Made when a reference is met: most values are none.
        if (texts_ == nullptr)
            texts_ = std::make_unique<PlaceTexts>();
        return texts_->TextOf(object, field, bits);
    }
    // A number by its bits: values that one text would give alike (0.1 and
    // the float after it) are two inputs.
    void Float(const Selka2Object*, const Reflection::Field&, std::uint64_t bits)
    {
        Add(std::string_view(reinterpret_cast<const char*>(&bits), sizeof bits));
    }
    void Pointer(const Selka2Object* object, const Reflection::Field& field, std::uint64_t bits)
    {
        // The referenced object's place.
        AddSized(TextOf(object, field, bits));
    }

    std::string Hex()
    {
        Flush();
        return hash_.result().toHex().toStdString();
    }

private:
    void Flush()
    {
        if (!buffer_.empty())
            hash_.addData(buffer_.data(), static_cast<int>(buffer_.size()));
        buffer_.clear();
    }

    static constexpr std::size_t kFlushAt = 8192;
    QCryptographicHash hash_;
    std::string buffer_;
    std::unique_ptr<PlaceTexts> texts_;
};

// A fingerprint of the bytes a digest of the same values is fed, much
// cheaper than the digest: a quick mix rather than MD5, over the same byte
// stream (its length too), so that two equal fingerprints tell an equal
// digest.
class Fingerprint : public Sprock::QuickDigest {
public:
    bool Taking() const { return true; }
    void AddSized(std::string_view bytes)
    {
        const auto size = static_cast<std::uint32_t>(bytes.size());
        Add(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
        Add(bytes);
    }
    const std::string& TextOf(const Selka2Object* object, const Reflection::Field& field, std::uint64_t bits)
    {
        // Made when a reference is met: most values are none.
        if (texts_ == nullptr)
            texts_ = std::make_unique<PlaceTexts>();
        return texts_->TextOf(object, field, bits);
    }
    void Float(const Selka2Object*, const Reflection::Field&, std::uint64_t bits)
    {
        Add(std::string_view(reinterpret_cast<const char*>(&bits), sizeof bits));
    }
    void Pointer(const Selka2Object* object, const Reflection::Field& field, std::uint64_t bits)
    {
        AddSized(TextOf(object, field, bits));
    }

private:
    std::unique_ptr<PlaceTexts> texts_;
};

// Objects in a part of a sheet's walk: a sheet is fingerprinted part by
// part, its digest that of its parts' fingerprints.
constexpr std::size_t kObjectsPerPart = 4096;

// A sheet's walk cut into parts of kObjectsPerPart objects (counted by
// Counted after each object), each into a sink of its own that `make` gives
// by the part's index; a part without one is walked, not read.
template <class Part> class PartedSink {
public:
    using Make = std::function<std::unique_ptr<Part>(std::size_t)>;
    explicit PartedSink(Make make) : make_(std::move(make)), part_(make_(0)) {}
    bool Taking() const { return part_ != nullptr; }
    void Add(std::string_view bytes) { part_->Add(bytes); }
    void AddSized(std::string_view bytes) { part_->AddSized(bytes); }
    void AddByte(char byte)
    {
        // The brackets that close the objects come whether a part is read or not.
        if (part_ != nullptr)
            part_->AddByte(byte);
    }
    void Float(const Selka2Object* object, const Reflection::Field& field, std::uint64_t bits)
    {
        part_->Float(object, field, bits);
    }
    char* Room(std::size_t size) { return part_->Room(size); }
    void Took(std::size_t size) { part_->Took(size); }
    static constexpr std::size_t kSlack = Part::kSlack;
    void Pointer(const Selka2Object* object, const Reflection::Field& field, std::uint64_t bits)
    {
        part_->Pointer(object, field, bits);
    }
    void Counted()
    {
        if (++objects_ % kObjectsPerPart == 0) {
            hexes_.push_back(part_ != nullptr ? part_->Hex() : std::string());
            part_ = make_(hexes_.size());
        }
    }
    // Each part's text, empty for one not read.
    std::vector<std::string> Finish()
    {
        hexes_.push_back(part_ != nullptr ? part_->Hex() : std::string());
        return std::move(hexes_);
    }

private:
    Make make_;
    std::unique_ptr<Part> part_;
    std::size_t objects_ = 0;
    std::vector<std::string> hexes_;
};

std::string Joined(const std::vector<std::string>& texts)
{
    std::string joined;
    for (const std::string& text : texts)
        joined += (joined.empty() ? "" : ",") + text;
    return joined;
}

const void* FieldValueOf(const Selka2Object* object, const Reflection::Field& field)
{
    const Reflection::DirectGetter& direct = field.GetDirectGetter();
    if (direct.IsSet())
        if (const void* part = direct.PartOf(object))
            return direct.Get(part);
    return field.GetTypedValue(object, field.GetTypeInfo());
}

template <class T> std::uint64_t BitsOf(const void* value)
{
    T bits{};
    std::memcpy(&bits, value, sizeof bits);
    return static_cast<std::uint64_t>(bits);
}

template <class Sink, class Number> void AddNumber(Sink& stream, const Selka2Object* object,
                                                    const Reflection::Field& field, Number value)
{
    if constexpr (sizeof(Number) == sizeof(std::uint32_t))
        stream.Float(object, field, BitsOf<std::uint32_t>(&value));
    else
        stream.Float(object, field, BitsOf<std::uint64_t>(&value));
}

// A list's numbers by their bits, a named value's key before its number.
template <class Sink, class Item>
void AddNumbers(Sink& stream, const Selka2Object* object, const Reflection::Field& field,
                const std::vector<Item>& items)
{
    const auto count = static_cast<std::uint32_t>(items.size());
    stream.Add(std::string_view(reinterpret_cast<const char*>(&count), sizeof count));
    for (const Item& item : items) {
        if constexpr (std::is_floating_point_v<Item>) {
            AddNumber(stream, object, field, item);
        } else {
            stream.AddSized(item.key);
            AddNumber(stream, object, field, item.value);
        }
    }
}

constexpr char kNoReference[4] = {'\xff', '\xff', '\xff', '\xff'};

// Named values of flags or small numbers: each key, then its value's byte or bytes.
template <class Sink, class Item> void AddPairs(Sink& stream, const std::vector<Selka::Selka2FieldValue<Item>>& items)
{
    const auto count = static_cast<std::uint32_t>(items.size());
    stream.Add(std::string_view(reinterpret_cast<const char*>(&count), sizeof count));
    for (const Selka::Selka2FieldValue<Item>& item : items) {
        stream.AddSized(item.key);
        const Item value = item.value;
        stream.Add(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
    }
}

// A colour's text is made of its four components.
template <class Sink> void AddColor(Sink& stream, const Graphics::QivColor& color)
{
    const std::array<std::int32_t, 4> parts{color.GetRed(), color.GetGreen(), color.GetBlue(), color.GetAlpha()};
    stream.Add(std::string_view(reinterpret_cast<const char*>(parts.data()), sizeof parts));
}

// A value's bytes as the digest takes them, gathered to be compared.
struct ValueBytes {
    void Add(std::string_view more) { bytes.append(more); }
    void AddSized(std::string_view more)
    {
        const auto size = static_cast<std::uint32_t>(more.size());
        Add(std::string_view(reinterpret_cast<const char*>(&size), sizeof size));
        Add(more);
    }
    std::string bytes;
};

// The runs' bytes in their order. Most runs are a few bytes: where the sink
// gives room, each is copied as one word wherever the object's bytes reach
// that far, without a call or a test of its size.
template <class Sink> void AddRuns(Sink& stream, const char* start, const ObjectFields& layout)
{
    if constexpr (requires { stream.Room(std::size_t{}); }) {
        if (char* to = stream.Room(layout.runBytes)) {
            constexpr std::size_t kWord = Sink::kSlack;
            for (const PlainRun& run : layout.runs) {
                if (run.size <= kWord && run.at + std::ptrdiff_t(kWord) <= layout.runsEnd)
                    std::memcpy(to, start + run.at, kWord);
                else
                    std::memcpy(to, start + run.at, run.size);
                to += run.size;
            }
            stream.Took(layout.runBytes);
            return;
        }
    }
    for (const PlainRun& run : layout.runs)
        stream.Add(std::string_view(start + run.at, run.size));
}

// One object's class and input fields, each as its value's bytes where they
// tell the value as its text would, else as its text; its children follow
// within brackets, so that the digest also tells the tree's shape.
template <class Sink> void AddObject(Sink& stream, const Selka2Object* object, const ObjectFields& layout)
{
    using Selka::ValueType;
    stream.AddSized(layout.typeName);
    const char* const start = reinterpret_cast<const char*>(object);
    // The class tells where each run lies: its bytes follow one another.
    AddRuns(stream, start, layout);
    const std::vector<InputField>& inputs = layout.fields->inputs;
    for (const std::size_t i : layout.others) {
        const InputField& input = inputs[i];
        const Reflection::Field& field = *input.field;
        const std::ptrdiff_t place = layout.places[i];
        const auto ValueOf = [object, place](const Selka2Object*, const Reflection::Field& of) {
            return place != kNoPlace ? static_cast<const void*>(reinterpret_cast<const char*>(object) + place)
                                     : FieldValueOf(object, of);
        };
        switch (input.type) {
        case ValueType::Other:
            // Such a value has no text.
            if (input.categories) {
                const auto& categories = *static_cast<const KfCore::CategoryList*>(ValueOf(object, field));
                const auto count = static_cast<std::uint32_t>(categories.size());
                stream.Add(std::string_view(reinterpret_cast<const char*>(&count), sizeof count));
                for (KfCore::KfOoCategory* category : categories)
                    stream.AddSized(Selka::Selka2Converter::GetReferencePathText(category));
            }
            break;
        case ValueType::String:
            if (input.skipped)
                break;
            if (input.realPath)
                stream.AddSized(RealPath(*static_cast<const std::string*>(ValueOf(object, field))));
            else
                stream.AddSized(*static_cast<const std::string*>(ValueOf(object, field)));
            break;
        case ValueType::Bool: {
            unsigned char byte = 0;
            std::memcpy(&byte, ValueOf(object, field), 1);
            stream.AddByte(byte != 0 ? '1' : '0');
            break;
        }
        case ValueType::Float:
            stream.Float(object, field, BitsOf<std::uint32_t>(ValueOf(object, field)));
            break;
        case ValueType::Double:
            stream.Float(object, field, BitsOf<std::uint64_t>(ValueOf(object, field)));
            break;
        case ValueType::LongDouble: {
            // Its double and what it holds past that: every bit of a long double.
            const long double value = *static_cast<const long double*>(ValueOf(object, field));
            const auto high = static_cast<double>(value);
            AddNumber(stream, object, field, high);
            AddNumber(stream, object, field, static_cast<double>(value - static_cast<long double>(high)));
            break;
        }
        case ValueType::FloatList:
            AddNumbers(stream, object, field, *static_cast<const std::vector<float>*>(ValueOf(object, field)));
            break;
        case ValueType::FloatPairs:
            AddNumbers(stream, object, field,
                       *static_cast<const std::vector<Selka::Selka2FieldValue<float>>*>(ValueOf(object, field)));
            break;
        case ValueType::DoublePairs:
            AddNumbers(stream, object, field,
                       *static_cast<const std::vector<Selka::Selka2FieldValue<double>>*>(ValueOf(object, field)));
            break;
        case ValueType::ObjectPointer:
            if (const std::uint64_t bits = BitsOf<std::uintptr_t>(ValueOf(object, field)); bits != 0)
                stream.Pointer(object, field, bits);
            else
                // No text's size: an empty reference is told from every place.
                stream.Add(std::string_view(kNoReference, sizeof kNoReference));
            break;
        case ValueType::Color:
            AddColor(stream, *static_cast<const Graphics::QivColor*>(ValueOf(object, field)));
            break;
        case ValueType::BoolPairs:
            AddPairs(stream, *static_cast<const std::vector<Selka::Selka2FieldValue<bool>>*>(ValueOf(object, field)));
            break;
        case ValueType::UShortPairs:
            AddPairs(stream,
                     *static_cast<const std::vector<Selka::Selka2FieldValue<unsigned short>>*>(ValueOf(object, field)));
            break;
        case ValueType::IntList: {
            const auto& items = *static_cast<const std::vector<int>*>(ValueOf(object, field));
            stream.AddSized(std::string_view(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(int)));
            break;
        }
        case ValueType::StringList: {
            const auto& items = *static_cast<const std::vector<std::string>*>(ValueOf(object, field));
            const auto count = static_cast<std::uint32_t>(items.size());
            stream.Add(std::string_view(reinterpret_cast<const char*>(&count), sizeof count));
            for (const std::string& item : items)
                stream.AddSized(item);
            break;
        }
        default:
            if (input.size != 0)
                stream.Add(std::string_view(static_cast<const char*>(ValueOf(object, field)), input.size));
            else
                stream.AddSized(Selka::Selka2Converter::ToString(object, field));
            break;
        }
    }
    // The plug-in the load bound the track to is no field, yet the binary
    // takes it (and leaves the track's notes out without one): a plug-in
    // found or lost since the last build changes what the sheet builds.
    if (layout.instrumentTrack) {
        const int bound = dynamic_cast<const KfCore::KfOoCueSynthInstrumentPluginTrack*>(object)->GetBoundPluginId();
        stream.Add(std::string_view(reinterpret_cast<const char*>(&bound), sizeof bound));
    }
    // Which of its two controls a TAVEN follows is whichever was set last,
    // and neither field tells it.
    if (layout.taven) {
        const int kind = dynamic_cast<const KfCore::KfOoTaven*>(object)->GetControlLinkKind();
        stream.Add(std::string_view(reinterpret_cast<const char*>(&kind), sizeof kind));
    }
}

// The subtree below `top` into the digest (when `stream` is given), leaving
// out the subtrees below it of the objects `leave` takes; `visit` sees each
// object taken, in the tree's order.
template <class Sink, class Visit, class Leave>
void AddTree(Sink* stream, Selka2Object* top, const Leave& leave, const Visit& visit)
{
    const auto take = [&](Selka2Object* object) {
        const ObjectFields& layout = LayoutOf(object);
        if (stream != nullptr && stream->Taking()) {
            // The object's values lie on many lines that the walk meets
            // cold: asked for together, their loads overlap.
            const char* const start = reinterpret_cast<const char*>(object);
            for (const PlainRun& run : layout.runs)
                __builtin_prefetch(start + run.at);
            AddObject(*stream, object, layout);
            stream->AddByte('{');
        }
        visit(object, layout);
    };
    take(top);
    // Per level, the next object to take.
    std::vector<Selka2Object*> cursor{top->GetFirstChild()};
    while (!cursor.empty()) {
        Selka2Object* object = cursor.back();
        if (object == nullptr) {
            cursor.pop_back();
            if (stream != nullptr)
                stream->AddByte('}');
            continue;
        }
        cursor.back() = object->GetNextSibling();
        // The walk waits on memory object after object: the next ones are
        // fetched while this one is read.
        __builtin_prefetch(cursor.back());
        __builtin_prefetch(object->GetFirstChild());
        if (leave(object, LayoutOf(object)))
            continue;
        take(object);
        cursor.push_back(object->GetFirstChild());
    }
}

template <class Sink, class Visit> void AddTree(Sink* stream, Selka2Object* top, const Visit& visit)
{
    AddTree(stream, top, [](Selka2Object*, const ObjectFields&) { return false; }, visit);
}

std::string Digest(const std::string& text)
{
    DigestStream stream;
    stream.Add(text);
    return stream.Hex();
}

bool IsStreamBank(const std::string& path) { return path.ends_with(".kwb"); }

// A path's folder with its last slash (empty for a path without one): the
// record names a file by it and the name after it, which together give the
// path as it was.
std::string_view FolderPartOf(const std::string& path)
{
    return std::string_view(path).substr(0, path.rfind('/') + 1);
}

// A key's parts: target, cue sheet, language and kind, then the outputs.
constexpr std::size_t kKeyParts = 4;
constexpr const char* kConfigurationKind = "kcf";

// The first parts of a key; false when it has fewer.
bool SplitKey(std::string_view key, std::array<std::string_view, kKeyParts>& parts)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i < kKeyParts; ++i) {
        const std::size_t tab = key.find('\t', from);
        if (tab == std::string_view::npos)
            return false;
        parts[i] = key.substr(from, tab - from);
        from = tab + 1;
    }
    return true;
}

// What a step stands for whatever it writes: its key's target, cue sheet and
// language, and whether it makes a configuration; empty for a key of
// another form.
std::string IdentityOf(std::string_view key)
{
    std::array<std::string_view, kKeyParts> parts;
    if (!SplitKey(key, parts))
        return {};
    const bool configuration = parts[3].starts_with(kConfigurationKind);
    return std::string(parts[0]) + '\t' + std::string(parts[1]) + '\t' + std::string(parts[2]) + '\t' +
           (configuration ? "configuration" : "sheet");
}

const char* SkipText(CueSheetBuildRecord::Skip skip)
{
    return skip == CueSheetBuildRecord::Skip::LanguageMissing ? "language-missing" : "no-language-data";
}

bool LiesInside(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

std::mutex gDeferredLock;
std::vector<std::unique_ptr<CueSheetBuildRecord>>* gDeferred = nullptr;

std::atomic<std::uint64_t> gRecordReads{0};
std::atomic<std::uint64_t> gSheetDigests{0};

} // namespace

// The record as this process last read or wrote it, by its file, while
// the file keeps the stamp it had then: a build of one cue sheet after
// another (the script server's) neither reads nor parses the whole record.
struct CueSheetBuildRecord::Kept {
    Platform::FileStamp stamp;
    std::map<std::string, Entry> entries;
};

namespace {

std::mutex gKeptLock;
// What the last record written read of its built steps' files.
std::vector<std::pair<std::string, Platform::FileStamp>> gStampsOfBuiltSteps;

} // namespace

std::map<std::string, CueSheetBuildRecord::Kept>& CueSheetBuildRecord::KeptRecords()
{
    static auto* kept = new std::map<std::string, Kept>;
    return *kept;
}

std::vector<std::pair<std::string, Platform::FileStamp>> CueSheetBuildRecord::TakeStampsOfBuiltSteps()
{
    std::lock_guard<std::mutex> guard(gKeptLock);
    return std::exchange(gStampsOfBuiltSteps, {});
}

std::uint64_t CueSheetBuildRecord::FileReadsForTests() { return gRecordReads.load(); }

std::uint64_t CueSheetBuildRecord::SheetDigestsForTests() { return gSheetDigests.load(); }

struct CueSheetBuildRecord::SheetInputs {
    std::string digest;
    // The cue sheets its references reach.
    std::set<KfCore::KfOoCueSheet*> reached;
    // The objects outside every cue sheet that its references reach.
    std::set<Selka2Object*> outside;
    std::vector<Selka2Object*> objects;
};

CueSheetBuildRecord::CueSheetBuildRecord(Selka2Object* projectRoot, KfCore::KfOoUserSettings* userSettings,
                                         const std::string& cacheFolder)
    : root_(projectRoot)
{
    auto* project = FindChildOfType<KfCore::KfOoProjectV2>(projectRoot, false, false);
    const std::string cache = NormalPath(cacheFolder);
    if (project == nullptr || userSettings == nullptr || project->GetProjectFilePath().empty() || cache.empty())
        return;
    // Parameters read from live plug-in instances reach the binaries without
    // any field of the tree telling of them beforehand.
    for (const auto* effect : ObjectsOfClass<KfCore::KfOoDspFxCustomPlugin>(projectRoot))
        if (effect->GetFxInstanceID() != 0)
            return;
    path_ = cache + "/" + kFileName;
    cache_ = cache;
    settings_ = userSettings;
    project_ = RealPath(project->GetProjectFilePath());
    outputRoot_ = RealPath(userSettings->GetBuildRootAbsolutePath());
    outside_ = OutsideDigest();
    usable_ = !outside_.empty();
    if (!usable_)
        return;
    {
        std::lock_guard<std::mutex> guard(gKeptLock);
        const auto kept = KeptRecords().find(path_);
        Platform::FileStamp now;
        if (kept != KeptRecords().end()) {
            if (Platform::ReadFileStamp(path_, now) && now == kept->second.stamp) {
                last_ = kept->second.entries;
                return;
            }
            KeptRecords().erase(kept);
        }
    }
    // The last record: the project that wrote it, then a line per step,
    // its files and fields below it.
    gRecordReads.fetch_add(1);
    const std::string recorded = ReadRecordFile(path_);
    if (!recorded.starts_with(kSheetsHeader) || !recorded.ends_with("end\n"))
        return;
    std::map<std::string, Entry> entries;
    Entry* entry = nullptr;
    // Read in place: a record of many sheets holds many lines.
    const std::string_view text(recorded);
    std::size_t at = std::string_view(kSheetsHeader).size();
    const std::size_t end = text.size() - 4;
    const std::size_t headEnd = text.find('\n', at);
    std::string writer;
    if (headEnd == std::string_view::npos || headEnd > end || !text.substr(at).starts_with("project\t") ||
        !Unescaped(text.substr(at + 8, headEnd - at - 8), writer))
        return;
    const bool foreign = writer != project_;
    // The folder the file lines below it name their files in.
    std::string folder;
    at = headEnd + 1;
    while (at < end) {
        const std::size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos || eol > end)
            return;
        const std::string_view line = text.substr(at, eol - at);
        const std::size_t start = at;
        at = eol + 1;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return;
        const std::string_view kind = line.substr(0, tab);
        const std::string_view rest = line.substr(tab + 1);
        if (kind == "step") {
            const std::size_t second = rest.find('\t');
            std::string key;
            if (second == std::string_view::npos || !Unescaped(rest.substr(second + 1), key))
                return;
            // Written in the keys' order: each goes at the end.
            entry = &entries.try_emplace(entries.end(), key)->second;
            folder.clear();
            entry->foreign = foreign;
            entry->configuration = IdentityOf(key).ends_with("configuration");
            for (std::size_t from = 0; from < second;) {
                const std::size_t comma = std::min(rest.find(',', from), second);
                entry->digests.emplace_back(rest.substr(from, comma - from));
                from = comma + 1;
            }
        } else if (entry == nullptr) {
            return;
        } else if (kind == "folder") {
            if (!Unescaped(rest, folder))
                return;
        } else if (kind == "file") {
            // The stamp's five numbers, or "-", then the name in the folder.
            const std::size_t split = rest.rfind('\t');
            std::string name;
            if (split == std::string_view::npos || !Unescaped(rest.substr(split + 1), name))
                return;
            entry->files.emplace_back(folder + name, rest.substr(0, split));
        } else if (kind == "object" || kind == "field" || kind == "edited") {
            // A step's fields close it: taken whole, up to the next step,
            // and read line by line when the step is taken.
            const std::size_t next = text.find("\nstep\t", start);
            const std::size_t block = next == std::string_view::npos || next + 1 > end ? end : next + 1;
            entry->fields.append(text.substr(start, block - start));
            at = block;
        } else if (kind == "skip") {
            entry->skip = rest == SkipText(Skip::LanguageMissing) ? Skip::LanguageMissing : Skip::NoLanguageData;
        } else {
            return;
        }
    }
    last_ = std::move(entries);
}

CueSheetBuildRecord::~CueSheetBuildRecord() = default;

std::string CueSheetBuildRecord::OutsideDigest()
{
    std::string program;
    if (!ProgramText(program))
        return {};
    DigestStream stream;
    stream.Add(std::string("version\t") + SprockQt::kToolVersionText + "\nprogram\t" + Escaped(program) +
               "\ncache\t" + Escaped(cache_) + '\n');
    std::vector<std::string> sources;
    std::vector<KfCore::KfOoTargetConfigBase*> targets;
    targetPlaces_.clear();
    sheetPlaces_.clear();
    languagePlaces_.clear();
    workUnitPlaces_.clear();
    try {
        // The cue sheets and the targets are left out, each sheet digested on
        // its own and each target into the steps of that target alone; what
        // the project holds is noted on the way.
        const auto leave = [&](Selka2Object* object, const ObjectFields& layout) {
            if (layout.cueSheet) {
                sheetPlaces_.insert(PlaceOf(object));
                return true;
            }
            if (layout.target) {
                targetPlaces_.insert(PlaceOf(object));
                targets.push_back(static_cast<KfCore::KfOoTargetConfigBase*>(object));
                return true;
            }
            if (layout.language)
                languagePlaces_.insert(PlaceOf(object));
            else if (layout.workUnit)
                workUnitPlaces_.insert(PlaceOf(object));
            else if (layout.materialFile)
                if (const std::string& source = *MaterialFileOf(object); !source.empty())
                    sources.push_back(NormalPath(source));
            return false;
        };
        AddTree(&stream, root_, leave, [](Selka2Object*, const ObjectFields&) {});
        if (!Selka::IsDescendantOf(settings_, root_))
            AddTree(&stream, settings_, leave, [](Selka2Object*, const ObjectFields&) {});
        targets_.clear();
        for (KfCore::KfOoTargetConfigBase* target : targets)
            TargetDigest(target);
    } catch (const std::exception&) {
        return {};
    }
    // The bytes of every material source.
    for (const auto& [source, digest] : FileDigests(cache_ + "/" + kSourceDigestFileName, std::move(sources))) {
        if (digest.empty())
            return {};
        stream.Add("source\t" + digest + '\t' + Escaped(source) + '\n');
    }
    return stream.Hex();
}

const std::string& CueSheetBuildRecord::TargetDigest(KfCore::KfOoTargetConfigBase* target)
{
    auto found = targets_.find(target);
    if (found == targets_.end()) {
        DigestStream stream;
        AddTree(&stream, target, [](Selka2Object*, const ObjectFields&) {});
        found = targets_.emplace(target, stream.Hex()).first;
    }
    return found->second;
}

void CueSheetBuildRecord::Seal()
{
    // The analysis of the material sources fills fields that are inputs, as
    // a build that analysed them leaves them: a step is also current with
    // the tree as this build left it.
    if (!usable_ || built_.empty())
        return;
    // Only what lies outside the cue sheets (the materials) is filled in;
    // where it is as it was, so is every digest.
    const std::string outside = OutsideDigest();
    if (outside == outside_)
        return;
    // The sheets' own digests hold: a build sets no input inside them.
    outside_ = outside;
    for (auto& [key, entry] : built_) {
        if (entry.configuration)
            continue;
        std::string digest;
        try {
            if (!outside_.empty())
                digest = DigestOf(key, entry.cueSheet, entry.target);
        } catch (const std::exception&) {
            digest.clear();
        }
        if (digest.empty())
            entry.digests.clear();
        else if (std::find(entry.digests.begin(), entry.digests.end(), digest) == entry.digests.end())
            entry.digests.push_back(digest);
    }
}

const CueSheetBuildRecord::SheetInputs& CueSheetBuildRecord::InputsOf(KfCore::KfOoCueSheet* cueSheet)
{
    auto found = sheets_.find(cueSheet);
    if (found != sheets_.end())
        return *found->second;
    auto inputs = std::make_unique<SheetInputs>();
    const auto visit = [&](Selka2Object* object, const ObjectFields& layout) {
        const ClassFields& fields = *layout.fields;
        // Only objects whose fields a build sets, or that are saved in files
        // of their own, and the sheet, whose holders are above it: a step
        // records nothing of the others.
        if (object == cueSheet || !fields.buildSet.empty() || fields.edited != nullptr)
            inputs->objects.push_back(object);
        for (std::size_t i = 0; i < fields.references.size(); ++i) {
            if (const std::ptrdiff_t place = layout.referencePlaces[i];
                place != kNoPlace && BitsOf<std::uintptr_t>(reinterpret_cast<const char*>(object) + place) == 0)
                continue;
            Selka2Object* target = Selka::GetReferencedObject(object, *fields.references[i]);
            if (target == nullptr)
                continue;
            KfCore::KfOoCueSheet* sheet = SheetOf(target);
            if (sheet == nullptr)
                inputs->outside.insert(target);
            else if (sheet != cueSheet)
                inputs->reached.insert(sheet);
        }
    };
    // A part's digest is its fingerprint: a fast mix of the same bytes, that
    // tells inputs apart as MD5 does where no one forges them, at a fraction
    // of its cost per byte; the sheet's is that of its place and its parts'.
    PartedSink<Fingerprint> prints([](std::size_t) { return std::make_unique<Fingerprint>(); });
    AddTree(&prints, cueSheet, [&](Selka2Object* object, const ObjectFields& fields) {
        visit(object, fields);
        prints.Counted();
    });
    inputs->digest = Digest(PlaceOf(cueSheet) + '\n' + Joined(prints.Finish()));
    gSheetDigests.fetch_add(1);
    return *sheets_.emplace(cueSheet, std::move(inputs)).first->second;
}

const std::string& CueSheetBuildRecord::PlaceOf(Selka2Object* object)
{
    // A build renames and moves nothing: each object's place is taken once.
    auto found = places_.find(object);
    if (found == places_.end())
        found = places_.emplace(object, PathOf(object)).first;
    return found->second;
}

std::vector<KfCore::KfOoCueSheet*> CueSheetBuildRecord::Closure(KfCore::KfOoCueSheet* cueSheet)
{
    std::vector<KfCore::KfOoCueSheet*> sheets{cueSheet};
    std::set<KfCore::KfOoCueSheet*> seen{cueSheet};
    for (std::size_t i = 0; i < sheets.size(); ++i)
        for (KfCore::KfOoCueSheet* sheet : InputsOf(sheets[i]).reached)
            if (seen.insert(sheet).second)
                sheets.push_back(sheet);
    return sheets;
}

void CueSheetBuildRecord::SetLanguages(const std::vector<KfCore::KfOoLanguageSetting*>& languages)
{
    languages_.clear();
    for (KfCore::KfOoLanguageSetting* language : languages)
        if (language != nullptr)
            languages_ += Escaped(PlaceOf(language)) + '\t';
}

std::string CueSheetBuildRecord::RealPathOf(const std::string& path)
{
    const std::string normal = NormalPath(path);
    const std::size_t slash = normal.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return RealPath(normal);
    // Many outputs share a folder: each folder is resolved once.
    const std::string folder = normal.substr(0, slash);
    auto found = realFolders_.find(folder);
    if (found == realFolders_.end())
        found = realFolders_.emplace(folder, RealPath(folder)).first;
    return found->second + normal.substr(slash);
}

std::string CueSheetBuildRecord::KeyOf(KfCore::KfOoTargetConfigBase* target, KfCore::KfOoCueSheet* cueSheet,
                                       KfCore::KfOoLanguageSetting* language, const std::string& kind,
                                       const std::vector<std::string>& outputs)
{
    std::string key = PlaceOf(target) + '\t' + (cueSheet != nullptr ? PlaceOf(cueSheet) : "") + '\t' +
                      (language != nullptr ? PlaceOf(language) : "") + '\t' + kind;
    // Where the step writes is part of what it is: files elsewhere vouch for
    // nothing here.
    for (const std::string& output : outputs)
        key += '\t' + RealPathOf(output);
    return key;
}

std::string CueSheetBuildRecord::DigestOf(const std::string& key, KfCore::KfOoCueSheet* cueSheet,
                                          KfCore::KfOoTargetConfigBase* target)
{
    std::string text = outside_ + '\n' + languages_ + '\n' + TargetDigest(target) + '\n' + key + '\n';
    // The cue sheet first, then those it reaches by their places.
    std::vector<KfCore::KfOoCueSheet*> sheets = Closure(cueSheet);
    std::sort(sheets.begin() + 1, sheets.end(),
              [this](Selka2Object* a, Selka2Object* b) { return PlaceOf(a) < PlaceOf(b); });
    for (KfCore::KfOoCueSheet* sheet : sheets)
        text += InputsOf(sheet).digest + '\n';
    return Digest(text);
}

CueSheetBuildRecord::Step CueSheetBuildRecord::MakeStep(KfCore::KfOoCueSheet* cueSheet,
                                                        KfCore::KfOoTargetConfigBase* target,
                                                        KfCore::KfOoLanguageSetting* language, bool inGame,
                                                        const std::vector<std::string>& outputs)
{
    Step step;
    step.cueSheet = cueSheet;
    step.target = target;
    step.language = language;
    step.inGame = inGame;
    if (!usable_ || outside_.empty() || cueSheet == nullptr || target == nullptr || outputs.empty())
        return step;
    try {
        const std::string kind = inGame ? "in-game" : "release";
        step.key = KeyOf(target, cueSheet, language, kind, outputs);
        step.digest = DigestOf(step.key, cueSheet, target);
        step.skipKey = KeyOf(target, cueSheet, language, kind, {}) + '\t';
        step.skipDigest = DigestOf(step.skipKey, cueSheet, target);
    } catch (const std::exception&) {
        step.digest.clear();
    }
    return step;
}

CueSheetBuildRecord::Step CueSheetBuildRecord::MakeConfigurationStep(KfCore::KfOoTargetConfigBase* target,
                                                                     bool inGame,
                                                                     const std::vector<std::string>& outputs)
{
    Step step;
    step.target = target;
    step.inGame = inGame;
    step.configuration = true;
    if (!usable_ || target == nullptr || outputs.empty())
        return step;
    try {
        step.key = KeyOf(target, nullptr, nullptr, std::string(kConfigurationKind) + (inGame ? " in-game" : ""),
                         outputs);
    } catch (const std::exception&) {
        step.key.clear();
    }
    return step;
}

std::vector<Selka2Object*> CueSheetBuildRecord::TouchedObjects(KfCore::KfOoCueSheet* cueSheet)
{
    std::vector<Selka2Object*> objects;
    std::set<Selka2Object*> outside;
    for (KfCore::KfOoCueSheet* sheet : Closure(cueSheet)) {
        const SheetInputs& inputs = InputsOf(sheet);
        objects.insert(objects.end(), inputs.objects.begin(), inputs.objects.end());
        outside.insert(inputs.outside.begin(), inputs.outside.end());
    }
    std::vector<Selka2Object*> sorted(outside.begin(), outside.end());
    std::sort(sorted.begin(), sorted.end(),
              [this](Selka2Object* a, Selka2Object* b) { return PlaceOf(a) < PlaceOf(b); });
    objects.insert(objects.end(), sorted.begin(), sorted.end());
    return objects;
}

const CueSheetBuildRecord::FieldTexts& CueSheetBuildRecord::SettableTexts(Selka2Object* object)
{
    using Selka::ValueType;
    const ClassFields& known = FieldsOf(object);
    KnownTexts& last = settableTexts_[object];
    const bool first = last.texts == nullptr;
    if (first)
        last.values.resize(known.settable.size());
    std::shared_ptr<std::vector<std::string>> made;
    for (std::size_t i = 0; i < known.settable.size(); ++i) {
        const Reflection::Field& field = *known.settable[i];
        const auto [type, size] = known.settableKinds[i];
        // Numbers and flags by their bytes, texts as they are, a reference by
        // the object it names (no object of the tree goes while a build
        // runs), any other value by its text: only a field whose value
        // changed is given its text again.
        std::string text;
        std::string_view value;
        bool byText = false;
        if (size != 0) {
            value = std::string_view(static_cast<const char*>(FieldValueOf(object, field)), size);
        } else if (type == ValueType::String) {
            value = *static_cast<const std::string*>(FieldValueOf(object, field));
        } else if (type == ValueType::Color || type == ValueType::BoolPairs || type == ValueType::UShortPairs) {
            // What tells the value as its text would, without the text.
            ValueBytes bytes;
            const void* at = FieldValueOf(object, field);
            if (type == ValueType::Color)
                AddColor(bytes, *static_cast<const Graphics::QivColor*>(at));
            else if (type == ValueType::BoolPairs)
                AddPairs(bytes, *static_cast<const std::vector<Selka::Selka2FieldValue<bool>>*>(at));
            else
                AddPairs(bytes, *static_cast<const std::vector<Selka::Selka2FieldValue<unsigned short>>*>(at));
            text = std::move(bytes.bytes);
            value = text;
        } else {
            text = ValueText(object, field);
            value = text;
            byText = true;
        }
        if (!first && last.values[i] == value)
            continue;
        if (made == nullptr)
            made = first ? std::make_shared<std::vector<std::string>>(known.settable.size())
                         : std::make_shared<std::vector<std::string>>(*last.texts);
        last.values[i] = value;
        (*made)[i] = byText ? std::move(text) : ValueText(object, field);
    }
    if (made != nullptr)
        last.texts = std::move(made);
    return last.texts;
}

std::vector<Selka2Object*> CueSheetBuildRecord::EditHolders(const std::vector<Selka2Object*>& objects)
{
    // The objects saved in files of their own that hold the objects, or are them.
    std::vector<Selka2Object*> holders;
    std::set<Selka2Object*> seen;
    for (Selka2Object* object : objects)
        for (Selka2Object* up = object; up != nullptr && seen.insert(up).second; up = up->GetParent())
            if (FieldsOf(up).edited != nullptr)
                holders.push_back(up);
    return holders;
}

std::map<std::string, Selka2Object*> CueSheetBuildRecord::RecordedPlaces(KfCore::KfOoCueSheet* cueSheet)
{
    // The objects a step's record can name, by their places.
    std::map<std::string, Selka2Object*> places;
    const auto add = [this, &places](Selka2Object* object) {
        const auto [at, added] = places.emplace(PlaceOf(object), object);
        // A place two objects share names neither.
        if (!added && at->second != object)
            at->second = nullptr;
    };
    const std::vector<Selka2Object*> touched = TouchedObjects(cueSheet);
    for (Selka2Object* object : touched)
        if (SheetOf(object) == nullptr || !FieldsOf(object).buildSet.empty())
            add(object);
    for (Selka2Object* holder : EditHolders(touched))
        add(holder);
    return places;
}

bool CueSheetBuildRecord::Apply(const std::string& fields, KfCore::KfOoCueSheet* cueSheet)
{
    const std::map<std::string, Selka2Object*> places = RecordedPlaces(cueSheet);
    struct Change {
        Selka2Object* object;
        const Reflection::Field* field;
        std::string value;
    };
    std::vector<Change> changes;
    const std::string_view text(fields);
    std::string path;
    // The object the lines below its place name.
    Selka2Object* object = nullptr;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t eol = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, eol - at);
        at = eol + 1;
        // kind, key, value; or "object" and the place
        std::array<std::string_view, 3> parts;
        std::size_t count = 0;
        for (std::size_t from = 0;; ++count) {
            const std::size_t tab = line.find('\t', from);
            if (count < parts.size())
                parts[count] = line.substr(from, tab - from);
            if (tab == std::string_view::npos)
                break;
            from = tab + 1;
        }
        if (parts[0] == "object") {
            if (count != 1 || !Unescaped(parts[1], path))
                return false;
            const auto place = places.find(path);
            object = place != places.end() ? place->second : nullptr;
            if (object == nullptr)
                return false;
            continue;
        }
        std::string value;
        if (count + 1 != parts.size() || object == nullptr || !Unescaped(parts[2], value))
            return false;
        const ClassFields& known = FieldsOf(object);
        const Reflection::Field* field = nullptr;
        if (parts[0] == "edited")
            field = known.edited;
        for (const Reflection::Field* candidate : known.settable)
            if (parts[0] == "field" && candidate->GetKey() == parts[1])
                field = candidate;
        if (field == nullptr)
            return false;
        changes.push_back({object, field, std::move(value)});
    }
    for (const Change& change : changes)
        if (ValueText(change.object, *change.field) != change.value &&
            !SetValueText(change.object, *change.field, change.value))
            return false;
    return true;
}

bool CueSheetBuildRecord::OnlyStatusTimeDiffers(const Platform::FileStamp& now, std::string_view recorded)
{
    StampRoom room;
    const std::string_view text = StampChars(now, room);
    const std::size_t last = text.rfind('\t');
    return last != std::string_view::npos && recorded.size() > last &&
           recorded.substr(0, last + 1) == text.substr(0, last + 1) &&
           recorded.find('\t', last + 1) == std::string_view::npos;
}

bool CueSheetBuildRecord::CacheHolds(const std::string& path)
{
    if (cache_.empty())
        return false;
    SourceDigestMemo records;
    records.Attach(cache_ + "/" + kSourceDigestFileName);
    return records.CheckWritten(path) == SourceDigestMemo::CacheFile::Intact;
}

bool CueSheetBuildRecord::TakeIfCurrent(const Step& step, Taken* taken)
{
    const auto recorded = [this](const std::string& key, const std::string& digest) {
        const auto found = digest.empty() ? last_.end() : last_.find(key);
        return found != last_.end() && std::find(found->second.digests.begin(), found->second.digests.end(),
                                                 digest) != found->second.digests.end()
                   ? found
                   : last_.end();
    };
    auto found = recorded(step.key, step.digest);
    if (found == last_.end())
        found = recorded(step.skipKey, step.skipDigest);
    if (found == last_.end() || (found->first == step.skipKey) != (found->second.skip != Skip::None))
        return false;
    Entry& entry = found->second;
    checkStamps_.Renew();
    std::vector<std::pair<std::string, Platform::FileStamp>> seen;
    seen.reserve(entry.files.size());
    std::vector<std::pair<std::string*, std::string>> restamped;
    for (auto& [path, stamp] : entry.files) {
        Platform::FileStamp now;
        const bool there = checkStamps_.Read(path, now);
        if (!IsStampText(there ? &now : nullptr, stamp)) {
            // A name given to a cache file or taken from it (another sheet's
            // twin) changes the status time of all its names: such a file is
            // as the step read it while the cache's record finds in it the
            // bytes the cache wrote there.
            if (!there || !OnlyStatusTimeDiffers(now, stamp) || !CacheHolds(path))
                return false;
            restamped.emplace_back(&stamp, StampText(now));
        }
        if (there)
            seen.emplace_back(path, now);
    }
    try {
        if (!Apply(entry.fields, step.cueSheet))
            return false;
    } catch (const std::exception&) {
        return false;
    }
    for (auto& [stamp, text] : restamped)
        *stamp = std::move(text);
    // Taken, it is this project's step whoever wrote the record.
    entry.foreign = false;
    taken_.insert(found->first);
    ran_.insert(IdentityOf(found->first));
    if (taken != nullptr) {
        taken->skip = entry.skip;
        taken->banks.clear();
        for (const auto& [path, stamp] : entry.files)
            if (IsStreamBank(path) && !LiesInside(path, cache_))
                taken->banks.push_back(path);
        taken->stamps = std::move(seen);
    }
    return true;
}

void CueSheetBuildRecord::BeginStep(const Step& step)
{
    editsBefore_.clear();
    outsideBefore_.clear();
    touched_.clear();
    outputs_.reset();
    cacheFiles_.reset();
    if (step.key.empty() || (step.digest.empty() && !step.configuration))
        return;
    outputs_ = std::make_unique<PathWatch>(PathWatch::Channel::Outputs);
    cacheFiles_ = std::make_unique<PathWatch>(PathWatch::Channel::CacheFiles);
    if (step.configuration)
        return;
    touched_ = TouchedObjects(step.cueSheet);
    // What the step may change outside the cue sheets (what the analysis of
    // a source finds), to record what it did change.
    for (Selka2Object* object : touched_)
        if (SheetOf(object) == nullptr)
            outsideBefore_.emplace(object, SettableTexts(object));
    for (Selka2Object* holder : EditHolders(touched_))
        editsBefore_.emplace_back(holder, Selka::Selka2Converter::ToString(holder, *FieldsOf(holder).edited));
}

void CueSheetBuildRecord::EndStep(const Step& step, bool built)
{
    if (outputs_ == nullptr)
        return;
    // What it wrote or left in place, and the cache files it relied on.
    std::vector<std::string> written = outputs_->Take();
    const std::vector<std::string> read = cacheFiles_->Take();
    written.insert(written.end(), read.begin(), read.end());
    outputs_.reset();
    cacheFiles_.reset();
    // A failed step left the outputs of its last good build as they were:
    // its record still tells them.
    if (!built)
        return;
    Entry entry;
    if (!step.digest.empty())
        entry.digests.push_back(step.digest);
    entry.cueSheet = step.cueSheet;
    entry.target = step.target;
    entry.configuration = step.configuration;
    // Each object's place once, its lines below it: a step sets the same
    // few fields on each of many objects.
    Selka2Object* named = nullptr;
    const auto add = [&](Selka2Object* object, const char* kind, const std::string& key, const std::string& value) {
        if (object != named)
            entry.fields += "object\t" + Escaped(PlaceOf(object)) + '\n';
        named = object;
        entry.fields += kind + ('\t' + key) + '\t' + Escaped(value) + '\n';
    };
    try {
        for (Selka2Object* object : touched_) {
            const ClassFields& known = FieldsOf(object);
            const auto before = outsideBefore_.find(object);
            if (before == outsideBefore_.end()) {
                for (const Reflection::Field* field : known.buildSet)
                    add(object, "field", field->GetKey(), ValueText(object, *field));
                continue;
            }
            const std::vector<std::string>& was = *before->second;
            const std::vector<std::string>& now = *SettableTexts(object);
            for (std::size_t i = 0; i < known.settable.size(); ++i)
                // The fields every build sets, and those this one changed.
                if (known.settableBuildSet[i] || was[i] != now[i])
                    add(object, "field", known.settable[i]->GetKey(), now[i]);
        }
        for (const auto& [holder, before] : editsBefore_) {
            const std::string now = Selka::Selka2Converter::ToString(holder, *FieldsOf(holder).edited);
            if (now != before)
                add(holder, "edited", "IsEdited", now);
        }
    } catch (const std::exception&) {
        return;
    }
    std::sort(written.begin(), written.end());
    written.erase(std::unique(written.begin(), written.end()), written.end());
    for (std::string& path : written)
        if (!path.empty())
            entry.files.emplace_back(NormalPath(path), std::string());
    // Built again, the step's last record no longer holds; what only it
    // names goes when the record is written.
    if (const auto last = last_.find(step.key); last != last_.end()) {
        retired_.emplace_back(last->first, std::move(last->second));
        last_.erase(last);
    }
    ran_.insert(IdentityOf(step.key));
    built_[step.key] = std::move(entry);
}

void CueSheetBuildRecord::RecordSkip(const Step& step, Skip skip)
{
    if (step.skipDigest.empty() || skip == Skip::None)
        return;
    Entry entry;
    entry.digests.push_back(step.skipDigest);
    entry.cueSheet = step.cueSheet;
    entry.target = step.target;
    entry.skip = skip;
    // What it wrote when it was built goes with that build's record.
    if (const auto last = last_.find(step.key); last != last_.end()) {
        retired_.emplace_back(last->first, std::move(last->second));
        last_.erase(last);
    }
    ran_.insert(IdentityOf(step.key));
    built_[step.skipKey] = std::move(entry);
}

bool CueSheetBuildRecord::IsDead(const std::string& key) const
{
    std::array<std::string_view, kKeyParts> parts;
    const std::string identity = IdentityOf(key);
    if (identity.empty() || !SplitKey(key, parts))
        return false;
    // The step ran this time, writing elsewhere or otherwise.
    if (ran_.count(identity))
        return true;
    if (!targetPlaces_.count(std::string(parts[0])))
        return true;
    if (!parts[2].empty() && !languagePlaces_.count(std::string(parts[2])))
        return true;
    if (parts[1].empty() || sheetPlaces_.count(std::string(parts[1])))
        return false;
    // A cue sheet of a work unit that was not loaded is still the project's.
    const std::string sheet(parts[1]);
    return std::any_of(workUnitPlaces_.begin(), workUnitPlaces_.end(),
                       [&sheet](const std::string& unit) { return LiesInside(sheet, unit); });
}

void CueSheetBuildRecord::RemoveOutputsNoStepNames(std::map<std::string, Entry>& entries,
                                                   std::set<std::string> named,
                                                   std::vector<std::pair<std::string, Entry>> retired,
                                                   std::vector<std::pair<std::string, Entry>> dead)
{
    // A file is named by its real path: a step that wrote it through a link
    // to its folder (the project opened through one) names the same file.
    std::set<std::string> names;
    for (const std::string& path : named)
        names.insert(RealPathOf(path));
    // Whether a step that stays names a file is asked only of the files of
    // the records that go, whose names it shares: a record of many sheets
    // names many files.
    const auto nameOf = [](const std::string& path) { return std::string_view(path).substr(path.rfind('/') + 1); };
    std::unordered_set<std::string_view> asked;
    for (const auto* gone : {&retired, &dead})
        for (const auto& [key, entry] : *gone)
            for (const auto& [path, stamp] : entry.files)
                asked.insert(nameOf(path));
    if (!asked.empty())
        for (const auto& [key, entry] : entries)
            for (const auto& [path, stamp] : entry.files)
                if (asked.count(nameOf(path)))
                    names.insert(RealPathOf(path));
    const auto isNamed = [&](const std::string& path) { return names.count(RealPathOf(path)) != 0; };
    // Whether a file lies in the folder the build writes, however spelt; the
    // cache is no output, also where it lies in that folder.
    const auto written = [this](const std::string& path) {
        return !outputRoot_.empty() && !LiesInside(path, cache_) && LiesInside(RealPathOf(path), outputRoot_);
    };
    // Each file only while it is what the step's build left: a file the
    // user put there or changed stays.
    const auto asLeft = [](const std::string& path, const std::string& stamp) {
        return stamp != "-" && StampOf(path) == stamp && Platform::KindOfPath(path) == Platform::FileKind::File;
    };
    const auto removable = [&](const Entry& entry, const std::string& path, const std::string& stamp) {
        return !entry.foreign && !isNamed(path) && written(path) && asLeft(path, stamp);
    };
    // The folders that held what went: those left empty go too (a language's
    // old output folder), up to the folder the build writes.
    std::set<std::string> emptied;
    const auto remove = [&](const std::string& path) {
        if (::unlink(path.c_str()) == 0)
            emptied.insert(path.substr(0, path.rfind('/')));
    };
    for (const auto& [key, entry] : retired)
        for (const auto& [path, stamp] : entry.files)
            if (removable(entry, path, stamp))
                remove(path);
    for (auto& [key, entry] : dead) {
        if (entry.foreign)
            continue;
        // What lies in another output folder goes when a build writes there:
        // the step stays recorded, and while nothing of it went it may be
        // taken again there.
        bool removed = false;
        bool elsewhere = false;
        for (const auto& [path, stamp] : entry.files) {
            if (removable(entry, path, stamp)) {
                remove(path);
                removed = true;
            } else if (!isNamed(path) && !written(path) && !LiesInside(path, cache_) && asLeft(path, stamp)) {
                elsewhere = true;
            }
        }
        if (!elsewhere || entries.count(key))
            continue;
        if (removed)
            entry.digests.clear();
        entries.emplace(key, std::move(entry));
    }
    // Deepest first, so that a folder emptied by its sub-folder's going goes too.
    for (auto folder = emptied.rbegin(); folder != emptied.rend(); ++folder)
        for (std::string at = *folder;
             !LiesInside(at, cache_) && LiesInside(RealPath(at), outputRoot_) && ::rmdir(at.c_str()) == 0;)
            at = at.substr(0, at.rfind('/'));
}

bool CueSheetBuildRecord::Write(bool describedOnDisk, std::string& why)
{
    if (!usable_)
        return true;
    // The steps of earlier builds that this one did not build: their files
    // are checked when a build takes them.
    std::map<std::string, Entry> entries = std::move(last_);
    std::vector<std::pair<std::string, Entry>> dead;
    if (describedOnDisk) {
        for (auto it = entries.begin(); it != entries.end();) {
            // A copied project's steps not taken are its original's.
            if (!taken_.count(it->first) && (it->second.foreign || IsDead(it->first))) {
                dead.emplace_back(it->first, std::move(it->second));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
        // What a step built now wrote is named, recorded or not.
        std::set<std::string> unrecorded;
        // The steps' files lie in a few folders each, some shared: each is
        // looked up once while it is met.
        Platform::FolderStamps stamps;
        std::vector<std::pair<std::string, Platform::FileStamp>> read;
        for (auto& [key, entry] : built_) {
            if (entry.digests.empty() && !entry.configuration) {
                for (const auto& [path, stamp] : entry.files)
                    unrecorded.insert(path);
                continue;
            }
            for (auto& [path, stamp] : entry.files) {
                Platform::FileStamp now;
                if (stamps.Read(path, now)) {
                    stamp = StampText(now);
                    read.emplace_back(path, now);
                } else {
                    stamp = "-";
                }
            }
            entries[key] = std::move(entry);
        }
        {
            std::lock_guard<std::mutex> guard(gKeptLock);
            gStampsOfBuiltSteps = std::move(read);
        }
        RemoveOutputsNoStepNames(entries, std::move(unrecorded), std::move(retired_), std::move(dead));
    } else {
        // Not built on the disk as described, the steps built keep their
        // last records, and nothing is removed.
        for (auto& [key, entry] : retired_)
            entries.emplace(key, std::move(entry));
    }
    std::string text = std::string(kSheetsHeader) + "project\t" + Escaped(project_) + '\n';
    // Made in place, at about its size: a record of many sheets is megabytes.
    std::size_t size = text.size();
    for (const auto& [key, entry] : entries) {
        size += key.size() + entry.fields.size() + 40 * (entry.digests.size() + 1);
        for (const auto& [path, stamp] : entry.files)
            size += path.size() + stamp.size() + 16;
    }
    text.reserve(size);
    for (const auto& [key, entry] : entries) {
        text += "step\t";
        for (std::size_t i = 0; i < entry.digests.size(); ++i)
            text.append(i == 0 ? "" : ",").append(entry.digests[i]);
        text.append("\t").append(Escaped(key)).append("\n");
        if (entry.skip != Skip::None)
            text.append("skip\t").append(SkipText(entry.skip)).append("\n");
        // A step's files lie in a few folders: each is named once above its files.
        std::optional<std::string_view> folder;
        for (const auto& [path, stamp] : entry.files) {
            const std::string_view at = FolderPartOf(path);
            if (folder != at)
                text.append("folder\t").append(Escaped(std::string(at))).append("\n");
            folder = at;
            text.append("file\t").append(stamp).append("\t").append(Escaped(path.substr(at.size()))).append("\n");
        }
        text += entry.fields;
    }
    text += "end\n";
    Platform::ReplacingFile file(path_);
    file.KeepIdenticalFile();
    const bool written = file.Open() && file.Write(text.data(), text.size()) && file.Commit();
    std::lock_guard<std::mutex> guard(gKeptLock);
    Platform::FileStamp stamp;
    if (!written || !Platform::ReadFileStamp(path_, stamp)) {
        KeptRecords().erase(path_);
        if (written)
            return true;
        why = "\"" + path_ + "\": " + file.GetError();
        return false;
    }
    // What the file now holds, as the next build of this process takes it.
    for (auto& [key, entry] : entries) {
        entry.cueSheet = nullptr;
        entry.target = nullptr;
    }
    Kept& kept = KeptRecords()[path_];
    kept.stamp = stamp;
    kept.entries = std::move(entries);
    return true;
}

std::string CueSheetBuildRecord::KeptForCleanBuild(const std::string& cacheFolder)
{
    if (NormalPath(cacheFolder).empty())
        return {};
    const std::string recorded = ReadRecordFile(NormalPath(cacheFolder) + "/" + kFileName);
    if (!recorded.starts_with(kSheetsHeader) || !recorded.ends_with("end\n"))
        return {};
    std::string kept = kSheetsHeader;
    std::size_t at = std::string(kSheetsHeader).size();
    for (std::size_t eol; (eol = recorded.find('\n', at)) != std::string::npos; at = eol + 1) {
        const std::string line = recorded.substr(at, eol - at);
        // No step is current any more; what each left stays known.
        if (line.starts_with("step\t") && line.find('\t', 5) != std::string::npos)
            kept += "step\t" + line.substr(line.find('\t', 5)) + '\n';
        else if (line.starts_with("file\t") || line.starts_with("folder\t") || line.starts_with("project\t"))
            kept += line + '\n';
    }
    return kept + "end\n";
}
bool CueSheetBuildRecord::WriteKept(const std::string& cacheFolder, const std::string& kept, std::string& why)
{
    if (kept.empty() || NormalPath(cacheFolder).empty())
        return true;
    const std::string folder = NormalPath(cacheFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    Platform::ReplacingFile file(folder + "/" + kFileName);
    if (file.Open() && file.Write(kept.data(), kept.size()) && file.Commit())
        return true;
    why = "\"" + folder + "/" + kFileName + "\": " + file.GetError();
    return false;
}

std::set<std::string> CueSheetBuildRecord::CacheFoldersNamed(const std::string& cacheFolder)
{
    std::set<std::string> folders;
    const std::string cache = NormalPath(cacheFolder);
    if (cache.empty())
        return folders;
    const std::string recorded = ReadRecordFile(cache + "/" + kFileName);
    if (!recorded.starts_with(kSheetsHeader))
        return folders;
    std::string folder;
    for (std::size_t at = 0, eol; (eol = recorded.find('\n', at)) != std::string::npos; at = eol + 1) {
        const std::string_view line(recorded.data() + at, eol - at);
        if (line.starts_with("folder\t") && !Unescaped(line.substr(7), folder))
            folder.clear();
        std::string name;
        if (!line.starts_with("file\t") || !Unescaped(line.substr(line.rfind('\t') + 1), name))
            continue;
        const std::string path = folder + name;
        if (!LiesInside(path, cache))
            continue;
        const std::string below = path.substr(cache.size() + 1);
        if (below.find('/') != std::string::npos)
            folders.insert(below.substr(0, below.find('/')));
    }
    return folders;
}

CueSheetBuildRecord::WriteAfterHeldFiles::WriteAfterHeldFiles()
{
    std::lock_guard<std::mutex> guard(gDeferredLock);
    delete gDeferred;
    gDeferred = new std::vector<std::unique_ptr<CueSheetBuildRecord>>();
}

CueSheetBuildRecord::WriteAfterHeldFiles::~WriteAfterHeldFiles()
{
    std::lock_guard<std::mutex> guard(gDeferredLock);
    delete gDeferred;
    gDeferred = nullptr;
}

bool CueSheetBuildRecord::WriteAfterHeldFiles::Write(bool heldFilesWritten, std::string& why)
{
    std::vector<std::unique_ptr<CueSheetBuildRecord>> records;
    {
        std::lock_guard<std::mutex> guard(gDeferredLock);
        if (gDeferred != nullptr)
            records.swap(*gDeferred);
    }
    bool ok = true;
    for (const auto& record : records)
        ok = record->Write(heldFilesWritten, why) && ok;
    return ok;
}

bool CueSheetBuildRecord::Finish(std::unique_ptr<CueSheetBuildRecord> record, std::string& why)
{
    if (record == nullptr)
        return true;
    record->Seal();
    {
        std::lock_guard<std::mutex> guard(gDeferredLock);
        if (gDeferred != nullptr) {
            gDeferred->push_back(std::move(record));
            return true;
        }
    }
    return record->Write(true, why);
}

std::string CueSheetBuildRecord::NotWrittenText(const std::string& why)
{
    return "The record of the cue sheets built was not written (the next build converts them again): " + why;
}

std::map<std::string, std::string> CueSheetStepDigestsForTests(
    Selka2Object* projectRoot, KfCore::KfOoUserSettings* userSettings, const std::string& cacheFolder,
    const std::vector<KfCore::KfOoCueSheet*>& cueSheets, const std::vector<KfCore::KfOoTargetConfigBase*>& targets,
    const std::vector<KfCore::KfOoLanguageSetting*>& languages)
{
    CueSheetBuildRecord record(projectRoot, userSettings, cacheFolder);
    std::map<std::string, std::string> digests;
    std::vector<KfCore::KfOoLanguageSetting*> each(languages);
    each.push_back(nullptr);
    for (auto* target : targets)
        for (auto* sheet : cueSheets)
            for (auto* language : each)
                for (const bool inGame : {false, true}) {
                    // Where it would write is no input: any path will do.
                    const CueSheetBuildRecord::Step step =
                        record.MakeStep(sheet, target, language, inGame, {cacheFolder + "/step.kcb"});
                    digests[step.key] = step.digest;
                }
    return digests;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
