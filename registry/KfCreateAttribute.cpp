#include "registry/KfCreateAttribute.h"

#include <utility>

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

KfCreateAttribute::KfCreateAttribute(const TypeInfo& createType, const QString& menuText, std::string groupText,
                                     int initialKind, std::string objectName, int groupNumber,
                                     std::vector<TypeInfo> typeList, int limit, bool flagA, bool flagB)
    : LocalizeTextAttribute(menuText), CreateType(createType), GroupText(std::move(groupText)),
      InitialKind(initialKind), ObjectName(std::move(objectName)), GroupNumber(groupNumber),
      TypeList(std::move(typeList)), Limit(limit), FlagA(flagA), FlagB(flagB)
{
}

KfCreateAttribute* KfCreateAttribute::NewGrouped(const TypeInfo& createType, const QString& menuText,
                                                 const QString& groupText, std::string objectName, int groupNumber,
                                                 std::vector<TypeInfo> typeList)
{
    return new KfCreateAttribute(createType, menuText, groupText.toStdString(), -1, std::move(objectName),
                                 groupNumber, std::move(typeList), -1, true, true);
}

KfCreateAttribute* KfCreateAttribute::NewGrouped(const TypeInfo& createType, const QString& menuText,
                                                 const QString& groupText, int groupNumber,
                                                 std::vector<TypeInfo> typeList)
{
    return new KfCreateAttribute(createType, menuText, groupText.toStdString(), -1, {}, groupNumber,
                                 std::move(typeList), -1, true, true);
}

KfCreateAttribute* KfCreateAttribute::NewWithKindAndLimit(const TypeInfo& createType, const QString& menuText,
                                                          int initialKind, int groupNumber, int limit, bool flagA,
                                                          bool flagB)
{
    return new KfCreateAttribute(createType, menuText, {}, initialKind, {}, groupNumber, {}, limit, flagA, flagB);
}

KfCreateAttribute* KfCreateAttribute::NewWithKindTypesAndLimit(const TypeInfo& createType, const QString& menuText,
                                                               int initialKind, int groupNumber,
                                                               std::vector<TypeInfo> typeList, int limit, bool flagA,
                                                               bool flagB)
{
    return new KfCreateAttribute(createType, menuText, {}, initialKind, {}, groupNumber, std::move(typeList), limit,
                                 flagA, flagB);
}

KfCreateAttribute* KfCreateAttribute::NewWithKind(const TypeInfo& createType, const QString& menuText,
                                                  int initialKind, int groupNumber, bool flagA, bool flagB)
{
    return new KfCreateAttribute(createType, menuText, {}, initialKind, {}, groupNumber, {}, -1, flagA, flagB);
}

KfCreateAttribute* KfCreateAttribute::NewWithLimit(const TypeInfo& createType, const QString& menuText,
                                                   int groupNumber, int limit, bool flagA, bool flagB)
{
    return new KfCreateAttribute(createType, menuText, {}, -1, {}, groupNumber, {}, limit, flagA, flagB);
}

KfCreateAttribute* KfCreateAttribute::NewNamed(const TypeInfo& createType, const QString& menuText, int groupNumber,
                                               std::string objectName, bool flagA, bool flagB)
{
    return new KfCreateAttribute(createType, menuText, {}, -1, std::move(objectName), groupNumber, {}, -1, flagA,
                                 flagB);
}

KfCreateAttribute* KfCreateAttribute::New(const TypeInfo& createType, const QString& menuText, int groupNumber,
                                          bool flagA, bool flagB)
{
    return new KfCreateAttribute(createType, menuText, {}, -1, {}, groupNumber, {}, -1, flagA, flagB);
}

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
