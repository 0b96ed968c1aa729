#include "build/orchestration/descriptions/KfJsonDescription.h"

#include <cmath>
#include <regex>
#include <vector>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "framework/utilities/FileUtility.h"

using Qivx::SprockQt::FileUtility;

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions {

double TruncatedLevel(float value)
{
    const float scaled = std::trunc(value * 100.0f);
    return static_cast<double>(scaled / 100.0f);
}

std::string BuildDateText()
{
    const QDateTime now = QDateTime::currentDateTime();
    return (now.toString("yyyyMMdd") + now.toString("hhmmss")).toStdString();
}

std::string JsonDocumentText(const QJsonObject& object)
{
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Indented).toStdString();
}

namespace {

// The stamp is a member of the top-level object, the only one at this
// indentation; strings cannot hold a line break, so a line is a member.
std::string WithoutBuildDate(const std::string& text)
{
    static const std::regex stamp("\n        \"BuildDate\": \"[^\"\\\\]*\",?\n");
    return std::regex_replace(text, stamp, "\n", std::regex_constants::format_first_only);
}

} // namespace

bool IsSameApartFromBuildDate(const std::string& path, const std::string& text)
{
    if (!FileUtility::Exists(path) || FileUtility::IsDirectory(path))
        return false;
    const std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(path);
    const std::string old(bytes.begin(), bytes.end());
    return WithoutBuildDate(old) == WithoutBuildDate(text);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions
