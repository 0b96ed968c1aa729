#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/xml/Selka2XmlProgress.h"

namespace Qivx {
class ClassTypeInfo;
namespace Reflection {
class Field;
}
} // namespace Qivx

namespace Qivx::Platform {
class ReplacingFile;
}

namespace Qivx::Selka {

class Selka2Manager;
class Selka2Object;

// A field that could not be written and is missing from the file.
struct Selka2XmlFieldError {
    std::string objectPath;
    std::string key;
    std::string message;
};

// Writes one object with its subtree as an XML object-tree file: a
// "SelkaTrees" root with the format header, one "SelkaTree", and a "Selka"
// element per object with its name, saved fields and extra attributes in
// ascending key order, and its type name.
class Selka2XmlSerializer {
public:
    explicit Selka2XmlSerializer(Selka2Manager* manager);
    virtual ~Selka2XmlSerializer();
    Selka2XmlSerializer(const Selka2XmlSerializer&) = delete;
    Selka2XmlSerializer& operator=(const Selka2XmlSerializer&) = delete;

    // Forgets the manager and deletes the writer.
    virtual void Release();

    // The progress handler is called on the caller's thread, once for each
    // object below the top, in order.
    void SetProgressHandler(Selka2ProgressHandler handler);
    // Threads that write a large tree, the caller's included; 0, the default,
    // means one per processor the process may run on. The file is the same
    // for every count.
    void SetThreads(unsigned threads);

    // A file at the path that already holds exactly the text is left as it
    // is, time stamps included: an unchanged output is not rewritten.
    void KeepIdenticalFile() { keepIdentical_ = true; }
    // Called with the file before it is opened, for what the caller asks of
    // it beyond that (where it is put, the files it is put in place with).
    void SetFileSetup(std::function<void(Platform::ReplacingFile&)> setup) { fileSetup_ = std::move(setup); }
    // Levels past what the readers accept that the file may still go: for
    // a description that holds a copy of a saved tree under objects of its
    // own, so that whatever the save wrote can be described. 0, the
    // default, refuses every object the readers could not read again.
    void SetDepthAllowance(int levels) { depthAllowance_ = levels > 0 ? levels : 0; }

    // True when the file was written and every byte reached the disk; false
    // when the object is null, the write was cancelled or the file could not
    // be saved (no file is written then, an existing one stays as it was).
    // The folder must exist.
    bool Serialize(const std::string& path, Selka2Object* top);
    // Why the last Serialize failed, in the system's words where the system
    // refused ("No space left on device"); empty after a success.
    const std::string& GetError() const { return error_; }

    // Fields that the last Serialize could not write (each also reported on
    // the standard error stream): the file was written without them.
    const std::vector<Selka2XmlFieldError>& GetFieldErrors() const { return fieldErrors_; }

private:
    struct FieldEntry;
    struct ClassEntry;
    struct HotField;
    struct TypeEntry;
    struct Item;
    struct Chunk;
    struct Pieces;
    struct Gathering;
    struct TextBuffer;
    class TextCursor;
    class Context;
    class NumberTexts;
    struct Kit;

    void Gather(Gathering& gathering);
    void WriteChunk(Context& context, Chunk& chunk, Gathering* walk) const;
    void WriteItem(Context& context, const Chunk& chunk, std::size_t index) const;
    void WriteFields(Context& context, Selka2Object* object, const TypeEntry& typeEntry) const;
    // Writes a field's value that is not left out.
    void WriteField(Context& context, Selka2Object* object, const FieldEntry& field, const void* value) const;
    // Whether a field that is left out at its default holds it.
    bool IsLeftOut(const Selka2Object* object, const void* value, const ClassEntry& entry,
                   const FieldEntry& field) const;
    // Marks in the context the fields of the object that are to be written.
    void FindFieldsToWrite(Context& context, Selka2Object* object, const TypeEntry& typeEntry) const;
    // For a field whose default was not copied.
    bool IsDefault(const Selka2Object* object, const void* value, const ClassEntry& entry,
                   const FieldEntry& field) const;
    const TypeEntry& GetTypeEntry(const Selka2Object* object);
    static void CopyDefault(const Selka2Object& prototype, FieldEntry& field);
    static void MakeEnumAttributes(FieldEntry& field);
    static void MakeWords(TypeEntry& typeEntry, std::vector<HotField>& plain);
    const ClassEntry& GetClassEntry(const ClassTypeInfo& classRecord);
    // Reports what a chunk could not write, in the order of the file.
    void ReportFieldErrors(Chunk& chunk);

    Selka2Manager* manager_;
    // What writing needs beyond the tree (class tables, threads, memory),
    // kept from one file to the next: the process's own while this writer
    // has it, else `ownKit_`.
    Kit* kit_ = nullptr;
    std::unique_ptr<Kit> ownKit_;
    Selka2ProgressHandler progress_;
    unsigned threads_ = 0;
    int depthAllowance_ = 0;
    int done_ = 0;
    int total_ = 0;
    bool cancel_ = false;
    bool keepIdentical_ = false;
    std::function<void(Platform::ReplacingFile&)> fileSetup_;
    std::vector<Selka2XmlFieldError> fieldErrors_;
    std::string error_;
};

} // namespace Qivx::Selka
