#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/objects/Selka2FieldRenames.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/reflection/TypeInfo.h"
#include "framework/utilities/TextKeyTable.h"
#include "framework/xml/Selka2XmlProgress.h"

namespace Qivx {
class ClassTypeInfo;
}

namespace Qivx::Selka {

class Selka2Manager;
class Selka2Object;
class XmlNode;

// Reads an XML object-tree file back into objects: each element becomes an
// object made by the factory from its "SelkaType", each other attribute goes
// into the field of that key (or of its current key, for a renamed one) or
// is kept as an extra attribute, and child elements become children in
// document order. References come back as placeholder objects named by the
// written path; the caller relinks them and owns every one it leaves.
class Selka2XmlDeSerializer {
public:
    explicit Selka2XmlDeSerializer(Selka2Manager* manager);
    virtual ~Selka2XmlDeSerializer();
    Selka2XmlDeSerializer(const Selka2XmlDeSerializer&) = delete;
    Selka2XmlDeSerializer& operator=(const Selka2XmlDeSerializer&) = delete;

    void SetFieldRenames(Selka2FieldRenames renames);
    void SetProgressHandler(Selka2ProgressHandler handler);
    // Types that no longer exist: their elements are left out without a report.
    void SetIgnoredTypeNames(std::vector<std::string> names);

    // A new object named "Root" holding the objects of the root element's
    // children, which the caller owns; null when the file cannot be parsed,
    // has no content element, or the read was cancelled. Undo recording on
    // the manager is suspended while the tree is built.
    Selka2Object* Deserialize(const std::string& path);
    // Why the last Deserialize gave null ("line 3: ..."); empty after a
    // success.
    const std::string& GetError() const { return error_; }
    // What the reads found and worked around (a number out of its field's
    // range, a text its field does not take), one text each, for the caller
    // to report; emptied when taken. Each is a value of the file that the
    // tree does not hold.
    std::vector<std::string> TakeWarnings() { return std::exchange(warnings_, {}); }
    // The keys of the reference fields to which the last Deserialize gave a
    // stored path (see Selka2Placeholders::GetKeys).
    std::vector<std::string> GetPlaceholderKeys() const { return placeholders_.GetKeys(); }
    // Reads the element, its following siblings and all their descendants
    // under `parent`; false when the read was cancelled.
    bool ReadXmlNode(Selka2Object* parent, XmlNode* first);

    // What a reader finds once per class and type name it meets (the
    // class's fields by key, the type's creator). Readers that run one after
    // another, as the reads of one project's files do, can share it so that
    // each class is looked at once; readers on several threads at once may
    // not.
    class ClassKeys;
    const std::shared_ptr<ClassKeys>& GetClassKeys() const { return classKeys_; }
    void SetClassKeys(std::shared_ptr<ClassKeys> keys);

    // An object a read made. The list of them is in the order the read made
    // them: the objects of one parent one after another in file order, each
    // after its parent.
    struct MadeObject {
        Selka2Object* object;
        const std::type_info* type;
        // Its parent's place in the list; kNoParent for the read's top objects.
        std::uint32_t parent;
    };
    static constexpr std::uint32_t kNoParent = UINT32_MAX;
    // Whether the next reads list the objects they make, for a caller that
    // would otherwise walk the tree it gets to see what is in it.
    void SetListMadeObjects(bool list) { listMade_ = list; }
    // Placeholders are taken from the pool (null: each made anew).
    void SetPlaceholderPool(Selka2PlaceholderPool* pool) { placeholders_.SetPool(pool); }
    // The objects the last Deserialize made, and empties the list. Empty
    // unless listed, and when an object came with children of its own (made
    // by the object, not read): the tree then holds more than the list.
    std::vector<MadeObject> TakeMadeObjects() { return std::exchange(made_, {}); }

private:
    // An element's attributes sorted by name, each name once.
    using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;
    // The fields of one class by key, made when the reader first meets it.
    struct FieldKey {
        const Reflection::Field* field = nullptr;
        ValueType type = ValueType::Other;
        Selka2ReferenceClass reference;
    };
    struct KeyTable {
        const ClassTypeInfo* classRecord = nullptr;
        TextKeyTable<FieldKey> fields;
    };
    // A type name met in the file: its creator and, once an object of it was
    // made, its class's keys.
    struct TypeName {
        ObjectCreator creator = nullptr;
        const KeyTable* keys = nullptr;
    };

    template <class Walk>
    Selka2Object* ReadTree(Walk& walk, typename Walk::Node first);
    template <class Walk>
    bool ReadLevel(Walk& walk, Selka2Object* parent, typename Walk::Node first, std::uint32_t parentPlace);
    // The object of the element, and the keys of its class (null when the
    // class has no record).
    Selka2Object* MakeObject(std::string_view elementName, const Attributes& attributes, const KeyTable*& keys);
    // `parent`, to which the object is appended afterwards, gives its path.
    void ApplyAttributes(Selka2Object* parent, Selka2Object* object, const Attributes& attributes,
                         const KeyTable* keys);
    const KeyTable* GetKeyTable(const Selka2Object* object);
    bool IsIgnoredType(std::string_view typeName) const;

    Selka2Manager* manager_;
    std::vector<std::string> ignoredTypeNames_;
    Selka2FieldRenames renames_;
    Selka2ProgressHandler progress_;
    int done_ = 0;
    int total_ = 0;
    bool cancel_ = false;
    std::string error_;
    std::vector<std::string> warnings_;
    Selka2Placeholders placeholders_;
    std::shared_ptr<ClassKeys> classKeys_;
    bool listMade_ = false;
    // True while a read lists what it makes and the list is whole.
    bool listing_ = false;
    std::vector<MadeObject> made_;
    Attributes attributes_;
    std::string keyText_;
    std::string valueText_;
};

} // namespace Qivx::Selka
