#include "framework/xml/Selka2XmlSerializer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <exception>
#include <iostream>
#include <mutex>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <unordered_map>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2NumberText.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/QivColor.h"
#include "framework/reflection/QivTime.h"
#include "framework/reflection/QivUuid.h"
#include "framework/utilities/ThreadTeam.h"
#include "framework/xml/XmlTextOutput.h"
#include "platform/file/ReplacingFile.h"
#include "platform/file/WriteBack.h"

namespace Qivx::Selka {

namespace {

constexpr std::string_view kNameKey = "SelkaName";
constexpr std::string_view kTypeKey = "SelkaType";
constexpr const char* kRightsNotice = " Copyright QivKestoForge contributors. All rights reserved. ";
// The element levels of the file: the root, the tree, the top object.
constexpr int kTopLevel = 2;

// Whether an empty text of a field that is not left out at its default must
// still be written: when the class's default is not empty, leaving the
// attribute out would bring the default back on reading.
bool HasNonEmptyDefault(const ClassTypeInfo& classRecord, const Reflection::Field& field)
{
    try {
        const Selka2Object* prototype = classRecord.GetPrototype(classRecord.GetTypeInfo());
        return prototype && !field.GetValue<std::string>(prototype).empty();
    } catch (const FrameworkError&) {
        return false;
    }
}

template <class T>
T Read(const void* value)
{
    T number;
    std::memcpy(&number, value, sizeof number);
    return number;
}

template <class T>
bool Equal(const void* a, const void* b)
{
    return Read<T>(a) == Read<T>(b);
}

template <class T>
void AppendInteger(std::string& out, T value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

std::size_t PlainSize(ValueType type)
{
    switch (type) {
    case ValueType::Bool: return sizeof(bool);
    case ValueType::Short: return sizeof(short);
    case ValueType::Int:
    case ValueType::Enum: return sizeof(int);
    case ValueType::Long: return sizeof(long);
    case ValueType::UChar: return sizeof(unsigned char);
    case ValueType::UShort: return sizeof(unsigned short);
    case ValueType::UInt: return sizeof(unsigned int);
    case ValueType::ULong: return sizeof(unsigned long);
    case ValueType::Int64: return sizeof(long long);
    case ValueType::UInt64: return sizeof(unsigned long long);
    case ValueType::Float: return sizeof(float);
    case ValueType::Double: return sizeof(double);
    case ValueType::ObjectPointer: return sizeof(const void*);
    default: return 0;
    }
}

} // namespace

struct Selka2XmlSerializer::FieldEntry {
    const Reflection::Field* field = nullptr;
    // ` key="`, the start of the field's attribute.
    std::string prefix;
    // Copies of the field's own, kept beside the rest for a quick walk.
    Reflection::DirectGetter direct;
    bool omitIfDefault = false;
    ValueType type = ValueType::Other;
    // Only for a text field that is always written.
    bool nonEmptyDefault = false;
    // The names of an enumeration's values; null without a table.
    const EnumTypeInfo* enumRecord = nullptr;
    // A copy of the prototype's value of a plain field, read once.
    bool hasDefault = false;
    unsigned char defaultBytes[sizeof(long double)] = {};
    std::string defaultText;
};

struct Selka2XmlSerializer::ClassEntry {
    const ClassTypeInfo* classRecord = nullptr;
    // Null when the class has none; the check of a default then reports it.
    const Selka2Object* prototype = nullptr;
    std::vector<FieldEntry> fields;
};

// A field's value is read through its direct getter from the object's address
// plus the field's offset; without one (kNoPart), through the general getter.
constexpr std::ptrdiff_t kNoPart = PTRDIFF_MIN;


struct Selka2XmlSerializer::TypeEntry {
    const ClassEntry* entry = nullptr;
    std::vector<std::ptrdiff_t> partOffsets;
    // How far into such an object its written values lie, as far as seen in
    // the first one met: what to fetch ahead from memory.
    std::size_t extent = 0;
};

// The texts of the floating values met last, by their bits: a file repeats
// few values many times, and a text costs far more than a look-up.
class Selka2XmlSerializer::NumberTexts {
public:
    std::string_view Float(float value, std::string& scratch)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Find(floats_, bits, [&] { FloatToText(value, 7, scratch); }, scratch);
    }
    std::string_view Double(double value, std::string& scratch)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Find(doubles_, bits, [&] { DoubleToText(value, 15, scratch); }, scratch);
    }

private:
    static constexpr std::size_t kSlotBits = 11;
    struct Slot {
        std::uint64_t bits = 0;
        // 0 while the slot is empty: no number has an empty text.
        unsigned char size = 0;
        char text[23];
    };
    using Slots = std::array<Slot, std::size_t{1} << kSlotBits>;

    template <class MakeText>
    static std::string_view Find(Slots& table, std::uint64_t bits, MakeText makeText, std::string& scratch)
    {
        const std::size_t index = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
        Slot& slot = table[index];
        if (slot.size != 0 && slot.bits == bits)
            return std::string_view(slot.text, slot.size);
        makeText();
        if (!scratch.empty() && scratch.size() <= sizeof slot.text) {
            slot.bits = bits;
            slot.size = static_cast<unsigned char>(scratch.size());
            std::memcpy(slot.text, scratch.data(), scratch.size());
        }
        return scratch;
    }

    Slots floats_{};
    Slots doubles_{};
};

// Asks for the memory of an object before it is written: its values are read
// in key order, which is no order in memory, and waiting for each in turn is
// most of the cost of writing a large tree.
constexpr std::size_t kMaxPrefetch = 8192;
inline void Prefetch(const void* start, std::size_t size)
{
#if defined(__GNUC__) || defined(__clang__)
    const char* bytes = static_cast<const char*>(start);
    for (std::size_t at = 0; at < size; at += 64)
        __builtin_prefetch(bytes + at);
#else
    (void)start;
    (void)size;
#endif
}

// One object of the file, met in the order of the file.
struct Selka2XmlSerializer::Item {
    Selka2Object* object = nullptr;
    const TypeEntry* type = nullptr;
    int level = 0;
};

// A run of objects written as one piece of the file's text.
struct Selka2XmlSerializer::Chunk {
    std::vector<Item> items;
    // The level of the object after the last one: where its elements end.
    int nextLevel = 0;
    std::string text;
    std::vector<Selka2XmlFieldError> errors;
    std::exception_ptr failure;
    // Why an object of the piece cannot be written; the file is not written.
    std::string unwritable;
    bool ready = false;
};

// What one thread needs of its own to write objects.
class Selka2XmlSerializer::Context {
public:
    std::string* out = nullptr;
    std::string text;
    NumberTexts numbers;
    std::vector<Selka2XmlFieldError>* errors = nullptr;
    std::string* unwritable = nullptr;

    // Notes the first value that the file cannot hold.
    void Unwritable(Selka2Object* object, std::string_view key)
    {
        if (!unwritable->empty())
            return;
        std::string path = object->GetPath();
        for (char& c : path)
            if (static_cast<unsigned char>(c) < 0x20)
                c = '?';
        *unwritable = "the field \"" + std::string(key) + "\" of the object \"" + path +
                      "\" holds a control character, which an XML file cannot hold";
    }
};

struct Selka2XmlSerializer::Kit {
    // The writable fields of each class met, in key order, valid while the
    // registries stay as they were.
    std::unordered_map<TypeInfo, std::unique_ptr<ClassEntry>, TypeInfoHash> classes;
    // The same by the object's most-derived class, with where each field's
    // declaring part lies in such objects.
    std::unordered_map<const std::type_info*, std::unique_ptr<TypeEntry>> classesByType;
    std::array<std::pair<const std::type_info*, const TypeEntry*>, 32> recentTypes{};
    unsigned long long registryGeneration = 0;
    // One per thread writing.
    std::vector<std::unique_ptr<Context>> contexts;
    ThreadTeam team;
    // Pieces and texts of files already written, for the next to reuse:
    // fresh memory costs a page fault per page.
    std::vector<std::unique_ptr<Chunk>> spareChunks;
    std::vector<std::string> spareTexts;

    // Forgets class tables that the registries have changed under.
    void CheckRegistries()
    {
        const unsigned long long generation = GetRegistryGeneration();
        if (generation == registryGeneration)
            return;
        recentTypes.fill({});
        classesByType.clear();
        classes.clear();
        registryGeneration = generation;
    }
};

namespace {

// Objects per piece of the file: small enough that the threads start while
// the tree is still being gathered and that a tree of a few thousand objects
// keeps every thread busy to the end, large enough that handing a piece over
// costs little beside writing it (both smaller and larger pieces measured
// slower).
constexpr std::size_t kChunkObjects = 256;
// Pieces and texts kept for the next file.
constexpr std::size_t kSpareChunks = 64;
constexpr std::size_t kSpareTexts = 16;
// How much of the file is handed to the disk at a time while the rest is
// still being written, so that the final sync waits for little: small steps
// for the first megabytes, which is all a small file has, larger ones after,
// since each hand-over costs the thread that makes it.
constexpr long long kEarlyWriteBackBytes = 1 << 18;
constexpr long long kEarlyWriteBackEnd = 1 << 22;
constexpr long long kWriteBackBytes = 1 << 20;

} // namespace

Selka2XmlSerializer::Selka2XmlSerializer(Selka2Manager* manager)
    : manager_(manager)
{
}

Selka2XmlSerializer::~Selka2XmlSerializer() = default;

void Selka2XmlSerializer::Release()
{
    manager_ = nullptr;
    delete this;
}

void Selka2XmlSerializer::SetProgressHandler(Selka2ProgressHandler handler)
{
    progress_ = std::move(handler);
}

void Selka2XmlSerializer::SetThreads(unsigned threads)
{
    threads_ = threads;
}

// What the threads writing one file share. Pieces are written to text by
// whichever thread takes them; each, once done, is put in the file by the
// thread that finds it next in line, while the others go on.
struct Selka2XmlSerializer::Pieces {
    Pieces(Selka2XmlSerializer& writer, Kit& kit, Platform::ReplacingFile& file)
        : writer(writer), kit(kit), file(file)
    {
    }

    Selka2XmlSerializer& writer;
    Kit& kit;
    Platform::ReplacingFile& file;
    std::mutex lock;
    // Workers wait for pieces to write; the caller, for the piece it needs
    // next. Apart, a piece done wakes the caller alone.
    std::condition_variable piecesWaiting;
    std::condition_variable pieceDone;
    // Gathered, not yet taken by a thread.
    std::deque<Chunk*> waiting;
    // Every piece gathered, in the order of the file, and how many of them
    // are in the file.
    std::vector<Chunk*> order;
    std::size_t inFile = 0;
    bool gathering = true;
    bool stop = false;
    // A thread is putting pieces in the file.
    bool filing = false;
    // The piece whose getter threw or that holds an unwritable value, or
    // false `written`: the file will not be completed.
    Chunk* failed = nullptr;
    bool written = true;
    long long fileSize = 0;
    long long handedToDisk = 0;

    bool Ended() const { return failed || !written; }

    // `more`: whether pieces follow.
    void Publish(Chunk* chunk, bool more, unsigned threads, bool& stopped)
    {
        std::size_t published = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            waiting.push_back(chunk);
            order.push_back(chunk);
            published = order.size();
            stopped = Ended();
        }
        piecesWaiting.notify_one();
        // A full piece with more to come means a tree worth more threads.
        if (published == 1 && more && threads > 1)
            kit.team.Start(threads - 1, [this](unsigned number) { Work(*kit.contexts[number]); });
    }

    void Work(Context& context)
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            piecesWaiting.wait(guard, [&] { return stop || !waiting.empty() || !gathering; });
            if (!WriteWaiting(context, guard))
                return;
        }
    }

    // Takes a gathered piece and writes it; false when none is waiting.
    bool WriteWaiting(Context& context, std::unique_lock<std::mutex>& guard)
    {
        if (waiting.empty() || stop)
            return false;
        Chunk* chunk = waiting.front();
        waiting.pop_front();
        if (!kit.spareTexts.empty()) {
            chunk->text = std::move(kit.spareTexts.back());
            kit.spareTexts.pop_back();
        }
        guard.unlock();
        try {
            writer.WriteChunk(context, *chunk);
        } catch (...) {
            chunk->failure = std::current_exception();
        }
        guard.lock();
        chunk->ready = true;
        if (!filing)
            PutInFile(guard);
        pieceDone.notify_one();
        return true;
    }

    // Puts the pieces done, next in line, in the file.
    void PutInFile(std::unique_lock<std::mutex>& guard)
    {
        filing = true;
        while (!stop && !Ended() && inFile < order.size() && order[inFile]->ready) {
            Chunk& chunk = *order[inFile];
            if (chunk.failure || !chunk.unwritable.empty()) {
                failed = &chunk;
                break;
            }
            guard.unlock();
            writer.ReportFieldErrors(chunk);
            const bool done = file.Write(chunk.text.data(), chunk.text.size());
            fileSize += static_cast<long long>(chunk.text.size());
            const long long step = handedToDisk < kEarlyWriteBackEnd ? kEarlyWriteBackBytes : kWriteBackBytes;
            if (done && fileSize - handedToDisk >= step) {
                Platform::StartWriteBack(file.Descriptor(), handedToDisk, fileSize - handedToDisk);
                handedToDisk = fileSize;
            }
            guard.lock();
            // Its memory goes to the pieces still to write.
            chunk.text.clear();
            kit.spareTexts.push_back(std::move(chunk.text));
            written = done;
            if (done)
                ++inFile;
            pieceDone.notify_one();
        }
        filing = false;
    }
};

// The pieces of the file gathered so far, the last one still growing.
struct Selka2XmlSerializer::Gathering {
    Gathering(Pieces& pieces, unsigned threads)
        : pieces(pieces), threads(threads)
    {
    }

    Pieces& pieces;
    unsigned threads;
    std::vector<std::unique_ptr<Chunk>> chunks;
    // Set when the file will not be completed: the rest of the tree is not
    // needed.
    bool stopped = false;

    Chunk& Add()
    {
        Kit& kit = pieces.kit;
        if (kit.spareChunks.empty()) {
            chunks.push_back(std::make_unique<Chunk>());
            chunks.back()->items.reserve(kChunkObjects);
        } else {
            chunks.push_back(std::move(kit.spareChunks.back()));
            kit.spareChunks.pop_back();
        }
        return *chunks.back();
    }

    void Publish(Chunk* chunk, bool more) { pieces.Publish(chunk, more, threads, stopped); }

    // Gives the pieces back to the kit for the next file.
    void GiveBack()
    {
        Kit& kit = pieces.kit;
        if (kit.spareTexts.size() > kSpareTexts)
            kit.spareTexts.resize(kSpareTexts);
        for (auto& chunk : chunks) {
            if (kit.spareChunks.size() == kSpareChunks)
                break;
            chunk->items.clear();
            chunk->errors.clear();
            chunk->failure = nullptr;
            chunk->unwritable.clear();
            chunk->ready = false;
            // Left by a piece that never reached the file.
            if (!chunk->text.empty() && kit.spareTexts.size() < kSpareTexts) {
                chunk->text.clear();
                kit.spareTexts.push_back(std::move(chunk->text));
            }
            chunk->text = std::string();
            kit.spareChunks.push_back(std::move(chunk));
        }
        chunks.clear();
    }
};

void Selka2XmlSerializer::Collect(Selka2Object* object, int level, Gathering& gathering)
{
    Chunk* chunk = gathering.chunks.back().get();
    if (chunk->items.size() == kChunkObjects) {
        chunk->nextLevel = level;
        gathering.Publish(chunk, true);
        if (gathering.stopped)
            return;
        chunk = &gathering.Add();
    }
    // The next sibling is met only after this object's subtree: its memory
    // can be on its way meanwhile.
    if (Selka2Object* next = object->GetNextSibling())
        Prefetch(next, 64);
    chunk->items.push_back({object, &GetTypeEntry(object), level});
    for (Selka2Object* child = object->GetFirstChild(); child && !gathering.stopped; child = child->GetNextSibling())
        Collect(child, level + 1, gathering);
}

// The caller's thread gathers the tree in pieces of the file, in order, and
// hands each over once the object after it is known: writing only reads the
// tree, so the other threads write while the gathering goes on. The texts
// reach the file in order as soon as they are done, and the disk is given
// them while the rest is written. The progress handler is called on the
// caller's thread, once per object below the top, as a single thread would
// call it, once the whole tree is gathered.
bool Selka2XmlSerializer::Serialize(const std::string& path, Selka2Object* top)
{
    cancel_ = false;
    fieldErrors_.clear();
    error_.clear();
    if (!top) {
        error_ = "nothing to write";
        return false;
    }

    // Written aside and put in place only when every byte reached the disk:
    // a failed or cancelled save leaves an existing file as it was.
    Platform::ReplacingFile file(path);
    if (!file.Open()) {
        error_ = file.GetError();
        return false;
    }

    // The process's kit serves one writer at a time. It is never destroyed:
    // a writer may still run on another thread while the process ends.
    static std::mutex* const sharedKitLock = new std::mutex;
    static Kit* const sharedKit = new Kit;
    std::unique_lock<std::mutex> sharedKitInUse(*sharedKitLock, std::try_to_lock);
    if (!sharedKitInUse.owns_lock() && !ownKit_)
        ownKit_ = std::make_unique<Kit>();
    Kit& kit = sharedKitInUse.owns_lock() ? *sharedKit : *ownKit_;
    kit.CheckRegistries();
    kit_ = &kit;

    const unsigned threads = threads_ ? threads_ : std::max(1u, std::thread::hardware_concurrency());
    while (kit.contexts.size() < threads)
        kit.contexts.push_back(std::make_unique<Context>());
    Pieces pieces(*this, kit, file);
    Gathering gathering(pieces, threads);
    // However this ends, no thread outlives the tree's use here, and the
    // memory goes back to the kit.
    auto stopWorkers = [&] {
        {
            std::lock_guard<std::mutex> guard(pieces.lock);
            pieces.stop = true;
        }
        pieces.piecesWaiting.notify_all();
        kit.team.Join();
    };
    struct EndOnExit {
        std::function<void()> stop;
        std::function<void()> end;
        ~EndOnExit()
        {
            stop();
            end();
        }
    } endOnExit{stopWorkers, [&] {
                    gathering.GiveBack();
                    kit_ = nullptr;
                }};

    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The format comment goes first so that it stands before the root element.
    XmlText::AppendComment(head, " Selka XML File Format ");
    head.append("<SelkaTrees");
    XmlText::AppendAttribute(head, "ObjectTypeExpression", "Full");
    XmlText::AppendAttribute(head, "BinaryEncodingType", "Base64");
    XmlText::AppendAttribute(head, "FileVersion", "3");
    XmlText::AppendAttribute(head, "FileRevision", "0");
    head.append(">\n");
    XmlText::AppendIndent(head, 1);
    head.append("<SelkaTree");
    XmlText::AppendAttribute(head, kNameKey, "(no name)");
    head.append(">\n");
    if (!file.Write(head.data(), head.size())) {
        error_ = file.GetError();
        return false;
    }
    pieces.fileSize = static_cast<long long>(head.size());

    gathering.Add();
    Collect(top, kTopLevel, gathering);
    if (!gathering.stopped) {
        gathering.chunks.back()->nextLevel = kTopLevel;
        gathering.Publish(gathering.chunks.back().get(), false);
    }
    {
        std::lock_guard<std::mutex> guard(pieces.lock);
        pieces.gathering = false;
    }
    pieces.piecesWaiting.notify_all();

    done_ = 1;
    total_ = 0;
    for (const auto& chunk : gathering.chunks)
        total_ += static_cast<int>(chunk->items.size());

    // Each piece's objects are reported once the piece is in the file.
    for (std::size_t index = 0; index < gathering.chunks.size(); ++index) {
        {
            // The caller writes waiting pieces too while it waits.
            std::unique_lock<std::mutex> guard(pieces.lock);
            while (pieces.inFile <= index && !pieces.Ended()) {
                if (!pieces.WriteWaiting(*kit.contexts[0], guard))
                    pieces.pieceDone.wait(guard, [&] {
                        return pieces.inFile > index || pieces.Ended() || !pieces.waiting.empty();
                    });
            }
            if (pieces.inFile <= index)
                break;
        }
        if (progress_) {
            const Chunk& chunk = *gathering.chunks[index];
            for (std::size_t i = index == 0 ? 1 : 0; i < chunk.items.size() && !cancel_; ++i)
                progress_(++done_, total_, cancel_);
        }
        if (cancel_)
            break;
    }
    stopWorkers();
    if (pieces.failed) {
        // What a getter threw reaches the caller as before, once no thread
        // uses the tree any more.
        file.Cancel();
        if (pieces.failed->failure)
            std::rethrow_exception(pieces.failed->failure);
        error_ = pieces.failed->unwritable;
        return false;
    }
    if (cancel_ || !pieces.written) {
        error_ = cancel_ ? "the write was cancelled" : file.GetError();
        file.Cancel();
        return false;
    }

    std::string tail;
    XmlText::AppendIndent(tail, 1);
    tail.append("</SelkaTree>\n</SelkaTrees>\n");
    XmlText::AppendComment(tail, kRightsNotice);
    XmlText::AppendComment(tail, " end of document ");
    if (!file.Write(tail.data(), tail.size()) || !file.Commit()) {
        error_ = file.GetError();
        return false;
    }
    return true;
}

void Selka2XmlSerializer::WriteChunk(Context& context, Chunk& chunk) const
{
    // A guess at the text of that many objects; it grows as needed.
    chunk.text.reserve(chunk.items.size() * 384);
    context.out = &chunk.text;
    context.errors = &chunk.errors;
    context.unwritable = &chunk.unwritable;
    for (std::size_t i = 0; i < chunk.items.size(); ++i)
        WriteItem(context, chunk, i);
    context.out = nullptr;
    context.errors = nullptr;
    context.unwritable = nullptr;
}

void Selka2XmlSerializer::WriteItem(Context& context, const Chunk& chunk, std::size_t index) const
{
    const Item& item = chunk.items[index];
    if (index + 1 < chunk.items.size())
        Prefetch(chunk.items[index + 1].object, chunk.items[index + 1].type->extent);
    std::string& out = *context.out;
    XmlText::AppendIndent(out, item.level);
    out.append("<Selka");
    if (!XmlText::AppendAttribute(out, kNameKey, item.object->GetName()))
        context.Unwritable(item.object, kNameKey);
    WriteFields(context, item.object, *item.type);
    XmlText::AppendAttribute(out, kTypeKey, item.object->GetTypeName());
    if (item.object->HasChildren()) {
        out.append(">\n");
        return;
    }
    out.append("/>\n");
    // The elements that end here: those above this one down to the level
    // of the next object, or down to the top after the last.
    const int next = index + 1 < chunk.items.size() ? chunk.items[index + 1].level : chunk.nextLevel;
    for (int level = item.level - 1; level >= next; --level) {
        XmlText::AppendIndent(out, level);
        out.append("</Selka>\n");
    }
}

void Selka2XmlSerializer::ReportFieldErrors(Chunk& chunk)
{
    for (Selka2XmlFieldError& error : chunk.errors) {
        std::cerr << error.message << std::endl;
        fieldErrors_.push_back(std::move(error));
    }
    chunk.errors.clear();
}

const Selka2XmlSerializer::ClassEntry& Selka2XmlSerializer::GetClassEntry(const ClassTypeInfo& classRecord)
{
    auto found = kit_->classes.find(classRecord.GetTypeInfo());
    if (found != kit_->classes.end())
        return *found->second;
    auto entry = std::make_unique<ClassEntry>();
    entry->classRecord = &classRecord;
    try {
        entry->prototype = classRecord.GetPrototype(classRecord.GetTypeInfo());
    } catch (const FrameworkError&) {
        entry->prototype = nullptr;
    }
    for (const std::string& key : classRecord.GetFieldNames(true)) {
        if (key == kNameKey || key == kTypeKey)
            continue;
        bool isField = false;
        const Reflection::Field& field = classRecord.FindField(key, isField);
        if (!isField || !field.IsSerialized() || !field.HasSetter())
            continue;
        FieldEntry fieldEntry;
        fieldEntry.field = &field;
        fieldEntry.prefix = ' ' + std::string(XmlText::UpToNul(key)) + "=\"";
        fieldEntry.direct = field.GetDirectGetter();
        fieldEntry.omitIfDefault = field.IsOmitIfDefault();
        fieldEntry.type = GetValueType(field.GetTypeInfo());
        if (fieldEntry.type == ValueType::String && !field.IsOmitIfDefault())
            fieldEntry.nonEmptyDefault = HasNonEmptyDefault(classRecord, field);
        if (fieldEntry.type == ValueType::Enum)
            fieldEntry.enumRecord = EnumTypeInfo::FindEnumTypeInfo(field.GetTypeInfo());
        if (entry->prototype && field.IsOmitIfDefault())
            CopyDefault(*entry->prototype, fieldEntry);
        entry->fields.push_back(fieldEntry);
    }
    return *kit_->classes.emplace(classRecord.GetTypeInfo(), std::move(entry)).first->second;
}

// Compares a value with the copy of its prototype's value: 1 when equal, 0
// when not, -1 when no copy was made.
inline int Selka2XmlSerializer::SameAsKnownDefault(const void* value, const FieldEntry& field)
{
    if (!field.hasDefault)
        return -1;
    const void* fixed = field.defaultBytes;
    switch (field.type) {
    case ValueType::Bool: return Equal<bool>(value, fixed);
    case ValueType::Short: return Equal<short>(value, fixed);
    case ValueType::Int:
    case ValueType::Enum: return Equal<int>(value, fixed);
    case ValueType::Long: return Equal<long>(value, fixed);
    case ValueType::UChar: return Equal<unsigned char>(value, fixed);
    case ValueType::UShort: return Equal<unsigned short>(value, fixed);
    case ValueType::UInt: return Equal<unsigned int>(value, fixed);
    case ValueType::ULong: return Equal<unsigned long>(value, fixed);
    case ValueType::Int64: return Equal<long long>(value, fixed);
    case ValueType::UInt64: return Equal<unsigned long long>(value, fixed);
    case ValueType::Float: return Equal<float>(value, fixed);
    case ValueType::Double: return Equal<double>(value, fixed);
    case ValueType::ObjectPointer: return Equal<const void*>(value, fixed);
    case ValueType::String: return *static_cast<const std::string*>(value) == field.defaultText;
    default: return -1;
    }
}

void Selka2XmlSerializer::WriteFields(Context& context, Selka2Object* object, const TypeEntry& typeEntry) const
{
    std::string& out = *context.out;
    const ClassEntry& entry = *typeEntry.entry;
    const Selka2Object::ExtraAttributes& extras = object->GetExtraAttributes();
    // Extra attributes go between the fields in key order; a name met twice
    // is written once, and a field's own key is never written as extra.
    std::vector<const std::pair<std::string, std::string>*> sortedExtras;
    sortedExtras.reserve(extras.size());
    for (const auto& extra : extras) {
        if (extra.first != kNameKey && extra.first != kTypeKey)
            sortedExtras.push_back(&extra);
    }
    std::stable_sort(sortedExtras.begin(), sortedExtras.end(),
                     [](const auto* a, const auto* b) { return a->first < b->first; });
    sortedExtras.erase(std::unique(sortedExtras.begin(), sortedExtras.end(),
                                   [](const auto* a, const auto* b) { return a->first == b->first; }),
                       sortedExtras.end());
    auto extra = sortedExtras.begin();
    auto writeExtrasBefore = [&](const std::string* key) {
        for (; extra != sortedExtras.end() && (!key || (*extra)->first <= *key); ++extra) {
            if (key && (*extra)->first == *key)
                continue;
            if (!entry.classRecord->HasField((*extra)->first) &&
                !XmlText::AppendAttribute(out, (*extra)->first, (*extra)->second))
                context.Unwritable(object, (*extra)->first);
        }
    };
    for (std::size_t i = 0; i < entry.fields.size(); ++i) {
        const FieldEntry& field = entry.fields[i];
        if (!sortedExtras.empty())
            writeExtrasBefore(&field.field->GetKey());
        try {
            // The value is read once, as the general getter would give it.
            const std::ptrdiff_t partOffset = typeEntry.partOffsets[i];
            const void* value = partOffset != kNoPart
                                    ? field.direct.Get(reinterpret_cast<const char*>(object) + partOffset)
                                    : field.field->GetTypedValue(object, field.field->GetTypeInfo());
            if (field.omitIfDefault) {
                const int same = SameAsKnownDefault(value, field);
                if (same > 0 || (same < 0 && IsDefault(object, value, entry, field)))
                    continue;
            }
            WriteField(context, object, field, value);
        } catch (const FrameworkError& error) {
            context.errors->push_back({object->GetPath(), field.field->GetKey(),
                                       std::string("EXCEPTION:QivNodeXmlDeserializer::SetProperty ") + error.what()});
        }
    }
    if (!sortedExtras.empty())
        writeExtrasBefore(nullptr);
}

const Selka2XmlSerializer::TypeEntry& Selka2XmlSerializer::GetTypeEntry(const Selka2Object* object)
{
    const std::type_info* type = &typeid(*object);
    // A tree alternates between a few classes: most look-ups end here.
    auto& recent = kit_->recentTypes[(reinterpret_cast<std::uintptr_t>(type) >> 4) % kit_->recentTypes.size()];
    if (recent.first == type)
        return *recent.second;
    auto known = kit_->classesByType.find(type);
    if (known != kit_->classesByType.end()) {
        recent = {type, known->second.get()};
        return *known->second;
    }
    auto typeEntry = std::make_unique<TypeEntry>();
    typeEntry->entry = &GetClassEntry(GetClassTypeInfo(object->GetTypeInfo()));
    const char* start = reinterpret_cast<const char*>(object);
    for (const FieldEntry& field : typeEntry->entry->fields) {
        const Reflection::DirectGetter& direct = field.direct;
        const void* part = direct.IsSet() ? direct.PartOf(object) : nullptr;
        typeEntry->partOffsets.push_back(part ? static_cast<const char*>(part) - start : kNoPart);
        if (!part)
            continue;
        try {
            const std::ptrdiff_t at = static_cast<const char*>(direct.Get(part)) - start;
            if (at >= 0 && at < static_cast<std::ptrdiff_t>(kMaxPrefetch))
                typeEntry->extent = std::max(typeEntry->extent, static_cast<std::size_t>(at) + sizeof(double));
        } catch (...) {
            // Only a hint: the value is read again when written.
        }
    }
    return *kit_->classesByType.emplace(type, std::move(typeEntry)).first->second;
}

// Prototypes do not change once registered: the value of each plain field
// is read once and compared as the value comparison would.
void Selka2XmlSerializer::CopyDefault(const Selka2Object& prototype, FieldEntry& field)
{
    try {
        const void* value = field.field->GetTypedValue(&prototype, field.field->GetTypeInfo());
        if (field.type == ValueType::String) {
            field.defaultText = *static_cast<const std::string*>(value);
            field.hasDefault = true;
        } else if (const std::size_t size = PlainSize(field.type)) {
            std::memcpy(field.defaultBytes, value, size);
            field.hasDefault = true;
        }
    } catch (const FrameworkError&) {
        field.hasDefault = false;
    }
}

bool Selka2XmlSerializer::IsDefault(const Selka2Object* object, const void* value, const ClassEntry& entry,
                                    const FieldEntry& field) const
{
    const Reflection::Field& record = *field.field;
    if (!entry.prototype)
        return Selka2Converter::IsDefaultValue(object, *entry.classRecord, record);
    const TypeInfo& type = record.GetTypeInfo();
    switch (field.type) {
    case ValueType::Bool: return Equal<bool>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Short: return Equal<short>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Int:
    case ValueType::Enum: return Equal<int>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Long: return Equal<long>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::UChar:
        return Equal<unsigned char>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::UShort:
        return Equal<unsigned short>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::UInt:
        return Equal<unsigned int>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::ULong:
        return Equal<unsigned long>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Int64:
        return Equal<long long>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::UInt64:
        return Equal<unsigned long long>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Float: return Equal<float>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::Double:
        return Equal<double>(value, record.GetTypedValue(entry.prototype, type));
    case ValueType::String:
        return *static_cast<const std::string*>(value) ==
               *static_cast<const std::string*>(record.GetTypedValue(entry.prototype, type));
    case ValueType::Color:
        return *static_cast<const Graphics::QivColor*>(value) ==
               *static_cast<const Graphics::QivColor*>(record.GetTypedValue(entry.prototype, type));
    case ValueType::ObjectPointer:
        return Read<const void*>(value) ==
               Read<const void*>(record.GetTypedValue(entry.prototype, type));
    default:
        return Selka2Converter::IsDefaultValue(object, *entry.classRecord, record);
    }
}

void Selka2XmlSerializer::WriteField(Context& context, Selka2Object* object, const FieldEntry& field,
                                     const void* value) const
{
    std::string& out = *context.out;
    std::string& scratch = context.text;
    const Reflection::Field& record = *field.field;
    const TypeInfo& type = record.GetTypeInfo();
    // Plain values are written straight into the file's text, as the
    // converter would give them.
    auto appendText = [&](std::string_view text) {
        out.append(field.prefix);
        if (!XmlText::AppendEscapedValue(out, text))
            context.Unwritable(object, record.GetKey());
        out += '"';
    };
    // Number and identity texts hold nothing to escape.
    auto appendPlain = [&](std::string_view text) {
        out.append(field.prefix);
        out.append(text);
        out += '"';
    };
    auto appendNumber = [&](auto number) {
        out.append(field.prefix);
        AppendInteger(out, number);
        out += '"';
    };
    switch (field.type) {
    case ValueType::Bool:
        appendPlain(*static_cast<const bool*>(value) ? "True" : "False");
        return;
    case ValueType::Short: appendNumber(Read<short>(value)); return;
    case ValueType::Int: appendNumber(Read<int>(value)); return;
    case ValueType::Long: appendNumber(Read<long>(value)); return;
    case ValueType::UChar: appendNumber(static_cast<unsigned>(Read<unsigned char>(value))); return;
    case ValueType::UShort: appendNumber(Read<unsigned short>(value)); return;
    case ValueType::UInt: appendNumber(Read<unsigned int>(value)); return;
    case ValueType::ULong: appendNumber(Read<unsigned long>(value)); return;
    case ValueType::Int64: appendNumber(Read<long long>(value)); return;
    case ValueType::UInt64: appendNumber(Read<unsigned long long>(value)); return;
    case ValueType::Float:
        appendPlain(context.numbers.Float(Read<float>(value), scratch));
        return;
    case ValueType::Double:
        appendPlain(context.numbers.Double(Read<double>(value), scratch));
        return;
    case ValueType::Enum: {
        // A value without a name is written as its number.
        const int number = Read<int>(value);
        if (field.enumRecord) {
            const EnumEntries& entries = field.enumRecord->GetEntries();
            auto named = entries.find(number);
            if (named != entries.end()) {
                appendText(named->second.name);
                return;
            }
        }
        appendNumber(number);
        return;
    }
    case ValueType::String: {
        const std::string& text = *static_cast<const std::string*>(value);
        // An empty text is not written when its prototype would not bring
        // it back as something else.
        if (text.empty() && !record.IsOmitIfDefault() && !field.nonEmptyDefault)
            return;
        appendText(text);
        return;
    }
    case ValueType::Uuid:
        // Left as it is when the identity has no text: empty then.
        scratch.clear();
        qiv_uuid::ToString(*static_cast<const qiv_uuid*>(value), scratch);
        appendPlain(scratch);
        return;
    case ValueType::ObjectPointer:
        // No reference: an empty text, not written.
        if (!Read<const void*>(value))
            return;
        break;
    case ValueType::Time:
        qiv_time::ToString(*static_cast<const qiv_time*>(value), scratch);
        appendText(scratch);
        return;
    case ValueType::Color:
        appendText(Graphics::QivColor::ToString(*static_cast<const Graphics::QivColor*>(value)));
        return;
    default:
        break;
    }
    const std::string text = Selka2Converter::ToString(object, record);
    // An empty reference is not written.
    if (text.empty() && type.IsPointer())
        return;
    appendText(text);
}

} // namespace Qivx::Selka
