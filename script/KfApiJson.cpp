#include "script/KfApiJson.h"

#include <algorithm>
#include <cstring>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Keys are the program's own names: an ASCII one is looked up as it is,
// without making a string of it first.
QJsonValue Member(const QJsonObject& object, std::string_view key)
{
    const int size = static_cast<int>(key.size());
    if (IsAscii(key))
        return object.value(QLatin1String(key.data(), size));
    return object.value(QString::fromUtf8(key.data(), size));
}

std::string ToUtf8(const QJsonValue& value)
{
    const QString text = value.toString();
    // Most texts are ASCII, whose UTF-8 is their characters' low bytes.
    const QChar* characters = text.constData();
    const auto size = static_cast<std::size_t>(text.size());
    if (std::all_of(characters, characters + size, [](QChar c) { return c.unicode() < 0x80; })) {
        std::string ascii(size, '\0');
        std::transform(characters, characters + size, ascii.begin(),
                       [](QChar c) { return static_cast<char>(c.unicode()); });
        return ascii;
    }
    return text.toStdString();
}

} // namespace

std::string GetJsonString(const QJsonObject& object, std::string_view key) { return ToUtf8(Member(object, key)); }

std::vector<std::string> GetJsonStringList(const QJsonObject& object, std::string_view key)
{
    std::vector<std::string> list;
    const QJsonValue value = Member(object, key);
    if (!value.isArray())
        return list;
    const QJsonArray array = value.toArray();
    list.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& element : array)
        list.push_back(ToUtf8(element));
    return list;
}

std::vector<std::pair<std::string, std::string>> GetJsonStringMap(const QJsonObject& object, std::string_view key)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const QJsonValue value = Member(object, key);
    if (!value.isObject())
        return pairs;
    const QJsonObject members = value.toObject();
    for (const QString& name : members.keys())
        pairs.emplace_back(name.toStdString(), ToUtf8(members.value(name)));
    return pairs;
}

QJsonObject GetJsonObject(const QJsonObject& object, std::string_view key)
{
    if (object.isEmpty())
        return {};
    return Member(object, key).toObject();
}

QJsonObject ParseJsonObject(const char* text)
{
    if (!text)
        return {};
    // The parser copies what it keeps, so the text is read where it is.
    return QJsonDocument::fromJson(QByteArray::fromRawData(text, static_cast<int>(std::strlen(text)))).object();
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
