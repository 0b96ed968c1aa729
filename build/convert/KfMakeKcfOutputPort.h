#pragma once

#include <string>

#include "build/convert/KfMakeKcfItemBase.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoDspSetting;
class KfOoProjectV2;
class KfOoTargetConfigBase;
enum class ChannelConfiguration : int;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

class KfMakeKcfTomOutputPortList : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomOutputPortList(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    void Convert(Selka::Selka2Object* globalFolder);
};

// The speaker layout of every channel count, after checking that the
// project's special layouts have the voice pools and ports they play through.
class KfMakeKcfTomChannelConfigList : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomChannelConfigList(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    // Failed checks fail the conversion; the list is made all the same.
    void Convert(KfCore::KfOoProjectV2* project);
    bool CheckVoicePool(KfCore::KfOoProjectV2* project, KfCore::ChannelConfiguration code);
    bool CheckOutputPort(KfCore::KfOoProjectV2* project, KfCore::ChannelConfiguration code,
                         const std::string& reservedName);
    void AddChannelConfig(int channels, KfCore::ChannelConfiguration code);
};

// The layout written for a setting: ACN/SN3D codes as their FuMa order, the
// reordered 7.1 family as its base layout, anything unknown as 0.
std::int32_t ReduceChannelConfiguration(KfCore::ChannelConfiguration code);
// The display text of a layout, its value's name when it has none.
std::string ChannelConfigurationText(KfCore::ChannelConfiguration code);

// Resource limits and the default DSP setting of the configuration.
class KfMakeKcfTomRegistrationOptions : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomRegistrationOptions(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    void Convert(KfCore::KfOoProjectV2* project, KfCore::KfOoTargetConfigBase* target,
                 KfCore::KfOoDspSetting* defaultSetting);
};

// What the runtime sets up when it registers the configuration: voice pools,
// ambisonics, dedicated outputs, channel orders and the binauralizer.
class KfMakeKcfTomBehaviorAtKcfRegistration : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomBehaviorAtKcfRegistration(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    void Convert(KfCore::KfOoProjectV2* project, Selka::Selka2Object* globalFolder);
};

// True for an unset version (a part of -1) and for 1.31.4.0 and newer.
bool IsVersionAtLeast_1_31_4(const ConfigItem::FormatVersion& version);
// The same four parts packed into 64 bits, major in the lowest 16 bits.
bool IsPackedVersionAtLeast_1_31_4(std::uint64_t packed);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
