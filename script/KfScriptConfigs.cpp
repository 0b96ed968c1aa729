#include "script/KfScriptConfigs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "framework/utilities/FileUtility.h"
#include "platform/file/ReplacingFile.h"
#include "script/KfApiJson.h"

namespace Qivx::Zel2::QivKestoForge::KfScript {

namespace {

constexpr const char* kScriptSettings = "ScriptSettings";
constexpr const char* kPluginType = "PluginType";
constexpr const char* kIpAddress = "IpAddress";
constexpr const char* kPortNo = "PortNo";
constexpr const char* kAutoServerStart = "AutoServerStart";
constexpr const char* kScriptFolders = "ScriptFolders";

// Shorter files are taken as missing, whatever they hold.
constexpr qint64 kShortestConfigFile = 10;

int DecimalValue(const std::string& text) { return QString::fromStdString(text).toInt(); }

} // namespace

KfScriptConfigs::KfScriptConfigs() { GetSystemScriptFolders(); }

const std::vector<std::string>& GetSystemScriptFolders()
{
    static const std::vector<std::string> folders = [] {
        const QDir program(QCoreApplication::applicationDirPath());
        std::vector<std::string> list;
        for (const char* folder : {"samples/robot/local/Python", "tutorials/robot/local/Python"})
            list.push_back(QDir::cleanPath(program.absoluteFilePath(QString::fromLatin1(folder))).toStdString());
        return list;
    }();
    return folders;
}

bool KfScriptConfigs::ReadFile(const std::string& path)
{
    QFile file;
    if (!SprockQt::FileUtility::OpenForReading(file, path) || file.size() < kShortestConfigFile)
        return false;
    const QByteArray content = file.readAll();
    const KfApi::KfApiJsonObject settings =
        KfApi::GetJsonObject(KfApi::ParseJsonObject(content.constData()), kScriptSettings);

    if (const std::string type = KfApi::GetJsonString(settings, kPluginType); !type.empty())
        pluginType = DecimalValue(type);
    if (std::string address = KfApi::GetJsonString(settings, kIpAddress); !address.empty())
        ipAddress = std::move(address);
    if (const std::string portText = KfApi::GetJsonString(settings, kPortNo); !portText.empty())
        port = DecimalValue(portText);
    if (const std::string autoStart = KfApi::GetJsonString(settings, kAutoServerStart); !autoStart.empty())
        autoServerStart = QString::fromStdString(autoStart).toLower() == QLatin1String("true");
    // Entries that are not texts read as empty and are dropped, so a list of
    // them leaves the folders as they were.
    std::vector<std::string> folders;
    for (std::string& folder : KfApi::GetJsonStringList(settings, kScriptFolders))
        if (!folder.empty())
            folders.push_back(std::move(folder));
    if (!folders.empty())
        scriptFolders = std::move(folders);
    return true;
}

bool KfScriptConfigs::WriteFile(const std::string& path) const
{
    QJsonArray folders;
    for (const std::string& folder : scriptFolders)
        if (!folder.empty())
            folders.append(QString::fromStdString(folder));
    QJsonObject settings;
    settings.insert(kPluginType, QString::number(pluginType));
    settings.insert(kIpAddress, QString::fromStdString(ipAddress));
    settings.insert(kPortNo, QString::number(port));
    settings.insert(kAutoServerStart, autoServerStart ? QStringLiteral("True") : QStringLiteral("False"));
    settings.insert(kScriptFolders, folders);
    QJsonObject root;
    root.insert(kScriptSettings, settings);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);

    SprockQt::FileUtility::CreateDirectories(SprockQt::FileUtility::GetDirectoryPath(path));
    Platform::ReplacingFile file(path);
    file.KeepIdenticalFile();
    return file.Open() && file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())) && file.Commit();
}

} // namespace Qivx::Zel2::QivKestoForge::KfScript
