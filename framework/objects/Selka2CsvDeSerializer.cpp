#include "framework/objects/Selka2CsvDeSerializer.h"

#include <algorithm>
#include <iterator>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Text.h"
#include "framework/objects/Selka2UndoSuspension.h"
#include "framework/objects/Selka2UniquePath.h"
#include "framework/objects/Selka2ValueType.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/TextKeyTable.h"

namespace Qivx::Selka {

namespace {

constexpr const char* kNameColumn = "SelkaName";

void RemoveQuotes(std::string& text)
{
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
}

} // namespace

Selka2CsvRow::Selka2CsvRow(std::string path, std::string type, int index,
                           const std::map<std::string, std::string>& values)
    : path(std::move(path)), type(std::move(type)), index(index), values(values.begin(), values.end())
{
    depth = CountPathSeparators(this->path);
}

const std::string* Selka2CsvRow::Find(std::string_view column) const
{
    auto at = std::lower_bound(values.begin(), values.end(), column,
                               [](const auto& entry, std::string_view name) { return entry.first < name; });
    return at != values.end() && at->first == column ? &at->second : nullptr;
}

std::string* Selka2CsvRow::Find(std::string_view column)
{
    return const_cast<std::string*>(std::as_const(*this).Find(column));
}

void Selka2CsvDeSerializer::PathTable::Clear()
{
    slots_.clear();
    keys_.clear();
    count_ = 0;
}

void Selka2CsvDeSerializer::PathTable::Reserve(std::size_t count, std::size_t textBytes)
{
    keys_.reserve(textBytes);
    std::size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    if (size > slots_.size()) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(size, Slot{});
        count_ = 0;
        for (const Slot& slot : old) {
            if (!slot.object)
                continue;
            std::size_t at = slot.hash & (slots_.size() - 1);
            while (slots_[at].object)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
            ++count_;
        }
    }
}

void Selka2CsvDeSerializer::PathTable::Grow()
{
    Reserve(slots_.size());
}

template <class Build>
bool Selka2CsvDeSerializer::PathTable::Assign(Build build, Selka2Object* object)
{
    if (2 * (count_ + 1) > slots_.size())
        Grow();
    const std::size_t offset = keys_.size();
    build(keys_);
    const std::string_view key = std::string_view(keys_).substr(offset);
    const std::uint64_t hash = HashTextWords(key);
    std::size_t at = hash & (slots_.size() - 1);
    for (; slots_[at].object; at = (at + 1) & (slots_.size() - 1)) {
        Slot& slot = slots_[at];
        if (slot.hash == hash && KeyOf(slot) == key) {
            slot.object = object;
            keys_.resize(offset);
            return false;
        }
    }
    slots_[at] = Slot{hash, offset, key.size(), object};
    ++count_;
    return true;
}

Selka2Object* Selka2CsvDeSerializer::PathTable::Find(std::string_view path) const
{
    if (slots_.empty())
        return nullptr;
    const std::uint64_t hash = HashTextWords(path);
    for (std::size_t at = hash & (slots_.size() - 1); slots_[at].object; at = (at + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[at];
        if (slot.hash == hash && KeyOf(slot) == path)
            return slot.object;
    }
    return nullptr;
}

Selka2CsvDeSerializer::Selka2CsvDeSerializer(Selka2Manager* manager) : manager_(manager) {}

Selka2CsvDeSerializer::~Selka2CsvDeSerializer() = default;

void Selka2CsvDeSerializer::Release()
{
    manager_ = nullptr;
    delete this;
}

void Selka2CsvDeSerializer::SetErrorHandler(Selka2CsvErrorHandler handler)
{
    errorHandler_ = std::move(handler);
}

void Selka2CsvDeSerializer::SetKeyAliases(Selka2FieldRenames aliases)
{
    aliases_ = std::move(aliases);
}

void Selka2CsvDeSerializer::Report(const std::string& message)
{
    if (inFileOrder_)
        return;
    if (errorHandler_)
        errorHandler_(Selka2ErrorType::Error, message, stop_);
    else
        std::cerr << message << std::endl;
}

Selka2Object* Selka2CsvDeSerializer::DeSerialize(const std::string& targetPath)
{
    // Placeholders of an earlier call belong to the tree it returned.
    placeholders_.HandOver();
    Selka2UndoSuspension suspension(manager_);
    // Rows that come parents first, each path once, build in the file's
    // order what the read by depth builds, with a parent and its children
    // made one after the other; any other file is read by depth.
    if (Selka2Object* root = Read(targetPath, true))
        return root;
    return Read(targetPath, false);
}

Selka2Object* Selka2CsvDeSerializer::Read(const std::string& targetPath, bool inFileOrder)
{
    references_.clear();
    rowObjects_.assign(rows_.size(), nullptr);
    // Entries of an earlier call would name objects that are gone.
    pathTable_.Clear();
    // Each row's text is its path, "/" and its name, which is mostly
    // shorter than the path; room left over is never touched.
    std::size_t textBytes = targetPath.size();
    for (const Selka2CsvRow& row : rows_)
        textBytes += 2 * row.path.size() + 32;
    pathTable_.Reserve(rows_.size() + 1, textBytes);
    std::fill(std::begin(lastChildren_), std::end(lastChildren_), LastChild{});
    lastChildUses_ = 0;
    rowsRead_ = 0;
    referencesResolved_ = 0;
    inFileOrder_ = inFileOrder;
    rootChildDepth_ = 0;
    missedPaths_.clear();

    // Whatever this import made is discarded unless every row is read.
    Selka2ReadGuard read(placeholders_, manager_ ? manager_->CreateObject(nullptr, "Root", Selka2Object::kTypeName)
                                                 : CreateObjectByTypeName(Selka2Object::kTypeName));
    Selka2Object* root = read.GetRoot();
    auto fail = [this] {
        pathTable_.Clear();
        references_.clear();
        rowObjects_.clear();
        missedPaths_.clear();
        inFileOrder_ = false;
        return nullptr;
    };
    if (!root)
        return fail();
    root->SetName("Root");
    lastChildren_[0].parent = root;
    pathTable_.Assign([&targetPath](std::string& keys) { keys.append(targetPath); }, root);

    if (inFileOrder) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if ((i > 0 && rows_[i].index <= rows_[i - 1].index) || !ReadCsvNode(rows_[i], root))
                return fail();
        }
        // A parent that a later row made would have taken the row.
        for (std::string_view path : missedPaths_)
            if (pathTable_.Find(path))
                return fail();
    } else {
        // Parents before their children; one level keeps the file's order.
        std::vector<Selka2CsvRow*> ordered;
        ordered.reserve(rows_.size());
        for (Selka2CsvRow& row : rows_)
            ordered.push_back(&row);
        std::stable_sort(ordered.begin(), ordered.end(), [](const Selka2CsvRow* a, const Selka2CsvRow* b) {
            return a->depth != b->depth ? a->depth < b->depth : a->index < b->index;
        });
        for (Selka2CsvRow* row : ordered)
            if (!ReadCsvNode(*row, root))
                return fail();
    }
    inFileOrder_ = false;
    missedPaths_.clear();
    ResolveReferences();
    references_.clear();
    return read.Keep();
}

bool Selka2CsvDeSerializer::ReadCsvNode(Selka2CsvRow& row, Selka2Object* root)
{
    std::string noName;
    std::string* nameCell = row.Find(kNameColumn);
    std::string& nameValue = nameCell ? *nameCell : noName;
    RemoveQuotes(nameValue);
    // In the file's order, a row's parent must lie one level above it.
    if (inFileOrder_ && (row.path.empty() || nameValue.find('/') != std::string::npos ||
                         row.depth != CountPathSeparators(row.path)))
        return false;

    Selka2Object* object = nullptr;
    if (!row.type.empty()) {
        const ObjectCreator creator = CreatorOf(row.type);
        object = creator ? creator() : nullptr;
        if (!object) {
            Report("DeSerialize::ReadCsvNode readline " + std::to_string(lineOffset_ + row.index) +
                   ": Failed to generate the object." + row.type);
            return false;
        }
    } else if (nameValue == "SelkaTree") {
        object = CreateObjectByTypeName(Selka2Object::kTypeName);
    } else {
        Report("Unidentifiable type information was detected.Deserialize based on Selka2Object.");
        return false;
    }

    if (object) {
        if (nameValue.empty())
            object->SetName("(no name)");
        else if (nameValue.find(':') == std::string::npos)
            object->SetName(nameValue);
        else
            object->SetName(StripUniqueSuffixes(nameValue));
        // The key keeps the unique-name suffix, so that a reference to a
        // later same-named sibling finds it.
        const bool newPath = pathTable_.Assign(
            [&](std::string& keys) { keys.append(row.path).append(1, '/').append(nameValue); }, object);
        if ((inFileOrder_ && !newPath) || !SetFields(object, row)) {
            // Not linked anywhere: the object is the reader's to free.
            DeleteTree(object);
            return false;
        }
    }

    Selka2Object* parent = nullptr;
    if (object) {
        parent = pathTable_.Find(row.path);
        if (!parent && inFileOrder_)
            missedPaths_.push_back(row.path);
        if (!parent)
            parent = root;
        // By depth, the root takes its rows level by level.
        if (inFileOrder_ && parent == root) {
            if (row.depth < rootChildDepth_) {
                DeleteTree(object);
                return false;
            }
            rootChildDepth_ = row.depth;
        }
    }
    ++rowsRead_;
    if (object && row.index >= 0 && static_cast<std::size_t>(row.index) < rowObjects_.size())
        rowObjects_[static_cast<std::size_t>(row.index)] = object;
    if (object) {
        // As AppendChild, without walking to the last child of a parent
        // that a recent row filled.
        LastChild* last = nullptr;
        for (LastChild& entry : lastChildren_)
            if (entry.parent == parent)
                last = &entry;
        if (last && last->child && last->child->GetParent() == parent && !last->child->GetNextSibling()) {
            last->child->SetNextSibling(object);
            object->SetParent(parent);
        } else {
            AppendChild(parent, object);
        }
        if (!last) {
            // The first entry stays the root's.
            last = &lastChildren_[1];
            for (LastChild& entry : lastChildren_)
                if (&entry != lastChildren_ && entry.used < last->used)
                    last = &entry;
            last->parent = parent;
        }
        last->child = object;
        last->used = ++lastChildUses_;
    }
    return true;
}

bool Selka2CsvDeSerializer::SetFields(Selka2Object* object, const Selka2CsvRow& row)
{
    const std::string* column = nullptr;
    const std::string* cell = nullptr;
    auto report = [&](const char* prefix, const char* what) {
        Report(std::string(prefix) + what + " key:" + (column ? *column : std::string()) +
               " val:" + (cell ? *cell : std::string()));
    };
    try {
        const ClassTypeInfo& classRecord = GetClassTypeInfo(object->GetTypeInfo());
        for (const auto& entry : row.values) {
            column = &entry.first;
            cell = &entry.second;
            if (entry.second.empty() || entry.first == kNameColumn)
                continue;
            bool found = false;
            const Reflection::Field& field = FindFieldWithAlias(classRecord, object->GetTypeInfo(), entry.first, found);
            if (!found)
                continue;
            const ValueType valueType = GetValueType(field.GetTypeInfo());
            // Most cells hold no quote and are converted as they stand.
            std::string unquoted;
            const bool unquote = (valueType == ValueType::String || valueType == ValueType::Color) &&
                                 entry.second.find('"') != std::string::npos;
            if (unquote) {
                unquoted = entry.second;
                RemoveQuotes(unquoted);
            }
            const std::string& text = unquote ? unquoted : entry.second;
            // A reference's placeholder class is found once per field.
            if (!text.empty()) {
                if (valueType == ValueType::ObjectPointer && field.HasGetter())
                    placeholders_.Convert(object, field, ReferenceClassOf(field), text);
                else
                    placeholders_.Convert(object, field, text);
            }
            if (field.GetTypeInfo().IsPointer())
                references_.emplace_back(&field, object);
        }
    } catch (const FrameworkError& error) {
        report("EXCEPTION: ", error.what());
        return false;
    } catch (const std::invalid_argument& error) {
        report("EXCEPTION invalid_argument: ", error.what());
        return false;
    } catch (const std::out_of_range& error) {
        // A list number beyond its type's range is a bad cell like any other.
        report("EXCEPTION out_of_range: ", error.what());
        return false;
    }
    return true;
}

ObjectCreator Selka2CsvDeSerializer::CreatorOf(const std::string& type)
{
    for (const auto& [name, creator] : creators_)
        if (name == type)
            return creator;
    const ObjectCreator creator = FindObjectCreator(type);
    if (creator)
        creators_.emplace_back(type, creator);
    return creator;
}

const Selka2ReferenceClass& Selka2CsvDeSerializer::ReferenceClassOf(const Reflection::Field& field)
{
    for (const auto& [known, reference] : referenceClasses_)
        if (known == &field)
            return reference;
    referenceClasses_.emplace_back(&field, Selka2ReferenceClass::Of(field));
    return referenceClasses_.back().second;
}

const Reflection::Field& Selka2CsvDeSerializer::FindFieldWithAlias(const ClassTypeInfo& classRecord,
                                                                   const TypeInfo& objectType,
                                                                   const std::string& column, bool& found) const
{
    return FindFieldWithRenames(classRecord, objectType, column, aliases_, found);
}

void Selka2CsvDeSerializer::ResolveReferences()
{
    for (const auto& [field, object] : references_) {
        if (!field->HasGetter())
            continue;
        Selka2Object* placeholder = GetReferencedObject(object, *field);
        // Null, or already resolved through an earlier cell of the same field.
        if (!placeholders_.Contains(placeholder))
            continue;
        const std::string path = placeholder->GetPath();
        Selka2Object* target = pathTable_.Find(path);
        if (target && SetReferencedObject(object, *field, target)) {
            placeholders_.Delete(placeholder);
            ++referencesResolved_;
        } else if (path.find(':') != std::string::npos) {
            placeholder->SetName(StripUniqueSuffixes(path));
        }
    }
}

} // namespace Qivx::Selka
