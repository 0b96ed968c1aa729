#pragma once

#include <cstdint>
#include <string>

// The mixer a game plays through: a DSP bus setting of the registered KCF on
// rack 0, and its snapshots.
namespace GameMixer {

// What the command line chose: the setting (empty: the KCF's first) and the
// snapshot applied once playback runs (empty: none).
struct Choice {
    std::string setting;
    std::string snapshot;
    std::int32_t snapshotMs = 0;
};

// Attaches the setting named, or the KCF's first one when the name is
// empty, to rack 0; `attached` receives its name (empty when the KCF has
// none and none was named). False, with the reason, when the named setting
// is not in the KCF or the rack refused it.
bool Attach(const std::string& name, std::string* attached, std::string* error);

// Whether the setting attached to rack 0 has a snapshot of that name.
bool HasSnapshot(const std::string& name);

// Attaches the chosen setting and checks that it has the chosen snapshot;
// prints "mixer <name>" for an attached setting.
bool Start(const Choice& choice, std::string* error);

// Moves rack 0's buses to the chosen snapshot, once; prints "snapshot
// <name>".
void ApplySnapshot(const Choice& choice, bool* applied);

} // namespace GameMixer
