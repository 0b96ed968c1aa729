#pragma once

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

// The reference placeholders that one read has made: free objects named by a
// path, held in reference fields of the objects read. The read frees them
// when it discards what it read, and frees one that a second value for the
// same field replaces; otherwise they pass to the tree that was read.
class Selka2Placeholders {
public:
    Selka2Placeholders() = default;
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
    void HandOver() { placeholders_.clear(); }

private:
    std::unordered_set<Selka2Object*> placeholders_;
};

} // namespace Qivx::Selka
