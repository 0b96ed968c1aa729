#pragma once

#include <string>
#include <utility>
#include <vector>

// Usage statistics: records of what runs and which projects are used (by
// digest, never by name), kept as JSON texts for a usage-statistics library,
// and a small settings file read at start-up and written back at exit.
// Everything here runs on the main thread.
namespace Qivx::Zel2::QivKestoForge::KfLog {

struct UsageSettings {
    unsigned char showMessage = 1;
    unsigned char secondFlag = 1;
    // When 1, switching a project to binauralizer type 3 makes sure the
    // start records were sent.
    unsigned char binauralizerStart = 1;
    std::string serviceHost = "localhost";
    unsigned int serviceNumber = 16410;
    int interval = 3600000;
    // False when the file is there but holds no JSON object: the exit
    // leaves it as it is rather than writing the defaults over it.
    bool fileWritable = true;
};

// What the usage-statistics library is started with.
struct UsageLogStart {
    std::string senderPath;
    std::string productName;
    std::string serviceHost;
    unsigned int serviceNumber = 0;
    std::string dataFolder;
    std::string productCode;
    std::string version;
    int interval = 0;
};

// The outside library that would send the records. This program sends
// nothing and opens no connection: the library in use keeps no record.
class UsageLogLibrary {
public:
    virtual ~UsageLogLibrary() = default;
    virtual void Initialize(const UsageLogStart& start) = 0;
    virtual void AddRecord(const std::string& eventName, const std::string& json) = 0;
    virtual void Release() = 0;
    // Whether the records given are kept. A library that keeps none is given
    // none, which spares the start the look at the system that the start
    // records take (processor, system version, country, user).
    virtual bool KeepsRecords() const { return true; }
};

// Replaces the library (null restores the one that keeps nothing); not owned.
void SetUsageLogLibrary(UsageLogLibrary* library);

// The defaults, with the show-message flag from the file when it holds it.
UsageSettings* LoadUsageSettings(const std::string& path);
// {"Version": "1.00.00", "ShowUsageStatisticsMessageEnabled": flag},
// indented; a file that cannot be written, or that the load found holding
// no JSON object, is skipped.
void SaveUsageSettings(const std::string& path, const UsageSettings* settings);
std::string GetUsageSettingsFilePath();
std::string GetUsageDataFolder();

void InitializeUsageLog(const std::string& productName, const std::string& serviceHost, unsigned int serviceNumber,
                        const std::string& productCode, const std::string& version, int interval);
void ReleaseUsageLog();
bool IsUsageLogEnabled();
// The log is started and its library keeps the records it is given.
bool KeepsUsageRecords();
bool IsStartInfoSent();

// The record functions do nothing until the log is initialised.
void SendStartInfo(const std::string& country, const std::string& version, const std::string& userIdentifier);
void SendPlatformInfo(const std::string& country);
void SendAppInfo(const std::string& version, const std::string& userIdentifier);
void SendUsageEvent(const std::string& category, const std::string& key, const std::string& value, bool withUid);
void SendUsageEventFields(const std::string& category, std::vector<std::pair<std::string, std::string>> fields,
                          bool withUid);
// An empty key text gives no "proj_key_hash".
void SendProjectInfo(const std::string& status, const std::string& projectName, const std::string& keyText);
void SendExitInfo();

} // namespace Qivx::Zel2::QivKestoForge::KfLog
