#include "build/orchestration/descriptions/KfGeneratedText.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include <QByteArray>
#include <QString>

#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "framework/objects/Selka2Object.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "platform/file/ReadingFile.h"
#include "platform/file/ReplacingFile.h"
#include "model/KfOoProject.h"
#include "project/KfProjectTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions {

using SprockQt::FileUtility;
using SprockQt::StringUtility;

namespace {

constexpr std::size_t kNameFieldWidth = 20;
constexpr std::size_t kNumberFieldWidth = 2;

// Code points, not bytes: a name with non-ASCII letters fills its field as
// one with ASCII letters does.
std::size_t CharacterCount(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string LeftAligned(const std::string& text, std::size_t width)
{
    const std::size_t count = CharacterCount(text);
    return count >= width ? text : text + std::string(width - count, ' ');
}

std::string RightAligned(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string ListLineStart(const std::string& prefix, const std::string& kind, const std::string& nameField)
{
    return "#define QIV_" + prefix + kind + LeftAligned(nameField, kNameFieldWidth);
}

std::string CommentPart(const std::string& comment) { return " /* " + CCommentText(comment) + " */\n"; }

} // namespace

std::string MacroName(const std::string& name) { return StringUtility::MakeIdentifier(name, false, true); }

std::string CSharpName(const std::string& name)
{
    static const std::set<std::string> kKeywords{
        "abstract", "as",       "base",      "bool",      "break",     "byte",     "case",     "catch",
        "char",     "checked",  "class",     "const",     "continue",  "decimal",  "default",  "delegate",
        "do",       "double",   "else",      "enum",      "event",     "explicit", "extern",   "false",
        "finally",  "fixed",    "float",     "for",       "foreach",   "goto",     "if",       "implicit",
        "in",       "int",      "interface", "internal",  "is",        "lock",     "long",     "namespace",
        "new",      "null",     "object",    "operator",  "out",       "override", "params",   "private",
        "protected", "public",  "readonly",  "ref",       "return",    "sbyte",    "sealed",   "short",
        "sizeof",   "stackalloc", "static",  "string",    "struct",    "switch",   "this",     "throw",
        "true",     "try",      "typeof",    "uint",      "ulong",     "unchecked", "unsafe",  "ushort",
        "using",    "virtual",  "void",      "volatile",  "while"};
    const std::string identifier = StringUtility::MakeIdentifier(name, true, false);
    return kKeywords.count(identifier) != 0 ? "@" + identifier : identifier;
}

std::string IdentifierScope::Owner::Name() const { return object != nullptr ? object->GetPath() : text; }

bool IdentifierScope::Take(const std::string& identifier, const std::string& owner)
{
    return TakeFor(identifier, {nullptr, owner});
}

bool IdentifierScope::Take(const std::string& identifier, Selka::Selka2Object* owner)
{
    return TakeFor(identifier, {owner, {}});
}

bool IdentifierScope::TakeFor(const std::string& identifier, Owner owner)
{
    const auto [taken, added] = mOwners.emplace(identifier, owner);
    if (added)
        return true;
    if (mCollision.empty())
        mCollision = "The names of " + KfCore::Quoted(taken->second.Name()) + " and " + KfCore::Quoted(owner.Name()) +
                     " give the same identifier " + KfCore::Quoted(identifier) + ".";
    return false;
}

std::string CCommentText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        const char previous = escaped.empty() ? '\0' : escaped.back();
        if ((previous == '*' && c == '/') || (previous == '/' && c == '*'))
            escaped += ' ';
        escaped += c;
    }
    return escaped;
}

std::string CStringText(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string CSharpCommentText(const std::string& text)
{
    std::string flat = StringUtility::ReplaceAll(text, "\r\n", " ");
    std::replace(flat.begin(), flat.end(), '\r', ' ');
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    return flat;
}

std::string CSharpEnumBase(const std::vector<std::uint32_t>& values)
{
    const bool fitsInt = std::all_of(values.begin(), values.end(), [](std::uint32_t value) {
        return value <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    });
    return fitsInt ? std::string() : std::string(" : uint");
}

std::string ListLineWithNumber(const std::string& prefix, const std::string& kind, const std::string& nameField,
                               std::uint32_t number, const std::string& comment)
{
    return ListLineStart(prefix, kind, nameField) + " (" + RightAligned(std::to_string(number), kNumberFieldWidth) +
           ")" + CommentPart(comment);
}

std::string ListLineWithName(const std::string& prefix, const std::string& kind, const std::string& nameField,
                             const std::string& name, const std::string& comment)
{
    return ListLineStart(prefix, kind, nameField) + " \"" + CStringText(name) + "\"" + CommentPart(comment);
}

namespace {

// What the open HeldDescriptions holds back: by path, the bytes, all of them
// in one file of the build that has no name, written at their paths at the
// commit. On the disk, not in memory: a large sheet's descriptions would
// double what the build holds.
std::mutex gHeldLock;
HeldBytes* gHeld = nullptr;

thread_local bool tHolding = false;

// Holds the bytes back: false when there is nothing to hold them for. An
// unchanged file need not wait for anything; the bytes of a changed one join
// the held ones, `reason` saying why when that failed.
bool HoldInstead(const std::string& path, const std::vector<unsigned char>& bytes, bool& held, std::string& reason);

// The reason of a failed write, naming the file the user asked for.
std::string FailureReason(const OutputFailure& failure)
{
    if (failure.refused)
        return failure.why;
    return "Can't Write File " + KfCore::Quoted(failure.path) + ": " +
           (failure.why.empty() ? std::string("write error") : failure.why) + ".\n";
}

// The bytes of a text as the file holds it.
std::vector<unsigned char> EncodedText(const std::string& text, bool shiftJis, bool byteOrderMark)
{
    if (shiftJis) {
        const std::string bytes = StringUtility::ToShiftJis(text, false);
        return std::vector<unsigned char>(bytes.begin(), bytes.end());
    }
    const QByteArray utf8 = QString::fromStdString(text).toUtf8();
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(utf8.size()) + 3);
    if (byteOrderMark)
        bytes.insert(bytes.end(), {0xEF, 0xBB, 0xBF});
    bytes.insert(bytes.end(), utf8.begin(), utf8.end());
    return bytes;
}

bool HeldNow()
{
    std::lock_guard<std::mutex> guard(gHeldLock);
    return gHeld != nullptr;
}

} // namespace

HeldDescriptions::HeldDescriptions()
{
    std::lock_guard<std::mutex> guard(gHeldLock);
    if (gHeld == nullptr)
        gHeld = new HeldBytes();
}

HeldDescriptions::~HeldDescriptions()
{
    // The file of the held bytes goes as it is closed: nothing to remove.
    std::lock_guard<std::mutex> guard(gHeldLock);
    delete gHeld;
    gHeld = nullptr;
}

bool HeldDescriptions::Commit(std::string& reason)
{
    HeldBytes held;
    {
        std::lock_guard<std::mutex> guard(gHeldLock);
        if (gHeld != nullptr)
            std::swap(held, *gHeld);
    }
    std::vector<OutputFailure> failures;
    const bool placed = held.Place(failures);
    for (const OutputFailure& failure : failures)
        reason += FailureReason(failure);
    return placed;
}

HoldDescriptionWrites::HoldDescriptionWrites(bool hold) : before_(tHolding) { tHolding = hold; }

HoldDescriptionWrites::~HoldDescriptionWrites() { tHolding = before_; }

namespace {

bool HoldInstead(const std::string& path, const std::vector<unsigned char>& bytes, bool& held, std::string& reason)
{
    held = false;
    if (!HeldNow())
        return false;
    const char* data = reinterpret_cast<const char*>(bytes.data());
    const bool same = FileHoldsBytes(path, data, bytes.size());
    std::lock_guard<std::mutex> guard(gHeldLock);
    if (gHeld == nullptr)
        return false;
    // An unchanged file need not wait for anything.
    if (same) {
        gHeld->Forget(path);
        held = true;
        return true;
    }
    OutputFailure failure;
    held = gHeld->Hold(path, data, bytes.size(), failure);
    if (!held)
        reason = FailureReason(failure);
    return true;
}

} // namespace

bool ReplaceWithBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string& reason)
{
    RemoveStraysOf(path);
    bool held = false;
    if (tHolding && HoldInstead(path, bytes, held, reason))
        return held;
    bool written = false;
    OutputFailure failure;
    if (ReplaceOutput(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), written, failure, true))
        return true;
    reason = FailureReason(failure);
    return false;
}

bool ReplaceThroughWriter(const std::string& path, const std::function<bool(const std::string&, const FileSetup&, std::string&)>& writeFile,
                          std::string& reason)
{
    std::string why;
    OutputFailure failure;
    if (!PrepareOutput(path, failure)) {
        reason = FailureReason(failure);
        return false;
    }
    if (!tHolding || !HeldNow()) {
        // Nothing reads it before the step ends: it takes its place with the
        // step's other files.
        if (writeFile(path, [](Platform::ReplacingFile& file) { file.DeferCommit(); }, why))
            return true;
        reason = FailureReason({path, why, false});
        return false;
    }
    // Held back: the writer compares what it writes with the file at the
    // path, which it leaves as it is; a file that differs waits in a group of
    // its own, with no name, until its bytes join the held ones.
    Platform::DeferredCommits written(Platform::DeferredCommits::Detached{},
                                      Platform::DeferredCommits::Placing::EachOnItsOwn);
    if (!writeFile(path, [&written](Platform::ReplacingFile& file) { file.DeferCommitTo(written); }, why)) {
        reason = FailureReason({path, why, false});
        return false;
    }
    std::lock_guard<std::mutex> guard(gHeldLock);
    if (gHeld == nullptr) {
        reason = FailureReason({path, "nothing holds the description back", false});
        return false;
    }
    if (written.Empty()) {
        gHeld->Forget(path);
        return true;
    }
    const bool held = gHeld->HoldWritten(path, failure);
    written.Drop();
    if (!held)
        reason = FailureReason(failure);
    return held;
}

std::string SaveFailureText(const char* tag, const std::string& reason)
{
    return std::string("[").append(tag).append("] Failed to SaveFile ").append(KfCore::Quoted(reason));
}

bool WriteGeneratedText(const std::string& path, const std::string& text, const KfCore::KfOoProjectV2& project,
                        const char* tag, std::string& errorMessage)
{
    const bool shiftJis = project.GetCharacterCodeType() == KfCore::KfOoProjectV2::CharacterCodeTypes::ShiftJis;
    std::string reason;
    if (ReplaceWithBytes(path, EncodedText(text, shiftJis, !shiftJis && project.GetUseBom()), reason))
        return true;
    errorMessage = SaveFailureText(tag, reason);
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions
