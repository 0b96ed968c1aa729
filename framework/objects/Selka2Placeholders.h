#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_set>
#include <vector>

#include "framework/objects/Selka2SpinLock.h"
#include "framework/reflection/ObjectFactory.h"

namespace Qivx::Reflection {
class Field;
}

namespace Qivx::Selka {

class Selka2Object;
struct ObjectPointerCasts;

// What making the placeholder of a reference field takes, found once per
// field by a reader of many references: the creator of the field's class
// (null when none can be made) and the casts between its pointers and
// objects.
struct Selka2ReferenceClass {
    ObjectCreator creator = nullptr;
    // Null when the pointee is Selka2Object itself or registered none.
    const ObjectPointerCasts* casts = nullptr;
    bool pointeeIsObject = false;

    static Selka2ReferenceClass Of(const Reflection::Field& field);
    Selka2Object* AsObject(const void* pointee) const;
    void* FromObject(Selka2Object* object) const;
};

// The object a reference field holds, as its Selka2Object part; null for an
// empty reference. Throws when the field has no getter.
Selka2Object* GetReferencedObject(const Selka2Object* object, const Reflection::Field& field);
// Stores `target` into the reference field; false, with the field unchanged,
// when `target` is not of the field's class.
bool SetReferencedObject(Selka2Object* object, const Reflection::Field& field, Selka2Object* target);

// Frees every placeholder that a reference field in the tree below `root`
// still holds, and empties those fields: a referenced object that stands in
// no tree (no parent, no children, no manager) and that no read in progress
// still owns. Resolved references point into a tree and are left alone.
// Deleting a tree (Selka2Object::DeleteTree) calls it first, so the
// placeholders go with their tree whoever deletes it.
void DeleteUnresolvedPlaceholders(Selka2Object* root);
// Empties every reference field in the tree below `root` that points to an
// object that `doomed` names or into its subtree: those are about to be
// freed, and a field left pointing into them would dangle.
void ClearReferencesInto(Selka2Object* root, const std::function<bool(const Selka2Object*)>& doomed);

// Resolved placeholders kept for the reads that follow, so that a series of
// reads and relinks (the work units of one load) does not make and free a
// whole object of the field's class per reference. A kept object is as
// made: no links, no manager, no read holding it; it gets its name anew.
// Taking and giving back may happen on several threads.
class Selka2PlaceholderPool {
public:
    Selka2PlaceholderPool() = default;
    ~Selka2PlaceholderPool();
    Selka2PlaceholderPool(const Selka2PlaceholderPool&) = delete;
    Selka2PlaceholderPool& operator=(const Selka2PlaceholderPool&) = delete;

    // A kept object of the creator's class, or a new one.
    Selka2Object* Take(ObjectCreator creator);
    // Keeps the resolved placeholder, or frees it when it is not one that a
    // read could have made (it has links, children, extra attributes).
    void GiveBack(Selka2Object* placeholder);
    // Frees every object kept.
    void Clear();

private:
    // The objects kept of one class, and the creator that makes them (null
    // until one was asked for). A load meets a handful of classes.
    struct Shelf {
        const std::type_info* type;
        ObjectCreator creator;
        std::vector<Selka2Object*> objects;
    };
    Shelf* ShelfOf(const std::type_info* type);

    // Taken twice for each reference a load resolves.
    Selka2SpinLock lock_;
    std::vector<Shelf> shelves_;
};

// Frees a placeholder whose field now holds its target: into the pool that
// this thread's scope names, or with DeleteTree when there is none.
void ReleaseResolvedPlaceholder(Selka2Object* placeholder);

// Names the pool that ReleaseResolvedPlaceholder gives back to on this
// thread while the scope lasts (null: none).
class Selka2PlaceholderPoolScope {
public:
    explicit Selka2PlaceholderPoolScope(Selka2PlaceholderPool* pool);
    ~Selka2PlaceholderPoolScope();
    Selka2PlaceholderPoolScope(const Selka2PlaceholderPoolScope&) = delete;
    Selka2PlaceholderPoolScope& operator=(const Selka2PlaceholderPoolScope&) = delete;

    // The pool of this thread's innermost scope, null for none.
    static Selka2PlaceholderPool* Active();

private:
    Selka2PlaceholderPool* before_;
};

// The reference placeholders that one read has made: free objects named by a
// path, held in reference fields of the objects read. The read frees them
// when it discards what it read, and frees one that a second value for the
// same field replaces; otherwise they pass to the tree that was read.
class Selka2Placeholders {
public:
    Selka2Placeholders() = default;
    ~Selka2Placeholders();
    Selka2Placeholders(const Selka2Placeholders&) = delete;
    Selka2Placeholders& operator=(const Selka2Placeholders&) = delete;

    // Selka2Converter::Convert, keeping count of the placeholders it makes.
    bool Convert(Selka2Object* object, const Reflection::Field& field, const std::string& text);
    // The same for a reference field whose class the caller found.
    bool Convert(Selka2Object* object, const Reflection::Field& field, const Selka2ReferenceClass& reference,
                 std::string_view text);
    bool Contains(const Selka2Object* placeholder) const;
    // Frees one placeholder, once its field holds something else.
    void Delete(Selka2Object* placeholder);
    // Frees every placeholder still listed.
    void DeleteAll();
    // The placeholders now belong to the tree whose fields hold them.
    void HandOver();
    // The keys of the fields that took a placeholder since the last
    // ForgetKeys, each once, in no particular order: a relink can pass over
    // the fields that none of them names.
    std::vector<std::string> GetKeys() const;
    void ForgetKeys();
    // New placeholders are taken from the pool (null: made anew).
    void SetPool(Selka2PlaceholderPool* pool) { pool_ = pool; }

private:
    // Takes a placeholder the field now holds.
    void Keep(Selka2Object* placeholder);
    void NoteField(const Reflection::Field& field);

    // The placeholders listed, each naming this read as its holder; those
    // freed one by one are still listed, and their addresses noted in
    // `freed_` until a new placeholder takes the address.
    std::vector<Selka2Object*> placeholders_;
    std::unordered_set<Selka2Object*> freed_;
    // The fields that took one, the last of them apart: a read meets few.
    std::unordered_set<const Reflection::Field*> fields_;
    const Reflection::Field* lastField_ = nullptr;
    bool anyFreed_ = false;
    Selka2PlaceholderPool* pool_ = nullptr;
    // Calls `visit` once for each listed placeholder that is still alive, and
    // empties the lists.
    template <class Visit>
    void TakeAll(Visit visit);
};

// What one read builds: a root with its tree and the placeholders made for
// it. Both are freed when the guard ends, unless the read keeps them.
class Selka2ReadGuard {
public:
    Selka2ReadGuard(Selka2Placeholders& placeholders, Selka2Object* root) : placeholders_(placeholders), root_(root) {}
    ~Selka2ReadGuard();
    Selka2ReadGuard(const Selka2ReadGuard&) = delete;
    Selka2ReadGuard& operator=(const Selka2ReadGuard&) = delete;

    Selka2Object* GetRoot() const { return root_; }
    // The tree and its placeholders pass to the caller.
    Selka2Object* Keep();

private:
    Selka2Placeholders& placeholders_;
    Selka2Object* root_;
};

} // namespace Qivx::Selka
