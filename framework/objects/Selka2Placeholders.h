#pragma once

#include <functional>
#include <string>
#include <unordered_set>

namespace Qivx::Reflection {
class Field;
}

namespace Qivx::Selka {

class Selka2Object;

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
    bool Contains(const Selka2Object* placeholder) const;
    // Frees one placeholder, once its field holds something else.
    void Delete(Selka2Object* placeholder);
    // Frees every placeholder still listed.
    void DeleteAll();
    // The placeholders now belong to the tree whose fields hold them.
    void HandOver();

private:
    std::unordered_set<Selka2Object*> placeholders_;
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
