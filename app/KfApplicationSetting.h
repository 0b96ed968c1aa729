#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "project/core/KfCoreComponent.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfCoreManager;
class KfOoListPaneSettings;
class KfOoMidiSettings;
class KfOoTargetPreviewSettingFolder;
class KfOoToolConfig;

// The interface font chosen in the settings store; a size of 0 or below
// keeps the default size.
struct KfUiFont {
    std::string family;
    int pointSize = -1;
};

// -1, 0 or 1 as the decimal digits of `a` read as a number are less than,
// equal to or greater than those of `b` ("Config_1_09_00" reads 10900).
int CompareVersionText(const std::string& a, const std::string& b);

// The user's tool settings between runs: a versioned folder below the
// user's data folder, carried over from an older version's folder on the
// first run of this one, whose four settings trees (tool configuration,
// preview targets, list panes, MIDI assignments) are loaded into the core
// manager at start-up, with defaults for missing ones, and written back at
// exit. A small INI store answers the interface locale, font and parallel
// encoding.
class KfApplicationSetting : public KfCoreComponent {
public:
    KfApplicationSetting() = default;

    std::string GetName() const override { return "KfApplicationSetting"; }
    void SetName(const std::string&) override {}
    const TypeInfo& GetTypeInfo() const override;

    void LoadApplicationSettings();
    void SaveApplicationSettings();
    void ReleaseApplicationSettings();

    // The folder carried over from in this run; empty when none was.
    const std::string& GetPreviousVersionFolderName() const { return previousFolderName_; }

    static std::string GetApplicationDataFolder();
    static std::string GetSettingsFolderName();
    static std::string GetSettingsFolder();
    static std::string GetToolConfigPath();
    static std::string GetListPaneSettingsPath();
    static std::string GetPreviewSettingsPath();
    static std::string GetMidiSettingsPath();
    static std::string GetSettingsStorePath();

    // The stored "locale", or `defaultLocale` when it is missing or "auto".
    static std::string GetLocale(const std::string& defaultLocale);
    static KfUiFont GetUiFont();

    // Writes one settings tree, creating its folder; a file that already
    // holds exactly that text is left as it is. False without a core manager
    // or an object (the latter reported as an error log).
    static bool SaveSettingsFile(const std::string& path, Selka::Selka2Object* object, KfCoreManager* manager);


private:
    KfCoreManager* GetCoreManager() const;
    void MigratePreviousSettings();
    void LoadToolConfig();
    void LoadPreviewSetting();
    void LoadListPaneSettings();
    void LoadMidiSettings();
    KfOoTargetPreviewSettingFolder* CreateDefaultPreviewSettings();
    // A settings file that does not load and could not be kept aside: this
    // run never writes over it.
    void HoldBack(const std::string& path);
    // A settings file that loaded with defaults for values that do not read:
    // kept aside before a save writes the defaults, or else held back.
    void KeepFileOfUnreadValues(const std::string& path, bool unread);

    std::string previousFolderName_;
    std::set<std::string> heldBack_;
};

bool KfApplicationSetting_IsParallelEncodeEnabled();
// How many clients the script server serves at once: the store's
// "ScriptServerMaxConnections", never below 128.
int KfApplicationSetting_GetScriptServerConnectionLimit();
// The key code of Public targets (their cache files are named by it): the
// store's "PublicKeyCode", a non-zero 64-bit number in
// decimal or with "0x" in hexadecimal; `fallback` where none is set, or
// none that reads as such.
std::uint64_t KfApplicationSetting_GetPublicKeyCode(std::uint64_t fallback);

} // namespace Qivx::Zel2::QivKestoForge::KfCore
