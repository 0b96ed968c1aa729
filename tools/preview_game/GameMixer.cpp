#include "tools/preview_game/GameMixer.h"

#include "runtime/data/QivKestoExKcf.h"
#include "runtime/mixer/QivKestoExKsrDspBusSetting.h"

#include <cstdio>

namespace GameMixer {

namespace {

constexpr std::int32_t kRack = 0;

// The KCF's row of the setting named, or of its first one for the empty
// name.
bool FindSetting(const std::string& name, QivKestoExKcfDspSettingName* row)
{
    for (std::int32_t index = 0; qivKestoExKcf_GetDspBusSettingName(index, row) != 0; ++index)
        if (name.empty() || (row->name != nullptr && name == row->name))
            return true;
    return false;
}

} // namespace

bool Attach(const std::string& name, std::string* attached, std::string* error)
{
    attached->clear();
    QivKestoExKcfDspSettingName row{};
    if (!FindSetting(name, &row)) {
        if (name.empty())
            return true;
        *error = "the KCF has no DSP bus setting \"" + name + "\"";
        return false;
    }
    qivKestoExKsrRack_AttachDspBusSetting(kRack, row.name, nullptr, 0);
    if (!qivKestoExKsrRack_HasDspBusSetting(kRack)) {
        *error = std::string("rack 0 refused the DSP bus setting \"") + row.name + "\"";
        return false;
    }
    *attached = row.name;
    return true;
}

bool HasSnapshot(const std::string& name)
{
    const char* setting = qivKestoExKsrRack_GetDspBusSettingName(kRack);
    QivKestoExKcfDspSettingName row{};
    if (setting == nullptr || !FindSetting(setting, &row))
        return false;
    for (std::int32_t i = 0; i < row.numSnapshots; ++i) {
        const char* snapshot = nullptr;
        if (qivKestoExKcf_GetDspBusSnapshotName(row.firstSnapshot + i, &snapshot) != 0 && snapshot != nullptr &&
            name == snapshot)
            return true;
    }
    return false;
}

bool Start(const Choice& choice, std::string* error)
{
    std::string attached;
    if (!Attach(choice.setting, &attached, error))
        return false;
    if (!attached.empty()) {
        std::printf("mixer %s\n", attached.c_str());
        std::fflush(stdout);
    }
    if (!choice.snapshot.empty() && !HasSnapshot(choice.snapshot)) {
        *error = attached.empty() ? "the KCF has no DSP bus setting for the snapshot \"" + choice.snapshot + "\""
                                  : "the DSP bus setting \"" + attached + "\" has no snapshot \"" +
                                        choice.snapshot + "\"";
        return false;
    }
    return true;
}

void ApplySnapshot(const Choice& choice, bool* applied)
{
    if (*applied || choice.snapshot.empty())
        return;
    *applied = true;
    qivKestoExKsrRack_ApplyDspBusSnapshot(kRack, choice.snapshot.c_str(), choice.snapshotMs);
    std::printf("snapshot %s\n", choice.snapshot.c_str());
    std::fflush(stdout);
}

} // namespace GameMixer
