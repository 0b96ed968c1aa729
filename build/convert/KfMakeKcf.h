#pragma once

#include <memory>

#include "build/convert/KfMakeKcfItemBase.h"
#include "build/tom/KfTomConfig.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoProjectV2;
class KfOoTargetConfigBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {

// Turns a project's configuration into one configuration root: runs the
// configuration items in their fixed order, sorts the root's lists into the
// order the binary needs and stamps the digest that cue sheets refer to. One
// driver serves one conversion.
class KfMakeKcf {
public:
    class KcfProperties : public KfMakeBinary::KcfItem::KfMakeKcfItemBase {};

    explicit KfMakeKcf(KfMakeBinary::IKfEffectPluginHost* pluginHost = nullptr);
    ~KfMakeKcf();

    // Null when the conversion failed; every item has reported by then.
    std::shared_ptr<KfTomConfig> MakeTomConfig(Selka::Selka2Object* globalFolder, KfCore::KfOoTargetConfigBase* target,
                                               KfCore::KfOoProjectV2* project, std::int32_t codeGenType);
    // What one changed object yields, for a preview update; null for a kind
    // that cannot be updated alone.
    std::shared_ptr<KfTomConfig> UpdateTomConfig(Selka::Selka2Object* object, KfCore::KfOoTargetConfigBase* target,
                                                 KfCore::KfOoProjectV2* project, std::int32_t codeGenType);

    KcfProperties& GetItemPrototype() { return ItemPrototype; }
    const std::shared_ptr<KfTomConfig>& GetConfig() const { return Config; }

    // Set by the caller before a conversion; an empty one prints to standard output.
    KfMakeBinary::ConfigItem::TextCallback MessageCallback;
    KfMakeBinary::ConfigItem::TextCallback WarningCallback;
    KfMakeBinary::ConfigItem::TextCallback DebugCallback;

private:
    void SetCallbackFunction();
    void SetCharacterEncoding(const KfCore::KfOoProjectV2* project);
    void SetUsesExternalRuntime(Selka::Selka2Object* anyProjectObject, KfCore::KfOoTargetConfigBase* target);
    void ConvertItems(KfCore::KfOoProjectV2* project, Selka::Selka2Object* globalFolder);
    void SortItems();

    std::shared_ptr<KfTomConfig> Config;
    KcfProperties ItemPrototype;
};

} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects
