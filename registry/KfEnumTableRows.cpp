#include "registry/KfEnumTableRows.h"

#include <QObject>

#include "framework/utilities/LocalizeTextAttribute.h"
#include "registry/KfEnumDisplayAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

QString TranslateInMemberListContext(const char* sourceText)
{
    return KfObjects::Metas::KfOoMakeEnumMemberList::tr(sourceText);
}

QString TranslateInQObjectContext(const char* sourceText)
{
    return QObject::tr(sourceText);
}

EnumRow EnumRow::Hidden() const
{
    EnumRow row = *this;
    row.hidden = true;
    return row;
}

EnumRow EnumRow::Untranslated() const
{
    EnumRow row = *this;
    row.untranslated = true;
    return row;
}

EnumRow Row(int value, std::string name, const char* text)
{
    return EnumRow{value, std::move(name), text};
}

std::vector<Attribute*> MemberAttributes(const char* text, bool untranslated, TranslateText translate, bool hidden)
{
    std::vector<Attribute*> attributes;
    if (text) {
        // A text taken as written has its UTF-8 at hand.
        if (untranslated || !SprockQt::Attributes::TranslationsLoaded())
            attributes.push_back(new SprockQt::Attributes::LocalizeTextAttribute(QString::fromUtf8(text), text));
        else
            attributes.push_back(new SprockQt::Attributes::LocalizeTextAttribute(translate(text)));
    }
    if (hidden)
        attributes.push_back(new KfEnumDisplayAttribute(0));
    return attributes;
}

EnumEntries BuildEnumRows(const std::vector<EnumRow>& rows, TranslateText translate)
{
    std::vector<EnumPair> pairs;
    pairs.reserve(rows.size());
    for (const EnumRow& row : rows)
        pairs.push_back(
            MakeEnumPair(row.value, row.name, MemberAttributes(row.text, row.untranslated, translate, row.hidden)));
    return BuildEnumMap(std::move(pairs));
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
