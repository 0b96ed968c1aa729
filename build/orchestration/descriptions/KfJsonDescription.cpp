#include "build/orchestration/descriptions/KfJsonDescription.h"

#include <cmath>
#include <regex>
#include <string_view>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "build/orchestration/KfMakeKestoFileOutput.h"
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

void AppendArrayElementText(std::string& elements, const QJsonObject& element)
{
    // Inside three arrays the object stands where an element of an array
    // member of the document's object does; the lines of the arrays around
    // it are "[", "    [" and "        [" before it, their ends after it.
    // Appended one into the other: braces around a single array would copy
    // it rather than nest it.
    QJsonArray around;
    around.append(element);
    for (int level = 0; level < 2; ++level) {
        QJsonArray outer;
        outer.append(around);
        around = outer;
    }
    const QByteArray text = QJsonDocument(around).toJson(QJsonDocument::Indented);
    constexpr qsizetype kAround = 2 + 6 + 10;
    if (!elements.empty()) {
        elements.pop_back();
        elements += ",\n";
    }
    elements.append(text.constData() + kAround, static_cast<std::size_t>(text.size() - 2 * kAround));
}

const char* ArrayMemberMark() { return "elements"; }

bool FillArrayMember(std::string& document, const std::string& member, std::string elements)
{
    // Strings hold no line break, so the member's name, its bracket and the
    // mark on lines of their own are found nowhere else.
    const std::string before = "\n        \"" + member + "\": [\n";
    const std::string mark = std::string("            \"") + ArrayMemberMark() + "\"\n";
    const std::size_t at = document.find(before + mark);
    if (at == std::string::npos)
        return false;
    document.replace(at + before.size(), mark.size(), elements);
    return true;
}

namespace {

using Pieces = std::pair<std::string_view, std::string_view>;

// The text around the stamp, a member of the top-level object, the only
// one at this indentation; strings cannot hold a line break, so a line is a
// member. The stamp's line, its line break before it, goes; the whole text
// when there is none.
Pieces AroundBuildDate(std::string_view text)
{
    static const std::regex stamp("\n        \"BuildDate\": \"[^\"\\\\]*\",?\n");
    std::match_results<std::string_view::const_iterator> found;
    if (!std::regex_search(text.begin(), text.end(), found, stamp))
        return {text, {}};
    const auto at = static_cast<std::size_t>(found.position(0));
    // The stamp's line ends with the line break that stays.
    const std::size_t end = at + static_cast<std::size_t>(found.length(0)) - 1;
    return {text.substr(0, at), text.substr(end)};
}

// Whether the pieces of both, each pair joined, are the same text.
bool SameJoined(const Pieces& a, const Pieces& b)
{
    if (a.first.size() + a.second.size() != b.first.size() + b.second.size())
        return false;
    if (a.first.size() == b.first.size())
        return a == b;
    const Pieces& shorter = a.first.size() < b.first.size() ? a : b;
    const Pieces& longer = &shorter == &a ? b : a;
    const std::size_t cut = shorter.first.size();
    const std::size_t over = longer.first.size() - cut;
    return longer.first.substr(0, cut) == shorter.first && longer.first.substr(cut) == shorter.second.substr(0, over) &&
           longer.second == shorter.second.substr(over);
}

} // namespace

bool IsSameApartFromBuildDate(const std::string& path, const std::string& text)
{
    // Left in place, the file is still this build's output: its step's
    // record must list it, so that a later build sees it deleted or changed.
    RemoveStraysOf(path);
    if (!FileUtility::Exists(path) || FileUtility::IsDirectory(path))
        return false;
    const std::vector<unsigned char> bytes = FileUtility::ReadAllBytes(path);
    const std::string_view old(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return SameJoined(AroundBuildDate(old), AroundBuildDate(text));
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::Descriptions
