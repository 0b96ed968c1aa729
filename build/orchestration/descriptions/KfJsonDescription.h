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
// Whether the file at the path holds the text except for the value of its
// "BuildDate" member. Keeping such a file keeps the time its content last
// changed, instead of rewriting it on every build for the stamp alone.
bool IsSameApartFromBuildDate(const std::string& path, const std::string& text);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions
