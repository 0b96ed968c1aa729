#pragma once

#include <string>
#include <vector>

#include <QString>

#include "framework/reflection/TypeInfo.h"
#include "framework/utilities/LocalizeTextAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfAttributes {

// One create command that a class offers for its children, in menu order; the
// menu text is the localized text. Carried for the authoring interface and
// the script commands that list creatable children.
//
// The shapes differ only in which members they take after the created type
// and the menu text, and two of them take the same argument types, so each
// shape is a named factory. Members a shape does not take keep their
// defaults: no group text, no object name, no type list, initial kind and
// limit -1, both flags true.
class KfCreateAttribute : public SprockQt::Attributes::LocalizeTextAttribute {
public:
    static KfCreateAttribute* NewGrouped(const TypeInfo& createType, const QString& menuText,
                                         const QString& groupText, std::string objectName, int groupNumber,
                                         std::vector<TypeInfo> typeList);
    static KfCreateAttribute* NewGrouped(const TypeInfo& createType, const QString& menuText,
                                         const QString& groupText, int groupNumber, std::vector<TypeInfo> typeList);
    static KfCreateAttribute* NewWithKindAndLimit(const TypeInfo& createType, const QString& menuText,
                                                  int initialKind, int groupNumber, int limit, bool flagA,
                                                  bool flagB);
    static KfCreateAttribute* NewWithKindTypesAndLimit(const TypeInfo& createType, const QString& menuText,
                                                       int initialKind, int groupNumber, std::vector<TypeInfo> typeList,
                                                       int limit, bool flagA, bool flagB);
    static KfCreateAttribute* NewWithKind(const TypeInfo& createType, const QString& menuText, int initialKind,
                                          int groupNumber, bool flagA, bool flagB);
    static KfCreateAttribute* NewWithLimit(const TypeInfo& createType, const QString& menuText, int groupNumber,
                                           int limit, bool flagA, bool flagB);
    static KfCreateAttribute* NewNamed(const TypeInfo& createType, const QString& menuText, int groupNumber,
                                       std::string objectName, bool flagA, bool flagB);
    static KfCreateAttribute* New(const TypeInfo& createType, const QString& menuText, int groupNumber, bool flagA,
                                  bool flagB);
    QIV_ATTRIBUTE_TYPE(KfCreateAttribute)

    const TypeInfo CreateType;
    const std::string ExtraText1;
    const std::string ExtraText2;
    // Submenu title; empty when the command is not in a submenu.
    const std::string GroupText;
    // Kind given to the new object (a cue's synth type), -1 for none.
    const int InitialKind;
    // Name given to the new object, such as an effect's plug-in name.
    const std::string ObjectName;
    const int GroupNumber;
    const std::vector<TypeInfo> TypeList;
    const bool FixedFlag = true;
    const int Limit;
    const bool FlagA;
    const bool FlagB;

private:
    KfCreateAttribute(const TypeInfo& createType, const QString& menuText, std::string groupText, int initialKind,
                      std::string objectName, int groupNumber, std::vector<TypeInfo> typeList, int limit, bool flagA,
                      bool flagB);
};

} // namespace Qivx::Zel2::QivKestoForge::KfAttributes
