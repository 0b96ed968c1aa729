#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/objects/Selka2FieldRenames.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/reflection/ObjectFactory.h"

namespace Qivx::Reflection {
class Field;
}

namespace Qivx::Selka {

class Selka2Manager;
class Selka2Object;

// The kind of a reader message; every message of the CSV reader is an error.
enum class Selka2ErrorType : int {
    Error = 1,
};

// One data line of an import file: one object.
struct Selka2CsvRow {
    Selka2CsvRow() = default;
    // The depth is taken from the path.
    Selka2CsvRow(std::string path, std::string type, int index, const std::map<std::string, std::string>& values);

    // The cell of the column, null when the row has none.
    const std::string* Find(std::string_view column) const;
    std::string* Find(std::string_view column);

    // The path of the object's parent, as GetPath forms paths.
    std::string path;
    // The full type name of the object's class.
    std::string type;
    // "/" characters in the path, a leading one not counted.
    int depth = 0;
    // Position among the rows, from 0.
    int index = 0;
    // Every other column with a cell, name and text, sorted by name and each
    // name once; the name column is "SelkaName".
    std::vector<std::pair<std::string, std::string>> values;
};

using Selka2CsvErrorHandler = std::function<void(const Selka2ErrorType& kind, const std::string& message, bool& stop)>;

// Builds a tree of objects from the rows of an import file: each row is
// made by the factory, named, filled through the value converter and linked
// under the object that an earlier row made at its parent path. References
// between the imported objects are resolved; the others stay placeholders
// named by their path, for the project's relinking. Undo recording is
// suspended while it runs.
class Selka2CsvDeSerializer {
public:
    explicit Selka2CsvDeSerializer(Selka2Manager* manager);
    virtual ~Selka2CsvDeSerializer();
    Selka2CsvDeSerializer(const Selka2CsvDeSerializer&) = delete;
    Selka2CsvDeSerializer& operator=(const Selka2CsvDeSerializer&) = delete;

    // Forgets the manager and deletes the reader.
    virtual void Release();

    void SetErrorHandler(Selka2CsvErrorHandler handler);
    // Former column keys per class and the field keys that replaced them.
    void SetKeyAliases(Selka2FieldRenames aliases);
    // Added to a row's index to give the line number in messages.
    void SetLineOffset(int offset) { lineOffset_ = offset; }
    std::vector<Selka2CsvRow>& GetRows() { return rows_; }
    std::vector<std::string>& GetColumnNames() { return columnNames_; }
    int GetRowsRead() const { return rowsRead_; }
    // References of the last DeSerialize bound to objects that it made.
    int GetReferencesResolved() const { return referencesResolved_; }
    // The object each row of the last DeSerialize made, by the row's index;
    // empty after a failure.
    const std::vector<Selka2Object*>& GetRowObjects() const { return rowObjects_; }
    // What the error handler last answered.
    bool IsStopRequested() const { return stop_; }

    // The temporary root, named "Root", holding the new objects, which the
    // caller owns; null after a failure, which has been reported. The target
    // path is the path of the object that will receive the result: rows
    // whose parent path it is go directly under the root.
    Selka2Object* DeSerialize(const std::string& targetPath);

private:
    // The objects made so far by the path they were registered under, a
    // later one of a path replacing the earlier. The texts lie in one
    // buffer and the slots in one array, so that a look-up of a long path
    // touches little memory.
    class PathTable {
    public:
        void Clear();
        // Room for `count` entries whose texts take `textBytes` in all.
        void Reserve(std::size_t count, std::size_t textBytes = 0);
        // Registers `object` under the text `Build` appends to the key buffer;
        // false when the text was registered already.
        template <class Build>
        bool Assign(Build build, Selka2Object* object);
        Selka2Object* Find(std::string_view path) const;

    private:
        struct Slot {
            std::uint64_t hash = 0;
            std::size_t offset = 0;
            std::size_t length = 0;
            Selka2Object* object = nullptr;
        };
        std::string_view KeyOf(const Slot& slot) const { return std::string_view(keys_).substr(slot.offset, slot.length); }
        void Grow();

        std::vector<Slot> slots_;
        std::string keys_;
        std::size_t count_ = 0;
    };

    // The tree of the rows read in the file's order, or by depth; null after
    // a failure, which a read by depth reports, or when the file's order
    // would not build what the read by depth builds.
    Selka2Object* Read(const std::string& targetPath, bool inFileOrder);
    bool ReadCsvNode(Selka2CsvRow& row, Selka2Object* root);
    bool SetFields(Selka2Object* object, const Selka2CsvRow& row);
    void ResolveReferences();
    // The creator of the type a row names, looked up once per type.
    ObjectCreator CreatorOf(const std::string& type);
    // How a reference field's placeholders are made, found once per field.
    const Selka2ReferenceClass& ReferenceClassOf(const Reflection::Field& field);
    const Reflection::Field& FindFieldWithAlias(const ClassTypeInfo& classRecord, const TypeInfo& objectType,
                                                const std::string& column, bool& found) const;
    void Report(const std::string& message);

    int lineOffset_ = 0;
    std::vector<Selka2CsvRow> rows_;
    std::vector<std::string> columnNames_;
    PathTable pathTable_;
    // The last children appended to the parents the latest rows filled,
    // which a next row of such a parent follows without a walk along the
    // siblings (a cue sheet's cues come between its cues' own rows). The
    // root's entry is kept throughout; of the others, the one asked for
    // longest ago gives way.
    struct LastChild {
        Selka2Object* parent = nullptr;
        Selka2Object* child = nullptr;
        std::size_t used = 0; // the row that last asked for it
    };
    static constexpr std::size_t kLastChildren = 8;
    LastChild lastChildren_[kLastChildren];
    std::size_t lastChildUses_ = 0;
    // A read in the file's order: it reports nothing, and gives up on a row
    // whose place could differ from the read by depth.
    bool inFileOrder_ = false;
    // The depth of the last row put under the root, in a read in the file's
    // order, and the parent paths that no row had registered yet.
    int rootChildDepth_ = 0;
    std::vector<std::string_view> missedPaths_;
    Selka2Manager* manager_;
    // Reference fields set from a cell, with their objects, in row order.
    std::vector<std::pair<const Reflection::Field*, Selka2Object*>> references_;
    std::vector<Selka2Object*> rowObjects_;
    std::vector<std::pair<std::string, ObjectCreator>> creators_;
    std::vector<std::pair<const Reflection::Field*, Selka2ReferenceClass>> referenceClasses_;
    Selka2FieldRenames aliases_;
    Selka2CsvErrorHandler errorHandler_;
    int rowsRead_ = 0;
    int referencesResolved_ = 0;
    bool stop_ = false;
    Selka2Placeholders placeholders_;
};

} // namespace Qivx::Selka
