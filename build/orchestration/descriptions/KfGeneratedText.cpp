#include "build/orchestration/descriptions/KfGeneratedText.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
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

bool IdentifierScope::Take(const std::string& identifier, const std::string& owner)
{
    const auto [taken, added] = mOwners.emplace(identifier, owner);
    if (added)
        return true;
    if (mCollision.empty())
        mCollision = "The names of " + KfCore::Quoted(taken->second) + " and " + KfCore::Quoted(owner) +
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

// The files held back by the open HeldDescriptions, by path.
std::mutex gHeldLock;
std::map<std::string, std::vector<unsigned char>>* gHeld = nullptr;

thread_local bool tHolding = false;

// Holds the bytes the temporary file took instead of putting it in place:
// false when there is nothing to hold them for.
bool HoldInstead(const std::string& path, const std::string& temporary, std::string& reason)
{
    std::lock_guard<std::mutex> guard(gHeldLock);
    if (gHeld == nullptr)
        return false;
    std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(temporary);
    FileUtility::DeleteFile(temporary, false);
    // An unchanged file need not wait for anything.
    if (FileUtility::Exists(path) && !FileUtility::IsDirectory(path) && FileUtility::ReadAllBytes(path) == bytes)
        gHeld->erase(path);
    else
        (*gHeld)[path] = std::move(bytes);
    reason.clear();
    return true;
}

} // namespace

HeldDescriptions::HeldDescriptions()
{
    std::lock_guard<std::mutex> guard(gHeldLock);
    if (gHeld == nullptr)
        gHeld = new std::map<std::string, std::vector<unsigned char>>();
}

HeldDescriptions::~HeldDescriptions()
{
    std::lock_guard<std::mutex> guard(gHeldLock);
    delete gHeld;
    gHeld = nullptr;
}

bool HeldDescriptions::Commit(std::string& reason)
{
    std::map<std::string, std::vector<unsigned char>> held;
    {
        std::lock_guard<std::mutex> guard(gHeldLock);
        if (gHeld != nullptr)
            held.swap(*gHeld);
    }
    bool ok = true;
    for (const auto& [path, bytes] : held) {
        std::string failure;
        if (!ReplaceWithBytes(path, bytes, failure)) {
            reason += failure;
            ok = false;
        }
    }
    return ok;
}

HoldDescriptionWrites::HoldDescriptionWrites(bool hold) : before_(tHolding) { tHolding = hold; }

HoldDescriptionWrites::~HoldDescriptionWrites() { tHolding = before_; }

bool ReplaceThroughTemporary(const std::string& path,
                             const std::function<bool(const std::string&, std::string&)>& writeTemporary,
                             std::string& reason)
{
    const std::string temporary = path + "_tmp";
    // Only a temporary file of ours is removed again: a folder standing at
    // its path is the user's.
    const auto removeTemporary = [&temporary] {
        if (!FileUtility::IsDirectory(temporary))
            FileUtility::DeleteFile(temporary, true);
    };
    // A temporary file that did not take every byte must never replace
    // the file at the path.
    std::string why;
    if (!writeTemporary(temporary, why)) {
        removeTemporary();
        // The file the user asked for, not the temporary one on the way.
        reason = "Can't Write File " + KfCore::Quoted(path) + ": " + (why.empty() ? std::string("write error") : why) +
                 ".\n";
        return false;
    }
    if (tHolding && HoldInstead(path, temporary, reason))
        return true;
    bool replaced = false;
    if (FileUtility::CompareMd5HashAndReplaceFile(temporary, path, path + "_bak", reason, false, replaced, false,
                                                  true))
        return true;
    removeTemporary();
    return false;
}

bool ReplaceWithBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string& reason)
{
    return ReplaceThroughTemporary(
        path,
        [&](const std::string& temporary, std::string& why) { return FileUtility::WriteAllBytes(temporary, bytes, &why); },
        reason);
}

std::string SaveFailureText(const char* tag, const std::string& reason)
{
    return std::string("[").append(tag).append("] Failed to SaveFile ").append(KfCore::Quoted(reason));
}

bool WriteGeneratedText(const std::string& path, const std::string& text, const KfCore::KfOoProjectV2& project,
                        const char* tag, std::string& errorMessage)
{
    const bool shiftJis = project.GetCharacterCodeType() == KfCore::KfOoProjectV2::CharacterCodeTypes::ShiftJis;
    const std::string codec = shiftJis ? "Shift_JIS" : "UTF-8";
    const bool byteOrderMark = !shiftJis && project.GetUseBom();
    std::string reason;
    if (ReplaceThroughTemporary(
            path,
            [&](const std::string& temporary, std::string& why) {
                return FileUtility::WriteTextFile(text, temporary, codec, byteOrderMark, &why);
            },
            reason))
        return true;
    errorMessage = SaveFailureText(tag, reason);
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions
