#include "framework/xml/Selka2XmlSerializer.h"

#include <algorithm>
#include <array>
#include <bit>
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
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2NumberText.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2ObjectPointer.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/QivColor.h"
#include "framework/xml/XmlDocument.h"
#include "framework/reflection/QivTime.h"
#include "framework/reflection/QivUuid.h"
#include "framework/utilities/ThreadTeam.h"
#include "framework/xml/XmlTextOutput.h"
#include "platform/file/ReplacingFile.h"
#include "platform/thread/Processors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Qivx::Selka {

namespace {

constexpr std::string_view kNameAttribute = "SelkaName";
constexpr std::string_view kTypeAttribute = "SelkaType";
constexpr const char* kRightsNotice = " Copyright QivKestoForge contributors. All rights reserved. ";
// The element levels of the file: the root, the tree, the top object.
constexpr int kTopLevel = 2;
// The two elements that hold the top object.
constexpr int kElementsAboveTop = 2;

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

template <class T> T ReadUnaligned(const void* value)
{
    T number;
    std::memcpy(&number, value, sizeof number);
    return number;
}

template <class T> bool Equal(const void* a, const void* b) { return ReadUnaligned<T>(a) == ReadUnaligned<T>(b); }

template <class T>
void AppendInteger(std::string& out, T value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Beyond this span of numbers an enumeration's names are looked up as written.
constexpr long long kMostEnumAttributes = 256;

} // namespace

// How a field left out at its default is compared with the prototype's
// value: bit for bit for whole numbers, flags and references, as the same
// number for floating values (-0 is not 0, NaN equals nothing), as colours,
// as texts, or by the general check where no copy of the default was made.
enum class DefaultCheck : unsigned char { Never, Bits1, Bits2, Bits4, Bits8, Float, Double, Color, Text, General };

struct Selka2XmlSerializer::FieldEntry {
    const Reflection::Field* field = nullptr;
    // ` key="`, the start of the field's attribute.
    std::string prefix;
    Reflection::DirectGetter direct;
    ValueType type = ValueType::Other;
    DefaultCheck check = DefaultCheck::Never;
    // Only for a text field that is always written.
    bool nonEmptyDefault = false;
    // The names of an enumeration's values; null without a table.
    const EnumTypeInfo* enumRecord = nullptr;
    // The whole attribute of each named value from `enumFirst` on, made
    // once; empty for a number without a name, and for a name the file
    // cannot hold, which the writing reports.
    int enumFirst = 0;
    std::vector<std::string> enumAttributes;
    // A reference's class is registered, and its casts (null when the
    // pointee is Selka2Object itself or registered none).
    bool referenceRegistered = false;
    bool pointeeIsObject = false;
    const ObjectPointerCasts* casts = nullptr;
    // The prototype's value, read once.
    std::uint64_t defaultBits = 0;
    float defaultFloat = 0;
    double defaultDouble = 0;
    Graphics::QivColor defaultColor;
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

// A field left out at its default, as the first pass over an object reads
// it. A sparse object leaves most of its fields out, and checking them is
// most of the cost of writing it: the fields of one check are checked in a
// loop of their own, with what the check needs side by side.
struct Selka2XmlSerializer::HotField {
    Reflection::DirectGetter direct;
    std::ptrdiff_t partOffset = kNoPart;
    // Where the value lies in the object when the getter only returns a
    // member's address (then it is read without the call); else kNoPart.
    std::ptrdiff_t valueOffset = kNoPart;
    // In the class's key order.
    std::uint32_t index = 0;
    DefaultCheck check = DefaultCheck::Never;
    // Its bytes among the sixteen of its pair of words, a bit each.
    std::uint16_t pairBytes = 0;
    std::uint64_t defaultBits = 0;
    float defaultFloat = 0;
    double defaultDouble = 0;
    const FieldEntry* field = nullptr;
};

struct Selka2XmlSerializer::TypeEntry {
    const ClassEntry* entry = nullptr;
    // Where each field's declaring part lies in such objects, and where its
    // value lies when it has a fixed place (else kNoPart), in key order.
    std::vector<std::ptrdiff_t> partOffsets;
    std::vector<std::ptrdiff_t> valueOffsets;
    // Plain fields with fixed places, in order of place, compared with
    // their defaults eight bytes at a time: only the fields of a word that
    // differs are checked one by one.
    struct Word {
        std::uint32_t offset = 0;
        std::uint32_t firstField = 0;
        std::uint32_t endField = 0;
        // The fields' bytes of the word, and their defaults there.
        std::uint64_t mask = 0;
        std::uint64_t expected = 0;
    };
    std::vector<Word> words;
    // Two words next to each other, compared at once.
    struct Pair {
        alignas(16) std::uint64_t expected[2] = {};
        alignas(16) std::uint64_t mask[2] = {};
        std::uint32_t offset = 0;
        std::uint32_t firstField = 0;
        std::uint32_t endField = 0;
    };
    std::vector<Pair> pairs;
    // The fields of the pairs and the words, in their order.
    std::vector<HotField> wordFields;
    // The fields left out at their default, by check, and where each check's
    // run ends; the bits of the fields always written.
    std::vector<HotField> checked;
    std::vector<std::pair<DefaultCheck, std::uint32_t>> runs;
    std::vector<std::uint64_t> alwaysWritten;
    // How far into such an object its written values lie, as far as seen in
    // the first one met: what to fetch ahead from memory.
    std::size_t extent = 0;
    // ` SelkaType="..."` for the type name the first object gave.
    const char* typeName = nullptr;
    std::string typeAttribute;
};

// Floating values' texts by their bits: a file repeats few values many
// times, and a text costs far more than a look-up. Four ways a set, checked
// at once: values that meet in a set stay side by side, and no look-up moves
// a text. Each text lies in a slot of `Width` bytes, copied whole.
template <class Bits, std::size_t SetBits, std::size_t Width>
class FloatingTexts {
public:
    using Key = Bits;
    static constexpr std::size_t kWidth = Width;

    // The slot of the text kept for the bits, its first `size` bytes the
    // text; null when none is.
    const char* Find(Bits bits, std::size_t& size) const
    {
        const std::size_t index = Index(bits);
        const Tags& tags = tags_[index];
        unsigned hit = 0;
        for (unsigned way = 0; way < kWays; ++way)
            hit |= static_cast<unsigned>((tags.bits[way] == bits) & (tags.size[way] != 0)) << way;
        if (hit == 0)
            return nullptr;
        const unsigned way = static_cast<unsigned>(std::countr_zero(hit));
        size = tags.size[way];
        return texts_[index][way].data();
    }

    // Keeps a text that fits its slot in place of the set's oldest.
    void Keep(Bits bits, std::string_view text)
    {
        if (text.empty() || text.size() > Width)
            return;
        const std::size_t index = Index(bits);
        Tags& tags = tags_[index];
        const unsigned way = tags.next++ % kWays;
        tags.bits[way] = bits;
        tags.size[way] = static_cast<unsigned char>(text.size());
        std::memcpy(texts_[index][way].data(), text.data(), text.size());
    }

private:
    static constexpr unsigned kWays = 4;
    // A set's bits and sizes lie in one line; 0 marks an empty way, as no
    // number has an empty text.
    struct alignas(sizeof(Bits) == 4 ? 32 : 64) Tags {
        Bits bits[kWays] = {};
        unsigned char size[kWays] = {};
        unsigned char next = 0;
    };

    static std::size_t Index(Bits bits)
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(bits) * 0x9E3779B97F4A7C15ull) >> (64 - SetBits));
    }

    std::array<Tags, std::size_t{1} << SetBits> tags_{};
    std::array<std::array<std::array<char, Width>, kWays>, std::size_t{1} << SetBits> texts_{};
};

class Selka2XmlSerializer::NumberTexts {
public:
    // A float's text has at most 15 characters, a double's 24.
    FloatingTexts<std::uint32_t, 9, 16> floats;
    FloatingTexts<std::uint64_t, 8, 24> doubles;

    // Classes give most of their objects one colour.
    std::string_view Color(const Graphics::QivColor& color, std::string& scratch)
    {
        const int components[4] = {color.GetAlpha(), color.GetRed(), color.GetGreen(), color.GetBlue()};
        std::uint64_t hash = 0;
        for (int component : components)
            hash = (hash ^ static_cast<std::uint32_t>(component)) * 0x100000001B3ull;
        ColorSlot& slot = colors_[(hash >> 32) % colors_.size()];
        if (slot.size != 0 && std::equal(components, components + 4, slot.components))
            return std::string_view(slot.text, slot.size);
        scratch.clear();
        Graphics::QivColor::AppendText(color, scratch);
        if (!scratch.empty() && scratch.size() <= sizeof slot.text) {
            std::copy(components, components + 4, slot.components);
            slot.size = static_cast<unsigned char>(scratch.size());
            std::memcpy(slot.text, scratch.data(), scratch.size());
        }
        return scratch;
    }

private:
    struct ColorSlot {
        int components[4] = {};
        // 0 while the slot is empty: no colour has an empty text.
        unsigned char size = 0;
        char text[31];
    };
    std::array<ColorSlot, 16> colors_{};
};

// Asks for the memory of an object before it is written: its values are read
// in key order, which is no order in memory, and waiting for each in turn is
// most of the cost of writing a large tree.
constexpr std::size_t kMaxPrefetch = 8192;
// Beyond this, a fixed place is not believed to lie in the object.
constexpr std::ptrdiff_t kMaxFixedPlace = 1 << 16;
inline void Prefetch(const void* start, std::size_t size)
{
#if defined(__GNUC__) || defined(__clang__)
    // Four lines a turn: an object asks for thirty lines, and the loop's own
    // steps would cost as much as the requests.
    const char* bytes = static_cast<const char*>(start);
    const char* const end = bytes + size;
    for (; end - bytes > 192; bytes += 256) {
        __builtin_prefetch(bytes);
        __builtin_prefetch(bytes + 64);
        __builtin_prefetch(bytes + 128);
        __builtin_prefetch(bytes + 192);
    }
    for (; bytes < end; bytes += 64)
        __builtin_prefetch(bytes);
#else
    (void)start;
    (void)size;
#endif
}

// The text of a piece, in memory that is not filled before it is written.
struct Selka2XmlSerializer::TextBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::size_t capacity = 0;

    const char* data() const { return bytes.get(); }
    bool empty() const { return size == 0; }
    void clear() { size = 0; }
    // Keeps the first `size` bytes.
    void Reserve(std::size_t wanted)
    {
        if (wanted <= capacity)
            return;
        auto larger = std::make_unique_for_overwrite<char[]>(wanted);
        if (size > 0)
            std::memcpy(larger.get(), bytes.get(), size);
        bytes = std::move(larger);
        capacity = wanted;
    }
};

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
    TextBuffer text;
    std::vector<Selka2XmlFieldError> errors;
    std::exception_ptr failure;
    // Why an object of the piece cannot be written; the file is not written.
    std::string unwritable;
    bool ready = false;
};

// Writes a piece's text through a pointer into room made ahead, without the
// checks and terminator of one string append per attribute part.
class Selka2XmlSerializer::TextCursor {
public:
    void Start(TextBuffer& text)
    {
        text_ = &text;
        text.size = 0;
        text.Reserve(kStartRoom);
        at_ = text.bytes.get();
        end_ = at_ + text.capacity;
    }
    void Finish()
    {
        text_->size = static_cast<std::size_t>(at_ - text_->bytes.get());
        text_ = nullptr;
    }
    // At least `size` bytes of room at the end, written through the pointer
    // given and then passed with Advance.
    char* Room(std::size_t size)
    {
        if (static_cast<std::size_t>(end_ - at_) < size)
            Grow(size);
        return at_;
    }
    void Advance(char* to) { at_ = to; }
    void Put(std::string_view text)
    {
        char* to = Room(text.size());
        XmlText::CopyBytes(to, text.data(), text.size());
        at_ = to + text.size();
    }
    // A text known when compiled, copied at its size.
    template <std::size_t N>
    void PutLiteral(const char (&text)[N])
    {
        char* to = Room(N - 1);
        std::memcpy(to, text, N - 1);
        at_ = to + N - 1;
    }
    void Put(char c) { *Room(1) = c, ++at_; }
    void PutIndent(int level)
    {
        const std::size_t size = XmlText::IndentSize(level);
        std::memset(Room(size), ' ', size);
        at_ += size;
    }
    // The value escaped; false where it holds a character that XML cannot.
    bool PutEscaped(std::string_view value)
    {
        bool writable = true;
        at_ = XmlText::WriteEscapedValue(Room(XmlText::MaxEscapedSize(value.size())), value, writable);
        return writable;
    }
    // ` key="`, a text from the first `size` bytes of a slot of `Width`, and
    // the closing quote: the slot is copied whole, which costs less than a
    // copy of the text's own size.
    template <std::size_t Width>
    void PutSlot(std::string_view prefix, const char* slot, std::size_t size)
    {
        char* to = Room(prefix.size() + Width + 1);
        XmlText::CopyBytes(to, prefix.data(), prefix.size());
        to += prefix.size();
        std::memcpy(to, slot, Width);
        to[size] = '"';
        at_ = to + size + 1;
    }
    template <class T>
    void PutNumber(T value)
    {
        char* to = Room(24);
        at_ = std::to_chars(to, to + 24, value).ptr;
    }

private:
    static constexpr std::size_t kStartRoom = 1 << 16;

    void Grow(std::size_t size)
    {
        text_->size = static_cast<std::size_t>(at_ - text_->bytes.get());
        text_->Reserve(std::max(2 * text_->capacity, text_->size + size + kStartRoom));
        at_ = text_->bytes.get() + text_->size;
        end_ = text_->bytes.get() + text_->capacity;
    }

    TextBuffer* text_ = nullptr;
    char* at_ = nullptr;
    char* end_ = nullptr;
};

// What one thread needs of its own to write objects.
class Selka2XmlSerializer::Context {
public:
    TextCursor out;
    std::string text;
    // A bit for each field of the object being written that is to be
    // written, by its place in the class's key order.
    std::vector<std::uint64_t> toWrite;
    // Where a getter called in the first pass put the value of a field to be
    // written, by the same place (null where it threw): computed values cost
    // a call each, and the second pass needs the same value.
    std::vector<const void*> values;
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
    std::vector<TextBuffer> spareTexts;

    // A context for each of `threads` threads. Made only once that many are
    // wanted: the number tables make a context the size of many pages, which
    // the threads of a small file, never started, would not touch.
    void MakeContexts(unsigned threads)
    {
        while (contexts.size() < threads)
            contexts.push_back(std::make_unique<Context>());
    }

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
        if (published == 1 && more && threads > 1) {
            kit.MakeContexts(threads);
            kit.team.Start(threads - 1, [this](unsigned number) { Work(*kit.contexts[number]); });
        }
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
    // `walk`: the gathering to move on while writing, when alone.
    bool WriteWaiting(Context& context, std::unique_lock<std::mutex>& guard, Gathering* walk = nullptr)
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
            writer.WriteChunk(context, *chunk, walk);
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
            const bool done = file.Write(chunk.text.data(), chunk.text.size);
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
    // The walk through the tree in the file's order: the next object to
    // gather and its level, and the objects above it, the top first.
    Selka2Object* top = nullptr;
    Selka2Object* next = nullptr;
    int nextLevel = 0;
    std::vector<Selka2Object*> above;
    // What the walk threw while a piece was written; thrown again once the
    // piece is done.
    std::exception_ptr failure;
    // The first object met deeper than a read accepts, `top` at level 1: the
    // walk ends there and the file is not completed.
    Selka2Object* tooDeep = nullptr;
    int tooDeepLevel = 0;

    void Start(Selka2Object* object)
    {
        top = next = object;
        nextLevel = kTopLevel;
        above.clear();
    }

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

    void Publish(Chunk* chunk, bool more)
    {
        pieces.Publish(chunk, more, threads, stopped);
        if (more)
            Add();
        // Alone, the caller writes each piece as soon as it is gathered, and
        // gathers the next one meanwhile.
        if (threads == 1 && !stopped) {
            std::unique_lock<std::mutex> guard(pieces.lock);
            pieces.WriteWaiting(*pieces.kit.contexts[0], guard, more ? this : nullptr);
            stopped = pieces.Ended();
        }
    }

    // One object into the piece after the one being written, after each
    // object written: the walk waits for each object's memory in turn, and
    // so waits while the writing goes on.
    void StepWhileWriting()
    {
        if (!next || failure || chunks.back()->items.size() >= kChunkObjects)
            return;
        try {
            pieces.writer.Gather(*this);
        } catch (...) {
            failure = std::current_exception();
        }
    }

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
            chunk->text = TextBuffer();
            kit.spareChunks.push_back(std::move(chunk));
        }
        chunks.clear();
    }
};

// Puts the walk's next object in the last piece and moves the walk on to the
// object after it in the file's order.
void Selka2XmlSerializer::Gather(Gathering& gathering)
{
    Selka2Object* const object = gathering.next;
    const int level = gathering.nextLevel;
    // The walk already goes down every branch: its level is the depth the
    // readers will meet.
    if (const int depth = level - kTopLevel + 1; depth + kElementsAboveTop > XmlDocument::kMaxDepth + depthAllowance_) {
        gathering.tooDeep = object;
        gathering.tooDeepLevel = depth;
        gathering.next = nullptr;
        return;
    }
    // The next sibling is met only after this object's subtree: its memory
    // can be on its way meanwhile.
    Selka2Object* const sibling = object == gathering.top ? nullptr : object->GetNextSibling();
    if (sibling)
        Prefetch(sibling, 64);
    const TypeEntry& typeEntry = GetTypeEntry(object);
    // Alone, the caller writes this piece next: asked for now, the object's
    // memory comes while the walk goes on, and the piece stays in the
    // processor's cache until written.
    if (gathering.threads == 1)
        Prefetch(object, typeEntry.extent);
    gathering.chunks.back()->items.push_back({object, &typeEntry, level});
    // The first child, else the next sibling of this object or of the
    // nearest one above it that has one.
    Selka2Object* next = object->GetFirstChild();
    int nextLevel = level + 1;
    if (next) {
        gathering.above.push_back(object);
    } else {
        next = sibling;
        nextLevel = level;
        while (!next && !gathering.above.empty()) {
            Selka2Object* const up = gathering.above.back();
            gathering.above.pop_back();
            --nextLevel;
            next = up == gathering.top ? nullptr : up->GetNextSibling();
        }
    }
    gathering.next = next;
    gathering.nextLevel = nextLevel;
    if (next)
        Prefetch(next, 64);
}

// The caller's thread gathers the tree in pieces of the file, in order, and
// hands each over once the object after it is known: writing only reads the
// tree, so the other threads write while the gathering goes on. The texts
// reach the file in order as soon as they are done, and the disk is given
// them while the rest is written. The progress handler is called on the
// caller's thread, once per object below the top, as a single thread would
// call it, once the whole tree is gathered. An object deeper than a read
// accepts ends the walk and the file, whose old version stays.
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
    if (keepIdentical_)
        file.KeepIdenticalFile();
    if (fileSetup_)
        fileSetup_(file);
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

    // Threads beyond the processors the process may run on only take turns.
    const unsigned threads = threads_ ? threads_ : Platform::UsableProcessorCount();
    // The caller's own; the other threads' are made when they start.
    kit.MakeContexts(1);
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
    XmlText::AppendAttribute(head, kNameAttribute, "(no name)");
    head.append(">\n");
    if (!file.Write(head.data(), head.size())) {
        error_ = file.GetError();
        return false;
    }

    gathering.Add();
    gathering.Start(top);
    while (gathering.next && !gathering.stopped && !gathering.failure) {
        Chunk& chunk = *gathering.chunks.back();
        if (chunk.items.size() < kChunkObjects) {
            Gather(gathering);
            continue;
        }
        chunk.nextLevel = gathering.nextLevel;
        gathering.Publish(&chunk, true);
    }
    // What the walk threw leaves as it would have without the writing.
    if (gathering.failure)
        std::rethrow_exception(gathering.failure);
    // A file the readers refuse would lose all of it at the next load: what
    // was written goes, and the file at the path stays as it was.
    if (gathering.tooDeep) {
        error_ = "\"" + gathering.tooDeep->GetName() + "\" lies " + std::to_string(gathering.tooDeepLevel) +
                 " levels deep in \"" + top->GetName() + "\", " + "more than the " +
                 std::to_string(XmlDocument::kMaxDepth - kElementsAboveTop + depthAllowance_) +
                 " levels that can be read again; move or delete some of its folders";
        stopWorkers();
        file.Cancel();
        return false;
    }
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

void Selka2XmlSerializer::WriteChunk(Context& context, Chunk& chunk, Gathering* walk) const
{
    context.out.Start(chunk.text);
    context.errors = &chunk.errors;
    context.unwritable = &chunk.unwritable;
    for (std::size_t i = 0; i < chunk.items.size(); ++i) {
        WriteItem(context, chunk, i);
        if (walk)
            walk->StepWhileWriting();
    }
    context.out.Finish();
    context.errors = nullptr;
    context.unwritable = nullptr;
}

void Selka2XmlSerializer::WriteItem(Context& context, const Chunk& chunk, std::size_t index) const
{
    const Item& item = chunk.items[index];
    // Two objects ahead: the first touch of a page waits long for its
    // translation, most of all on a processor that did not gather it.
    if (index == 0 && chunk.items.size() > 1)
        Prefetch(chunk.items[1].object, chunk.items[1].type->extent);
    if (index + 2 < chunk.items.size())
        Prefetch(chunk.items[index + 2].object, chunk.items[index + 2].type->extent);
    TextCursor& out = context.out;
    out.PutIndent(item.level);
    out.PutLiteral("<Selka SelkaName=\"");
    if (!out.PutEscaped(item.object->GetName()))
        context.Unwritable(item.object, kNameAttribute);
    out.Put('"');
    WriteFields(context, item.object, *item.type);
    const char* typeName = item.object->GetTypeName();
    if (typeName == item.type->typeName) {
        out.Put(item.type->typeAttribute);
    } else {
        std::string& attribute = context.text;
        attribute.clear();
        XmlText::AppendAttribute(attribute, kTypeAttribute, typeName ? std::string_view(typeName) : std::string_view());
        out.Put(attribute);
    }
    if (item.object->HasChildren()) {
        out.PutLiteral(">\n");
        return;
    }
    out.PutLiteral("/>\n");
    // The elements that end here: those above this one down to the level
    // of the next object, or down to the top after the last.
    const int next = index + 1 < chunk.items.size() ? chunk.items[index + 1].level : chunk.nextLevel;
    for (int level = item.level - 1; level >= next; --level) {
        out.PutIndent(level);
        out.PutLiteral("</Selka>\n");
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
        if (key == kNameAttribute || key == kTypeAttribute)
            continue;
        bool isField = false;
        const Reflection::Field& field = classRecord.FindField(key, isField);
        if (!isField || !field.IsSerialized() || !field.HasSetter())
            continue;
        FieldEntry fieldEntry;
        fieldEntry.field = &field;
        fieldEntry.prefix = ' ' + std::string(XmlText::UpToNul(key)) + "=\"";
        fieldEntry.direct = field.GetDirectGetter();
        fieldEntry.type = GetValueType(field.GetTypeInfo());
        if (fieldEntry.type == ValueType::String && !field.IsOmitIfDefault())
            fieldEntry.nonEmptyDefault = HasNonEmptyDefault(classRecord, field);
        if (fieldEntry.type == ValueType::Enum) {
            fieldEntry.enumRecord = EnumTypeInfo::FindEnumTypeInfo(field.GetTypeInfo());
            MakeEnumAttributes(fieldEntry);
        }
        if (fieldEntry.type == ValueType::ObjectPointer) {
            const TypeInfo& type = field.GetTypeInfo();
            fieldEntry.referenceRegistered = type.RemovePointer().IsClassRegistered();
            fieldEntry.pointeeIsObject = type.GetPointeeType() == typeid(Selka2Object);
            fieldEntry.casts = FindObjectPointerCasts(type.GetPointeeType());
        }
        if (field.IsOmitIfDefault()) {
            fieldEntry.check = DefaultCheck::General;
            if (entry->prototype)
                CopyDefault(*entry->prototype, fieldEntry);
        }
        entry->fields.push_back(fieldEntry);
    }
    return *kit_->classes.emplace(classRecord.GetTypeInfo(), std::move(entry)).first->second;
}

namespace {

// Whether the value equals the default that the check compares with.
template <class Entry>
inline bool SameAsCopiedDefault(DefaultCheck check, const void* value, const Entry& entry)
{
    switch (check) {
    case DefaultCheck::Bits1: return ReadUnaligned<std::uint8_t>(value) == static_cast<std::uint8_t>(entry.defaultBits);
    case DefaultCheck::Bits2:
        return ReadUnaligned<std::uint16_t>(value) == static_cast<std::uint16_t>(entry.defaultBits);
    case DefaultCheck::Bits4:
        return ReadUnaligned<std::uint32_t>(value) == static_cast<std::uint32_t>(entry.defaultBits);
    case DefaultCheck::Bits8: return ReadUnaligned<std::uint64_t>(value) == entry.defaultBits;
    case DefaultCheck::Float: return IsSameNumber(ReadUnaligned<float>(value), entry.defaultFloat);
    case DefaultCheck::Double: return IsSameNumber(ReadUnaligned<double>(value), entry.defaultDouble);
    default: return false;
    }
}

} // namespace

bool Selka2XmlSerializer::IsLeftOut(const Selka2Object* object, const void* value, const ClassEntry& entry,
                                    const FieldEntry& field) const
{
    switch (field.check) {
    case DefaultCheck::Never: return false;
    case DefaultCheck::Color: return *static_cast<const Graphics::QivColor*>(value) == field.defaultColor;
    case DefaultCheck::Text: return *static_cast<const std::string*>(value) == field.defaultText;
    case DefaultCheck::General: return IsDefault(object, value, entry, field);
    default: return SameAsCopiedDefault(field.check, value, field);
    }
}

// Whether the first pass keeps what the field's getter gave when it is to be
// written: for a getter called there whose check is exact.
template <class Entry>
inline bool HoldsCalledValue(const Entry& field, std::ptrdiff_t partOffset, std::ptrdiff_t valueOffset)
{
    return valueOffset == kNoPart && partOffset != kNoPart && field.check != DefaultCheck::Never &&
           field.check != DefaultCheck::General;
}

// The first pass: every field left out at its default is read and checked,
// a loop for each check; those that differ, and those whose getter failed,
// get their bit. Getters read the object only, so the order they are called
// in does not change what they give.
void Selka2XmlSerializer::FindFieldsToWrite(Context& context, Selka2Object* object, const TypeEntry& typeEntry) const
{
    std::vector<std::uint64_t>& toWrite = context.toWrite;
    // A word or two: copied without a library call.
    toWrite.resize(typeEntry.alwaysWritten.size());
    std::uint64_t* const bits = toWrite.data();
    for (std::size_t word = 0; word < toWrite.size(); ++word)
        bits[word] = typeEntry.alwaysWritten[word];
    if (context.values.size() < typeEntry.partOffsets.size())
        context.values.resize(typeEntry.partOffsets.size());
    const void** const values = context.values.data();
    const char* const base = reinterpret_cast<const char*>(object);
    const HotField* const first = typeEntry.checked.data();
    const HotField* hot = first;
    auto mark = [bits](const HotField& field) { bits[field.index >> 6] |= std::uint64_t{1} << (field.index & 63); };
    // Marks a field whose getter was called, keeping what it gave.
    auto markCalled = [&](const HotField& field, const void* value) {
        mark(field);
        values[field.index] = value;
    };
    const HotField* const wordFields = typeEntry.wordFields.data();
#if defined(__SSE2__)
    for (const TypeEntry::Pair& pair : typeEntry.pairs) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pair.offset));
        const __m128i differ = _mm_and_si128(_mm_xor_si128(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(pair.expected))),
                                             _mm_load_si128(reinterpret_cast<const __m128i*>(pair.mask)));
        const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())));
        if (same == 0xFFFF)
            continue;
        for (const HotField* field = wordFields + pair.firstField; field != wordFields + pair.endField; ++field) {
            // Numbers differ where their bytes do (no NaN default comes
            // here), -0 and 0 included.
            if ((~same & field->pairBytes) != 0)
                mark(*field);
        }
    }
#endif
    for (const TypeEntry::Word& word : typeEntry.words) {
        if (((ReadUnaligned<std::uint64_t>(base + word.offset) ^ word.expected) & word.mask) == 0)
            continue;
        for (const HotField* field = wordFields + word.firstField; field != wordFields + word.endField; ++field) {
            if (!SameAsCopiedDefault(field->check, base + field->valueOffset, *field))
                mark(*field);
        }
    }
    // Checks the fields of one run from `hot` on.
    auto checkRun = [&](const HotField* end, auto same) {
        for (; hot != end; ++hot) {
            if (hot->valueOffset != kNoPart) {
                if (!same(base + hot->valueOffset))
                    mark(*hot);
            } else if (const void* value = hot->direct.Get(base + hot->partOffset); !same(value)) {
                markCalled(*hot, value);
            }
        }
    };
    while (hot != first + typeEntry.checked.size()) {
        try {
            for (const auto& [check, endIndex] : typeEntry.runs) {
                const HotField* const end = first + endIndex;
                if (hot >= end)
                    continue;
                switch (check) {
                case DefaultCheck::Bits1:
                    checkRun(end, [&](const void* v) {
                        return ReadUnaligned<std::uint8_t>(v) == static_cast<std::uint8_t>(hot->defaultBits);
                    });
                    break;
                case DefaultCheck::Bits2:
                    checkRun(end, [&](const void* v) {
                        return ReadUnaligned<std::uint16_t>(v) == static_cast<std::uint16_t>(hot->defaultBits);
                    });
                    break;
                case DefaultCheck::Bits4:
                    checkRun(end, [&](const void* v) {
                        return ReadUnaligned<std::uint32_t>(v) == static_cast<std::uint32_t>(hot->defaultBits);
                    });
                    break;
                case DefaultCheck::Bits8:
                    checkRun(end, [&](const void* v) { return ReadUnaligned<std::uint64_t>(v) == hot->defaultBits; });
                    break;
                case DefaultCheck::Float:
                    checkRun(end,
                             [&](const void* v) { return IsSameNumber(ReadUnaligned<float>(v), hot->defaultFloat); });
                    break;
                case DefaultCheck::Double:
                    checkRun(end,
                             [&](const void* v) { return IsSameNumber(ReadUnaligned<double>(v), hot->defaultDouble); });
                    break;
                case DefaultCheck::Color:
                    checkRun(end, [&](const void* v) {
                        return *static_cast<const Graphics::QivColor*>(v) == hot->field->defaultColor;
                    });
                    break;
                case DefaultCheck::Text:
                    checkRun(end, [&](const void* v) {
                        return *static_cast<const std::string*>(v) == hot->field->defaultText;
                    });
                    break;
                default:
                    // General checks, and fields read through the general
                    // getter, one at a time.
                    for (; hot != end; ++hot) {
                        const FieldEntry& field = *hot->field;
                        const bool called = hot->valueOffset == kNoPart && hot->partOffset != kNoPart;
                        const void* value = hot->valueOffset != kNoPart ? base + hot->valueOffset
                                            : called ? hot->direct.Get(base + hot->partOffset)
                                                     : field.field->GetTypedValue(object, field.field->GetTypeInfo());
                        if (IsLeftOut(object, value, *typeEntry.entry, field))
                            continue;
                        // A general check is made again when written.
                        if (called && hot->check != DefaultCheck::General)
                            markCalled(*hot, value);
                        else
                            mark(*hot);
                    }
                    break;
                }
            }
        } catch (const FrameworkError&) {
            // Read again in the second pass, which reports it in its place.
            mark(*hot);
            values[hot->index] = nullptr;
            ++hot;
        }
    }
}

void Selka2XmlSerializer::WriteFields(Context& context, Selka2Object* object, const TypeEntry& typeEntry) const
{
    FindFieldsToWrite(context, object, typeEntry);
    const ClassEntry& entry = *typeEntry.entry;
    const Selka2Object::ExtraAttributes& extras = object->GetExtraAttributes();
    // Extra attributes go between the fields in key order; a name met twice
    // is written once, and no key of the class's fields is written as extra.
    std::vector<const std::pair<std::string, std::string>*> sortedExtras;
    if (!extras.empty()) {
        sortedExtras.reserve(extras.size());
        for (const auto& extra : extras) {
            if (extra.first != kNameAttribute && extra.first != kTypeAttribute)
                sortedExtras.push_back(&extra);
        }
        std::stable_sort(sortedExtras.begin(), sortedExtras.end(),
                         [](const auto* a, const auto* b) { return a->first < b->first; });
        sortedExtras.erase(std::unique(sortedExtras.begin(), sortedExtras.end(),
                                       [](const auto* a, const auto* b) { return a->first == b->first; }),
                           sortedExtras.end());
    }
    auto extra = sortedExtras.begin();
    auto writeExtrasBefore = [&](const std::string* key) {
        std::string& attribute = context.text;
        for (; extra != sortedExtras.end() && (!key || (*extra)->first <= *key); ++extra) {
            if ((key && (*extra)->first == *key) || entry.classRecord->HasField((*extra)->first))
                continue;
            attribute.clear();
            if (!XmlText::AppendAttribute(attribute, (*extra)->first, (*extra)->second))
                context.Unwritable(object, (*extra)->first);
            context.out.Put(attribute);
        }
    };

    // The second pass, in key order: the value is read once more, as the
    // general getter would give it, and written.
    const char* const base = reinterpret_cast<const char*>(object);
    for (std::size_t word = 0; word < context.toWrite.size(); ++word) {
        for (std::uint64_t bits = context.toWrite[word]; bits != 0; bits &= bits - 1) {
            const std::size_t index = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            const FieldEntry& field = entry.fields[index];
            if (extra != sortedExtras.end())
                writeExtrasBefore(&field.field->GetKey());
            try {
                const std::ptrdiff_t partOffset = typeEntry.partOffsets[index];
                const std::ptrdiff_t valueOffset = typeEntry.valueOffsets[index];
                const void* const kept =
                    HoldsCalledValue(field, partOffset, valueOffset) ? context.values[index] : nullptr;
                const void* value = valueOffset != kNoPart  ? base + valueOffset
                                    : kept                  ? kept
                                    : partOffset != kNoPart ? field.direct.Get(base + partOffset)
                                        : field.field->GetTypedValue(object, field.field->GetTypeInfo());
                // A value read from its place, or kept from its getter, was
                // checked exactly in the first pass, which can have marked it
                // only as differing.
                const bool decided = (valueOffset != kNoPart || kept) && field.check != DefaultCheck::General;
                if (decided || !IsLeftOut(object, value, entry, field))
                    WriteField(context, object, field, value);
            } catch (const FrameworkError& error) {
                context.errors->push_back({object->GetPath(), field.field->GetKey(),
                                           std::string("EXCEPTION:QivNodeXmlDeserializer::SetProperty ") +
                                               error.what()});
            }
        }
    }
    writeExtrasBefore(nullptr);
}

namespace {

// The bytes a copied default takes in the object; 0 for checks that do not
// compare copied bits.
std::size_t CheckedSize(DefaultCheck check)
{
    switch (check) {
    case DefaultCheck::Bits1: return 1;
    case DefaultCheck::Bits2: return 2;
    case DefaultCheck::Bits4:
    case DefaultCheck::Float: return 4;
    case DefaultCheck::Bits8:
    case DefaultCheck::Double: return 8;
    default: return 0;
    }
}

} // namespace

// Equal bytes mean an equal value for whole numbers, flags, references and
// floating values that are not NaN, and only they do; a word that differs is
// checked field by field. A field that
// shares bytes with another stays on its own check. Plain fields are
// aligned to their size, so none reaches into the next word.
void Selka2XmlSerializer::MakeWords(TypeEntry& typeEntry, std::vector<HotField>& plain)
{
    if constexpr (std::endian::native != std::endian::little) {
        typeEntry.checked.insert(typeEntry.checked.end(), plain.begin(), plain.end());
        return;
    }
    std::stable_sort(plain.begin(), plain.end(),
                     [](const HotField& a, const HotField& b) { return a.valueOffset < b.valueOffset; });
    std::size_t end = 0;
    for (const HotField& field : plain) {
        const std::size_t at = static_cast<std::size_t>(field.valueOffset);
        const std::size_t size = CheckedSize(field.check);
        const std::size_t wordStart = at & ~std::size_t{7};
        if ((!typeEntry.wordFields.empty() && at < end) || at + size > wordStart + 8) {
            typeEntry.checked.push_back(field);
            continue;
        }
        if (typeEntry.words.empty() || typeEntry.words.back().offset != wordStart) {
            TypeEntry::Word word;
            word.offset = static_cast<std::uint32_t>(wordStart);
            word.firstField = static_cast<std::uint32_t>(typeEntry.wordFields.size());
            typeEntry.words.push_back(word);
        }
        TypeEntry::Word& word = typeEntry.words.back();
        std::uint64_t bits = field.defaultBits;
        if (field.check == DefaultCheck::Float) {
            std::uint32_t floatBits;
            std::memcpy(&floatBits, &field.defaultFloat, sizeof floatBits);
            bits = floatBits;
        } else if (field.check == DefaultCheck::Double) {
            std::memcpy(&bits, &field.defaultDouble, sizeof bits);
        }
        // The word as it lies in memory, low bytes first.
        const unsigned shift = static_cast<unsigned>(8 * (at - wordStart));
        const std::uint64_t mask = size == 8 ? ~std::uint64_t{0} : ((std::uint64_t{1} << (8 * size)) - 1);
        word.mask |= mask << shift;
        word.expected |= (bits & mask) << shift;
        typeEntry.wordFields.push_back(field);
        word.endField = static_cast<std::uint32_t>(typeEntry.wordFields.size());
        end = at + size;
    }
#if defined(__SSE2__)
    // Words next to each other go in pairs; the rest stay words.
    std::vector<TypeEntry::Word> single;
    std::vector<HotField> fields;
    const std::vector<TypeEntry::Word>& words = typeEntry.words;
    auto take = [&](const TypeEntry::Word& word, std::uint32_t pairOffset) {
        for (std::uint32_t i = word.firstField; i != word.endField; ++i) {
            HotField field = typeEntry.wordFields[i];
            const std::size_t at = static_cast<std::size_t>(field.valueOffset) - pairOffset;
            field.pairBytes = static_cast<std::uint16_t>(((1u << CheckedSize(field.check)) - 1) << at);
            fields.push_back(field);
        }
    };
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i + 1 < words.size() && words[i + 1].offset == words[i].offset + 8) {
            TypeEntry::Pair pair;
            pair.offset = words[i].offset;
            pair.firstField = static_cast<std::uint32_t>(fields.size());
            for (std::size_t half = 0; half < 2; ++half) {
                pair.expected[half] = words[i + half].expected;
                pair.mask[half] = words[i + half].mask;
                take(words[i + half], pair.offset);
            }
            pair.endField = static_cast<std::uint32_t>(fields.size());
            typeEntry.pairs.push_back(pair);
            ++i;
        } else {
            TypeEntry::Word word = words[i];
            const std::uint32_t first = static_cast<std::uint32_t>(fields.size());
            take(word, word.offset);
            word.firstField = first;
            word.endField = static_cast<std::uint32_t>(fields.size());
            single.push_back(word);
        }
    }
    typeEntry.words = std::move(single);
    typeEntry.wordFields = std::move(fields);
#endif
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
    typeEntry->typeName = object->GetTypeName();
    XmlText::AppendAttribute(typeEntry->typeAttribute, kTypeAttribute,
                             typeEntry->typeName ? std::string_view(typeEntry->typeName) : std::string_view());
    const char* start = reinterpret_cast<const char*>(object);
    const std::vector<FieldEntry>& fields = typeEntry->entry->fields;
    typeEntry->alwaysWritten.assign((fields.size() + 63) / 64, 0);
    std::vector<HotField> plain;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const FieldEntry& field = fields[index];
        const Reflection::DirectGetter& direct = field.direct;
        const void* part = direct.IsSet() ? direct.PartOf(object) : nullptr;
        typeEntry->partOffsets.push_back(part ? static_cast<const char*>(part) - start : kNoPart);
        std::ptrdiff_t valueOffset = kNoPart;
        if (part) {
            try {
                const std::ptrdiff_t at = static_cast<const char*>(direct.Get(part)) - start;
                if (at >= 0 && at < static_cast<std::ptrdiff_t>(kMaxPrefetch))
                    typeEntry->extent = std::max(typeEntry->extent, static_cast<std::size_t>(at) + sizeof(double));
                // The place the code tells must be where this object's value is.
                const std::ptrdiff_t place = direct.FixedPlace(part);
                if (place != Reflection::DirectGetter::kNoFixedPlace &&
                    typeEntry->partOffsets.back() + place == at && at >= 0 && at < kMaxFixedPlace)
                    valueOffset = at;
            } catch (...) {
                // The value is read again when written, and its error reported.
            }
        }
        typeEntry->valueOffsets.push_back(valueOffset);
        if (field.check == DefaultCheck::Never) {
            typeEntry->alwaysWritten[index / 64] |= std::uint64_t{1} << (index % 64);
            continue;
        }
        HotField hot;
        hot.direct = direct;
        hot.partOffset = typeEntry->partOffsets.back();
        hot.valueOffset = valueOffset;
        hot.index = static_cast<std::uint32_t>(index);
        // Fields without a direct getter are checked with the text and
        // general checks.
        hot.check = hot.partOffset == kNoPart ? DefaultCheck::General : field.check;
        hot.defaultBits = field.defaultBits;
        hot.defaultFloat = field.defaultFloat;
        hot.defaultDouble = field.defaultDouble;
        hot.field = &field;
        // A NaN default equals nothing, so such a field is always written:
        // comparing its bytes would say otherwise.
        const bool nanDefault = (hot.check == DefaultCheck::Float && hot.defaultFloat != hot.defaultFloat) ||
                                (hot.check == DefaultCheck::Double && hot.defaultDouble != hot.defaultDouble);
        if (valueOffset != kNoPart && CheckedSize(hot.check) != 0 && !nanDefault)
            plain.push_back(hot);
        else
            typeEntry->checked.push_back(hot);
    }
    MakeWords(*typeEntry, plain);
    std::vector<HotField>& checked = typeEntry->checked;
    std::stable_sort(checked.begin(), checked.end(),
                     [](const HotField& a, const HotField& b) { return a.check < b.check; });
    for (std::size_t i = 0; i < checked.size(); ++i) {
        if (typeEntry->runs.empty() || typeEntry->runs.back().first != checked[i].check)
            typeEntry->runs.emplace_back(checked[i].check, 0);
        typeEntry->runs.back().second = static_cast<std::uint32_t>(i + 1);
    }
    return *kit_->classesByType.emplace(type, std::move(typeEntry)).first->second;
}

// An enumeration names few values, and a file writes them many times.
void Selka2XmlSerializer::MakeEnumAttributes(FieldEntry& field)
{
    if (!field.enumRecord || field.enumRecord->GetEntries().empty())
        return;
    const EnumEntries& entries = field.enumRecord->GetEntries();
    const long long first = entries.begin()->first;
    if (static_cast<long long>(entries.rbegin()->first) - first >= kMostEnumAttributes)
        return;
    field.enumFirst = static_cast<int>(first);
    field.enumAttributes.assign(static_cast<std::size_t>(entries.rbegin()->first - first + 1), std::string());
    for (const auto& [number, entry] : entries) {
        std::string attribute = field.prefix;
        if (!XmlText::AppendEscapedValue(attribute, entry.name))
            continue;
        attribute += '"';
        field.enumAttributes[static_cast<std::size_t>(number - first)] = std::move(attribute);
    }
}

// Prototypes do not change once registered: the value of each plain field
// is read once and compared as the value comparison would.
void Selka2XmlSerializer::CopyDefault(const Selka2Object& prototype, FieldEntry& field)
{
    try {
        const void* value = field.field->GetTypedValue(&prototype, field.field->GetTypeInfo());
        switch (field.type) {
        case ValueType::String:
            field.defaultText = *static_cast<const std::string*>(value);
            field.check = DefaultCheck::Text;
            return;
        case ValueType::Float:
            field.defaultFloat = ReadUnaligned<float>(value);
            field.check = DefaultCheck::Float;
            return;
        case ValueType::Double:
            field.defaultDouble = ReadUnaligned<double>(value);
            field.check = DefaultCheck::Double;
            return;
        case ValueType::Color:
            field.defaultColor = *static_cast<const Graphics::QivColor*>(value);
            field.check = DefaultCheck::Color;
            return;
        default: break;
        }
        switch (PlainSize(field.type)) {
        case 1: field.defaultBits = ReadUnaligned<std::uint8_t>(value), field.check = DefaultCheck::Bits1; return;
        case 2: field.defaultBits = ReadUnaligned<std::uint16_t>(value), field.check = DefaultCheck::Bits2; return;
        case 4: field.defaultBits = ReadUnaligned<std::uint32_t>(value), field.check = DefaultCheck::Bits4; return;
        case 8: field.defaultBits = ReadUnaligned<std::uint64_t>(value), field.check = DefaultCheck::Bits8; return;
        default: return;
        }
    } catch (const FrameworkError&) {
        field.check = DefaultCheck::General;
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
    case ValueType::Float:
        return IsSameNumber(ReadUnaligned<float>(value),
                            ReadUnaligned<float>(record.GetTypedValue(entry.prototype, type)));
    case ValueType::Double:
        return IsSameNumber(ReadUnaligned<double>(value),
                            ReadUnaligned<double>(record.GetTypedValue(entry.prototype, type)));
    case ValueType::String:
        return *static_cast<const std::string*>(value) ==
               *static_cast<const std::string*>(record.GetTypedValue(entry.prototype, type));
    case ValueType::Color:
        return *static_cast<const Graphics::QivColor*>(value) ==
               *static_cast<const Graphics::QivColor*>(record.GetTypedValue(entry.prototype, type));
    case ValueType::ObjectPointer:
        return ReadUnaligned<const void*>(value) ==
               ReadUnaligned<const void*>(record.GetTypedValue(entry.prototype, type));
    default:
        return Selka2Converter::IsDefaultValue(object, *entry.classRecord, record);
    }
}

void Selka2XmlSerializer::WriteField(Context& context, Selka2Object* object, const FieldEntry& field,
                                     const void* value) const
{
    TextCursor& out = context.out;
    std::string& scratch = context.text;
    const Reflection::Field& record = *field.field;
    // Plain values are written straight into the file's text, as the
    // converter would give them.
    auto putText = [&](std::string_view text) {
        out.Put(field.prefix);
        if (!out.PutEscaped(text))
            context.Unwritable(object, record.GetKey());
        out.Put('"');
    };
    // Number, colour and identity texts hold nothing to escape.
    auto putPlain = [&](std::string_view text) {
        out.Put(field.prefix);
        out.Put(text);
        out.Put('"');
    };
    auto putFloating = [&](auto& texts, auto number, auto makeText) {
        using Texts = std::remove_reference_t<decltype(texts)>;
        const auto bits = std::bit_cast<typename Texts::Key>(number);
        std::size_t size = 0;
        if (const char* kept = texts.Find(bits, size)) {
            out.template PutSlot<Texts::kWidth>(field.prefix, kept, size);
            return;
        }
        makeText(number);
        texts.Keep(bits, scratch);
        putPlain(scratch);
    };
    auto putNumber = [&](auto number) {
        out.Put(field.prefix);
        out.PutNumber(number);
        out.Put('"');
    };
    switch (field.type) {
    case ValueType::Bool:
        putPlain(*static_cast<const bool*>(value) ? "True" : "False");
        return;
    case ValueType::Short: putNumber(ReadUnaligned<short>(value)); return;
    case ValueType::Int: putNumber(ReadUnaligned<int>(value)); return;
    case ValueType::Long: putNumber(ReadUnaligned<long>(value)); return;
    case ValueType::UChar: putNumber(static_cast<unsigned>(ReadUnaligned<unsigned char>(value))); return;
    case ValueType::UShort: putNumber(ReadUnaligned<unsigned short>(value)); return;
    case ValueType::UInt: putNumber(ReadUnaligned<unsigned int>(value)); return;
    case ValueType::ULong: putNumber(ReadUnaligned<unsigned long>(value)); return;
    case ValueType::Int64: putNumber(ReadUnaligned<long long>(value)); return;
    case ValueType::UInt64: putNumber(ReadUnaligned<unsigned long long>(value)); return;
    case ValueType::Float:
        putFloating(context.numbers.floats, ReadUnaligned<float>(value),
                    [&](float number) { FloatToText(number, 7, scratch); });
        return;
    case ValueType::Double:
        putFloating(context.numbers.doubles, ReadUnaligned<double>(value),
                    [&](double number) { DoubleToText(number, 15, scratch); });
        return;
    case ValueType::Enum: {
        // A value without a name is written as its number.
        const int number = ReadUnaligned<int>(value);
        const auto slot = static_cast<unsigned long long>(static_cast<long long>(number) - field.enumFirst);
        if (slot < field.enumAttributes.size() && !field.enumAttributes[slot].empty()) {
            out.Put(field.enumAttributes[slot]);
            return;
        }
        if (field.enumRecord) {
            const EnumEntries& entries = field.enumRecord->GetEntries();
            auto named = entries.find(number);
            if (named != entries.end()) {
                putText(named->second.name);
                return;
            }
        }
        putNumber(number);
        return;
    }
    case ValueType::String: {
        const std::string& text = *static_cast<const std::string*>(value);
        // An empty text is not written when its prototype would not bring
        // it back as something else.
        if (text.empty() && !record.IsOmitIfDefault() && !field.nonEmptyDefault)
            return;
        putText(text);
        return;
    }
    case ValueType::Uuid:
        // Left as it is when the identity has no text: empty then.
        scratch.clear();
        qiv_uuid::ToString(*static_cast<const qiv_uuid*>(value), scratch);
        putPlain(scratch);
        return;
    case ValueType::ObjectPointer: {
        // No reference, or one the file cannot name: an empty text, not
        // written.
        const void* pointee = ReadUnaligned<const void*>(value);
        if (!pointee || !field.referenceRegistered)
            return;
        Selka2Object* target = field.pointeeIsObject ? static_cast<Selka2Object*>(const_cast<void*>(pointee))
                               : field.casts       ? field.casts->toObject(pointee)
                                                   : nullptr;
        scratch.clear();
        Selka2Converter::AppendReferencePathText(target, scratch);
        if (!scratch.empty())
            putText(scratch);
        return;
    }
    case ValueType::Time:
        qiv_time::ToString(*static_cast<const qiv_time*>(value), scratch);
        putText(scratch);
        return;
    case ValueType::Color:
        putPlain(context.numbers.Color(*static_cast<const Graphics::QivColor*>(value), scratch));
        return;
    default:
        break;
    }
    const std::string text = Selka2Converter::ToString(object, record);
    // An empty reference is not written.
    if (text.empty() && record.GetTypeInfo().IsPointer())
        return;
    putText(text);
}

} // namespace Qivx::Selka
