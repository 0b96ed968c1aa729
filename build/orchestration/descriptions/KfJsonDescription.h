#pragma once

#include <string>

class QJsonObject;

// What the KCF and KCB JSON descriptions share: how levels are rounded, the
// stamp of the build and the document's text.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions {

// A volume or level cut toward zero to two decimals in single precision,
// as the runtime's tools show it: 0.567 gives the float 0.56.
double TruncatedLevel(float value);
// The local time now as "yyyyMMddhhmmss".
std::string BuildDateText();
// The indented text of a one-element array holding the object.
std::string JsonDocumentText(const QJsonObject& object);
// A long array member of the document's object is written one element at a
// time, so that the whole list never stands in memory as JSON values: each
// element's text is appended to `elements` as the document would hold it,
// the document is made with `ArrayMemberMark()` as the member's only
// element, and `FillArrayMember` puts the elements in the mark's place.
void AppendArrayElementText(std::string& elements, const QJsonObject& element);
const char* ArrayMemberMark();
// False, the document unchanged, when the member does not hold the mark.
bool FillArrayMember(std::string& document, const std::string& member, std::string elements);
// Whether the file at the path holds the text except for the value of its
// "BuildDate" member. Keeping such a file keeps the time its content last
// changed, instead of rewriting it on every build for the stamp alone.
// The path is readied as an output (RemoveStraysOf), kept or not.
bool IsSameApartFromBuildDate(const std::string& path, const std::string& text);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions
