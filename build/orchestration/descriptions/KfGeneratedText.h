#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Qivx::Platform {
class ReplacingFile;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoProjectV2;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// What the generated C headers and C# files share: the encoding chosen by
// the project, the escapes that keep project texts from breaking the code
// around them, the layout of a header's list line and the replacement of an
// output file.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions {

// The macro form of a name: upper case, every character that cannot stand
// in an identifier turned into "_".
std::string MacroName(const std::string& name);
// The C# form of a name: such characters turned into "_", "_" before a
// leading digit, and "@" before a keyword.
std::string CSharpName(const std::string& name);

// The identifiers that one generated file defines in one scope, each with
// what it names: two objects whose names give one identifier would make a
// file that does not compile.
class IdentifierScope {
public:
    // False when something else took the identifier; the first such
    // collision is kept as a text naming both.
    bool Take(const std::string& identifier, const std::string& owner);
    // The object is named by its path, made only for a collision: a path
    // is cached on its object, and one for every cue would stay scattered
    // among what the build frees.
    bool Take(const std::string& identifier, Selka::Selka2Object* owner);
    bool HasCollision() const { return !mCollision.empty(); }
    const std::string& Collision() const { return mCollision; }

private:
    struct Owner {
        Selka::Selka2Object* object = nullptr;
        std::string text;
        std::string Name() const;
    };
    bool TakeFor(const std::string& identifier, Owner owner);

    std::map<std::string, Owner> mOwners;
    std::string mCollision;
};
// A text inside a C block comment: "*/" would end the comment and "/*"
// inside one is a warning, so a blank goes between their characters.
std::string CCommentText(const std::string& text);
// A text between the double quotes of a C string literal.
std::string CStringText(const std::string& text);
// A text on the line of a C# documentation comment: a line break would
// leave the comment, so each becomes a blank.
std::string CSharpCommentText(const std::string& text);
// The members of a C# enum are int unless a value does not fit.
std::string CSharpEnumBase(const std::vector<std::uint32_t>& values);

// A list line of the C headers: "#define QIV_" + prefix + kind + the name
// field (left-aligned in 20 characters, never cut), then the value part and
// the comment. `prefix` ends before the kind part.
std::string ListLineWithNumber(const std::string& prefix, const std::string& kind, const std::string& nameField,
                               std::uint32_t number, const std::string& comment);
std::string ListLineWithName(const std::string& prefix, const std::string& kind, const std::string& nameField,
                             const std::string& name, const std::string& comment);

// Puts the bytes at `path` by one rename over the file there, unless it
// holds them already, which is then left untouched (ReplaceOutput). On
// failure the reason is set, naming the path, and the file at `path` is as
// it was.
bool ReplaceWithBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string& reason);
// What a writer of a file through Platform::ReplacingFile is asked to do
// with the file before it opens it.
using FileSetup = std::function<void(Platform::ReplacingFile&)>;
// The same for a file that `writeFile` writes at the path it is given, its
// file set up by the setup it is given: it puts the file in place by one
// rename and leaves a file there that already holds what it would write as
// it is. It answers whether every byte reached the file and, when not, says
// why.
bool ReplaceThroughWriter(const std::string& path,
                          const std::function<bool(const std::string&, const FileSetup&, std::string&)>& writeFile,
                          std::string& reason);
// While a build runs, the description files of an output that it did not
// rewrite are held back until its end and written only when the whole build
// succeeded: a failed build leaves each description with its output as the
// last good build made them. One build at a time in the process holds.
class HeldDescriptions {
public:
    HeldDescriptions();
    // Drops whatever was not committed.
    ~HeldDescriptions();
    HeldDescriptions(const HeldDescriptions&) = delete;
    HeldDescriptions& operator=(const HeldDescriptions&) = delete;

    // Writes every file held; false when one could not be written, `reason`
    // then naming each that failed and why.
    bool Commit(std::string& reason);
};

// On this thread, while it lasts and a HeldDescriptions is open, the files
// that ReplaceWithBytes and ReplaceThroughWriter write are held rather than replaced; those
// that already hold their new bytes are left as they are.
class HoldDescriptionWrites {
public:
    explicit HoldDescriptionWrites(bool hold);
    ~HoldDescriptionWrites();
    HoldDescriptionWrites(const HoldDescriptionWrites&) = delete;
    HoldDescriptionWrites& operator=(const HoldDescriptionWrites&) = delete;

private:
    bool before_;
};

// "[<tag>] Failed to SaveFile " and the reason in double quotes.
std::string SaveFailureText(const char* tag, const std::string& reason);
// A generated text file, replaced as above, in Shift_JIS (never with a
// byte-order mark) when the project's character code is Shift-JIS, else in
// UTF-8 with a mark exactly when the project asks for one. On failure
// `errorMessage` is the save failure text of the tag.
bool WriteGeneratedText(const std::string& path, const std::string& text, const KfCore::KfOoProjectV2& project,
                        const char* tag, std::string& errorMessage);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions
