#pragma once

#include <array>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "platform/file/FileStamp.h"

namespace Qivx::Reflection {
class Field;
}
namespace Qivx {
class ClassTypeInfo;
}

// What the build's records (of the last whole build, of each cue sheet's
// last build) share: their line escapes, the stamps and program they name
// and the fields they set again.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::BuildRecordText {

// A value on one line of a record: backslash, tab and line breaks escaped.
std::string Escaped(const std::string& value);
// False when the text holds an escape that Escaped never writes.
bool Unescaped(std::string_view text, std::string& value);
// Device, inode, size, modification and change times, tab-separated.
std::string StampText(const Platform::FileStamp& stamp);
// The same characters, made in `room`: a build checks and writes the stamps
// of every file of each step.
using StampRoom = std::array<char, 5 * 21>;
std::string_view StampChars(const Platform::FileStamp& stamp, StampRoom& room);
// The record file's bytes; empty when it cannot be read or is too large to be one.
std::string ReadRecordFile(const std::string& path);
// The path with "." and ".." resolved, in "/" form; empty stays empty.
std::string NormalPath(const std::string& path);
// The path with every link and ".." resolved as far as it exists, so that
// one folder spelt two ways ("a/../a/out", a link to it) is one path.
std::string RealPath(const std::string& path);
// RealPath of files that lie in few folders, each folder resolved once: for
// a check of every output of a run. A file name that is a link is kept as
// a name, as a build replaces such a link and never writes through it.
class FolderRealPaths {
public:
    std::string Of(const std::string& path);

private:
    std::unordered_map<std::string, std::string> folders_;
};
// This program's path, size and modification time, tab-separated; false
// when it cannot be told.
bool ProgramText(std::string& text);
// Each file once, sorted, with its digest by the memo in `memoFile`, which
// reads a file only when its stamp changed: "-" for a file that is not
// there, empty for one that could not be read. The MD5 of `files`, which the
// encoder reads too; the quick digest of the `quick` files that are not
// among them.
std::vector<std::pair<std::string, std::string>> FileDigests(const std::string& memoFile,
                                                             std::vector<std::string> files,
                                                             std::vector<std::string> quick = {});
// Of a material whose file's bytes a build reads (a waveform's source, a
// MIDI file), that file's path as the tree holds it (empty while it has
// none); null for any other object.
const std::string* MaterialFileOf(const Selka::Selka2Object* object);
// The objects below `root` (not itself) that are a T and that `keep` takes
// by their class alone, in the tree's order, each before those below it:
// each class met is tested once, not each object.
template <class T, class Keep>
std::vector<T*> ObjectsOfClass(Selka::Selka2Object* root, const Keep& keep)
{
    std::vector<T*> found;
    std::unordered_map<const std::type_info*, bool> taken;
    // Siblings are mostly of one class: the class met last is answered
    // without a look-up.
    const std::type_info* lastType = nullptr;
    bool lastTaken = false;
    std::vector<Selka::Selka2Object*> cursor{root != nullptr ? root->GetFirstChild() : nullptr};
    while (!cursor.empty()) {
        Selka::Selka2Object* object = cursor.back();
        if (object == nullptr) {
            cursor.pop_back();
            continue;
        }
        cursor.back() = object->GetNextSibling();
        // The objects lie far apart: the next ones are fetched while this
        // one is read.
        __builtin_prefetch(cursor.back());
        __builtin_prefetch(object->GetFirstChild());
        const std::type_info* type = &typeid(*object);
        if (type != lastType) {
            const auto [at, added] = taken.try_emplace(type, false);
            if (added)
                at->second = dynamic_cast<T*>(object) != nullptr && keep(object);
            lastType = type;
            lastTaken = at->second;
        }
        if (lastTaken)
            found.push_back(dynamic_cast<T*>(object));
        cursor.push_back(object->GetFirstChild());
    }
    return found;
}
template <class T> std::vector<T*> ObjectsOfClass(Selka::Selka2Object* root)
{
    return ObjectsOfClass<T>(root, [](Selka::Selka2Object*) { return true; });
}

// The field's value as Selka2Converter::Convert reads it back, a floating
// number (alone, in a list or in named values) in a text that reads back as
// the same bits: a record sets again exactly what was set.
// A time by its seconds: its local text is one for two times in the hour
// the clocks go back.
std::string ValueText(const Selka::Selka2Object* object, const Reflection::Field& field);
// Sets the field to the value ValueText gave; false when the text is no such value.
bool SetValueText(Selka::Selka2Object* object, const Reflection::Field& field, const std::string& text);

// The value fields that a record can set again: references are left out,
// they are no field a build sets, and so is the identity a load draws.
std::vector<const Reflection::Field*> SettableValueFields(const ClassTypeInfo& record);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::BuildRecordText
