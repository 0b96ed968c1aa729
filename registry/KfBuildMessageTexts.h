#pragma once

#include "registry/KfLocalizeMessageSets.h"

// The texts of the build messages that the conversions report by id. The
// level prefix ("ERR#", "WARN#") is part of a text; receivers of the build
// log sort lines by it.
namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeBuilds {

namespace BuildMessage {
inline constexpr GenerateMessages CategoryCueLimitsOverMaximum{74};
inline constexpr GenerateMessages DuplicatedCategoryId{75};
inline constexpr GenerateMessages SendBusNameNotFound{117};
inline constexpr GenerateMessages UnsupportedSoundGeneratorWaveform{124};
inline constexpr GenerateMessages CurrentConfigNotFound{136};
inline constexpr GenerateMessages TargetTypeNotImplemented{137};
inline constexpr GenerateMessages TavenReferenceNotCategory{138};
inline constexpr GenerateMessages TavenCategoryRandom{139};
inline constexpr GenerateMessages TavenWithoutGraph{142};
inline constexpr GenerateMessages MixerTavenDefaultValuesDiffer{150};
inline constexpr GenerateMessages MixerTavenGraphTypeInvalid{151};
inline constexpr GenerateMessages VoicePoolForChannelConfigMissing{160};
inline constexpr GenerateMessages OutputPortForChannelConfigMissing{163};
} // namespace BuildMessage

// Registers the build message set with the catalogue. Start-up only; a
// second call leaves the first registration in place.
void RegisterBuildMessages();

} // namespace Qivx::Zel2::QivKestoForge::KfLocalize::KfLocalizeBuilds
