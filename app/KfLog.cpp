#include "app/KfLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>
#include <QSysInfo>

#include <chrono>
#include <cstdint>
#include <iostream>

#include "app/KfApplicationSetting.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "platform/file/ReplacingFile.h"

namespace Qivx::Zel2::QivKestoForge::KfLog {

namespace {

class SilentUsageLogLibrary : public UsageLogLibrary {
public:
    void Initialize(const UsageLogStart&) override {}
    void AddRecord(const std::string&, const std::string&) override {}
    void Release() override {}
    bool KeepsRecords() const override { return false; }
};

SilentUsageLogLibrary gSilentLibrary;
UsageLogLibrary* gLibrary = &gSilentLibrary;
bool gEnabled = false;
bool gStartInfoSent = false;
// An elapsed time, so a clock that steps meanwhile does not change it.
std::chrono::steady_clock::time_point gRunStart;
std::string gUserId;

constexpr const char* kSenderProgramName = "QivUsageLogSender";

QString Q(const std::string& text) { return QString::fromStdString(text); }

void AddRecord(const char* eventName, const QJsonObject& record)
{
    gLibrary->AddRecord(eventName, QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString());
}

std::string Md5Hex(const std::string& text) { return SprockQt::StringUtility::GetMd5Hash(text); }

// The processor vendor's short name, from the first processor's entry.
QString CpuVendor()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    QString vendor;
    // The first processor's entry is enough; the system makes the text of
    // every processor for a whole read, which costs the start-up about a
    // millisecond on a large machine.
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        for (const QByteArray& line : file.read(4096).split('\n')) {
            if (line.startsWith("vendor_id")) {
                vendor = QString::fromLatin1(line).section(QLatin1Char(':'), 1).trimmed();
                break;
            }
        }
    }
    static const std::pair<const char*, const char*> kVendors[] = {
        {"GenuineIntel", "Intel"}, {"AuthenticAMD", "AMD"},     {"TransmetaCPU", "Transmeta"},
        {"CyrixInstead", "Cyrix"}, {"CentaurHauls", "Centaur"},
    };
    for (const auto& [id, name] : kVendors) {
        if (vendor == QLatin1String(id))
            return QLatin1String(name);
    }
    return QStringLiteral("Unknown");
}

// Major, minor and build number of the running system.
QString SystemVersionText()
{
    QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    QStringList numbers;
    for (int i = 0; i < 3; ++i) {
        const QString part = i < parts.size() ? parts.at(i) : QString();
        int digits = 0;
        while (digits < part.size() && part.at(digits).isDigit())
            ++digits;
        numbers << QString::number(part.left(digits).toLong());
    }
    return numbers.join(QLatin1Char('.'));
}

} // namespace

void SetUsageLogLibrary(UsageLogLibrary* library) { gLibrary = library ? library : &gSilentLibrary; }

std::string GetUsageSettingsFilePath()
{
    const std::string settings = KfCore::KfApplicationSetting::GetSettingsFolder();
    return settings.substr(0, settings.rfind('/')) + "/Logging/QivKestoForgeQE_Logging_1_00_00.json";
}

std::string GetUsageDataFolder()
{
    const std::string settings = KfCore::KfApplicationSetting::GetSettingsFolder();
    return settings.substr(0, settings.rfind('/')) + "/Logging/data";
}

UsageSettings* LoadUsageSettings(const std::string& path)
{
    auto* settings = new UsageSettings();
    // Only a regular file: a FIFO there would hold up every start.
    QFile file;
    if (!SprockQt::FileUtility::OpenForReading(file, path, std::uint64_t{1} << 20)) {
        settings->fileWritable = !QFileInfo::exists(Q(path));
        return settings;
    }
    QJsonParseError error{};
    const QByteArray bytes = file.readAll();
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An empty file holds nothing to lose.
    if (!document.isObject() && !bytes.trimmed().isEmpty()) {
        // What it holds is no record of this program's: it stays as it is.
        settings->fileWritable = false;
        std::cerr << "The usage settings file \"" << path << "\" holds no JSON object ("
                  << error.errorString().toStdString() << "); it is left as it is." << std::endl;
        return settings;
    }
    const QJsonObject object = document.object();
    const auto found = object.constFind(QStringLiteral("ShowUsageStatisticsMessageEnabled"));
    if (found != object.constEnd())
        settings->showMessage = found->toBool(false) ? 1 : 0;
    return settings;
}

void SaveUsageSettings(const std::string& path, const UsageSettings* settings)
{
    if (!settings || !settings->fileWritable)
        return;
    QJsonObject object;
    object.insert(QStringLiteral("Version"), QStringLiteral("1.00.00"));
    object.insert(QStringLiteral("ShowUsageStatisticsMessageEnabled"), settings->showMessage != 0);
    const QFileInfo info(Q(path));
    if (!info.exists())
        QDir().mkpath(info.absolutePath());
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // Every exit writes the record, which hardly ever changes: an unchanged
    // file is left as it is. Emptying it first made the next run wait while
    // the disk took the last one's bytes.
    Platform::ReplacingFile file(path);
    file.KeepIdenticalFile();
    if (file.Open() && file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size())))
        file.Commit();
}

void InitializeUsageLog(const std::string& productName, const std::string& serviceHost, unsigned int serviceNumber,
                        const std::string& productCode, const std::string& version, int interval)
{
    UsageLogStart start;
    start.senderPath = QCoreApplication::applicationDirPath().toStdString() + "/" + kSenderProgramName;
    start.productName = productName;
    start.serviceHost = serviceHost;
    start.serviceNumber = serviceNumber;
    start.dataFolder = GetUsageDataFolder();
    start.productCode = productCode;
    start.version = version;
    start.interval = interval;
    QDir().mkpath(Q(start.dataFolder));
    gLibrary->Initialize(start);
    gEnabled = true;
}

void ReleaseUsageLog()
{
    if (!gEnabled)
        return;
    gLibrary->Release();
    gEnabled = false;
}

bool IsUsageLogEnabled() { return gEnabled; }
bool KeepsUsageRecords() { return gEnabled && gLibrary->KeepsRecords(); }
bool IsStartInfoSent() { return gStartInfoSent; }

void SendStartInfo(const std::string& country, const std::string& version, const std::string& userIdentifier)
{
    if (!gEnabled)
        return;
    gRunStart = std::chrono::steady_clock::now();
    SendPlatformInfo(country);
    SendAppInfo(version, userIdentifier);
    gStartInfoSent = true;
}

void SendPlatformInfo(const std::string& country)
{
    if (!KeepsUsageRecords())
        return;
    QJsonObject platform;
    // None of the named desktop system generations applies here.
    platform.insert(QStringLiteral("code_name"), QStringLiteral("Unknown"));
    platform.insert(QStringLiteral("country"), Q(country));
    platform.insert(QStringLiteral("cpu_vender"), CpuVendor());
    platform.insert(QStringLiteral("type"), QSysInfo::kernelType() == QLatin1String("linux") ? QStringLiteral("Linux")
                                                                                           : QSysInfo::kernelType());
    platform.insert(QStringLiteral("ver"), SystemVersionText());
    AddRecord("platform_info", QJsonObject{{QStringLiteral("platform"), platform}});
}

void SendAppInfo(const std::string& version, const std::string& userIdentifier)
{
    if (!KeepsUsageRecords())
        return;
    gUserId = Md5Hex(userIdentifier);
    const QStringList parts = Q(version).split(QLatin1Char('.'));
    auto part = [&](int index) { return index < parts.size() ? parts.at(index).toInt() : 0; };
    const QJsonObject ver{{QStringLiteral("build"), part(2)},
                          {QStringLiteral("full"), Q(version)},
                          {QStringLiteral("major"), part(0)},
                          {QStringLiteral("minor"), part(1)}};
    const QJsonObject app{{QStringLiteral("name"), QStringLiteral("QIVKestoForge")}, {QStringLiteral("ver"), ver}};
    AddRecord("app_info", QJsonObject{{QStringLiteral("app"), app}, {QStringLiteral("uid"), Q(gUserId)}});
}

void SendUsageEvent(const std::string& category, const std::string& key, const std::string& value, bool withUid)
{
    SendUsageEventFields(category, {{key, value}}, withUid);
}

void SendUsageEventFields(const std::string& category, std::vector<std::pair<std::string, std::string>> fields,
                          bool withUid)
{
    if (!KeepsUsageRecords())
        return;
    QJsonObject inner;
    for (const auto& [key, value] : fields)
        inner.insert(Q(key), Q(value));
    if (withUid)
        inner.insert(QStringLiteral("uid"), Q(gUserId));
    AddRecord("event", QJsonObject{{Q(category), inner}});
}

void SendProjectInfo(const std::string& status, const std::string& projectName, const std::string& keyText)
{
    if (!KeepsUsageRecords())
        return;
    QJsonObject project{{QStringLiteral("proj_name_hash"), Q(Md5Hex(projectName))}, {QStringLiteral("status"), Q(status)}};
    if (!keyText.empty())
        project.insert(QStringLiteral("proj_key_hash"), Q(Md5Hex(keyText)));
    AddRecord("project_info", QJsonObject{{QStringLiteral("project"), project}});
}

void SendExitInfo()
{
    if (!KeepsUsageRecords())
        return;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - gRunStart);
    const double elapsed = static_cast<double>(seconds.count());
    AddRecord("exit", QJsonObject{{QStringLiteral("elapsed_time"), elapsed}});
}

} // namespace Qivx::Zel2::QivKestoForge::KfLog
