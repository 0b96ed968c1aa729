#include "registry/KfEnumRegistration.h"

#include <unordered_set>

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

EnumPair MakeEnumPair(int value, std::string name, std::vector<Attribute*> attributes)
{
    return EnumPair(value, EnumEntry(value, std::move(name), std::move(attributes)));
}

EnumEntries BuildEnumMap(std::vector<EnumPair> pairs)
{
    EnumEntries entries;
    std::vector<EnumEntry*> dropped;
    for (EnumPair& pair : pairs) {
        if (!entries.emplace(pair.first, pair.second).second)
            dropped.push_back(&pair.second);
    }
    if (dropped.empty())
        return entries;

    std::unordered_set<Attribute*> kept;
    for (const auto& [value, entry] : entries)
        kept.insert(entry.attributes.begin(), entry.attributes.end());
    // A freed attribute joins the set, so a second dropped pair sharing it
    // does not free it again.
    for (EnumEntry* entry : dropped) {
        for (Attribute* attribute : entry->attributes) {
            if (attribute && kept.insert(attribute).second)
                delete attribute;
        }
    }
    return entries;
}

KfFieldEditorAttribute* NewEditorAttribute(int editorKind, std::string displayFormat, bool editorOption,
                                           bool readOnly)
{
    return new KfFieldEditorAttribute(editorKind, std::move(displayFormat), editorOption, readOnly);
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
