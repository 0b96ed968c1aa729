#include "script/KfApiJson.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

QString ToQ(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

std::string ToUtf8(const QJsonValue& value) { return value.toString().toStdString(); }

} // namespace

std::string GetJsonString(const QJsonObject& object, const std::string& key)
{
    return ToUtf8(object.value(ToQ(key)));
}

std::vector<std::string> GetJsonStringList(const QJsonObject& object, const std::string& key)
{
    std::vector<std::string> list;
    const QJsonValue value = object.value(ToQ(key));
    if (!value.isArray())
        return list;
    const QJsonArray array = value.toArray();
    list.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& element : array)
        list.push_back(ToUtf8(element));
    return list;
}

std::vector<std::pair<std::string, std::string>> GetJsonStringMap(const QJsonObject& object, const std::string& key)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const QJsonValue value = object.value(ToQ(key));
    if (!value.isObject())
        return pairs;
    const QJsonObject members = value.toObject();
    for (const QString& name : members.keys())
        pairs.emplace_back(name.toStdString(), ToUtf8(members.value(name)));
    return pairs;
}

QJsonObject GetJsonObject(const QJsonObject& object, const std::string& key)
{
    if (object.isEmpty())
        return {};
    return object.value(ToQ(key)).toObject();
}

QJsonObject ParseJsonObject(const char* text)
{
    if (!text)
        return {};
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
