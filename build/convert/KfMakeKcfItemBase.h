#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "build/convert/KfMakeBinaryItemBase.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {
class IKfEffectPluginHost;
} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCategory;
}

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

// The base of the configuration build's items. All items of one conversion
// share one state record, so that any of them can fail the conversion while
// the others go on and report their own errors.
class KfMakeKcfItemBase : public ConfigItem::KfMakeBinaryItemBase {
public:
    struct ConvertPropertys {
        // Control-usage bitmap of the category being converted.
        std::vector<std::uint8_t> CategoryWork;
        std::uint8_t IsPreviewUpdate = 0;
        // The target's preview does not run on the tool's own runtime.
        std::uint8_t UsesExternalRuntime = 0;
        // Cleared by every item that reports an error; warnings leave it.
        std::uint8_t Succeeded = 1;
        std::uint32_t SettingWorkSize = 0;
        std::uint32_t MaxSettingWorkSize = 0;
        // Decimal text of a category id to its build category.
        std::unordered_map<std::string, KfTomObjects::KfTomCategory*> CategoriesById;
    };

    KfMakeKcfItemBase() = default;
    // Shares the parent's state record and plug-in host.
    KfMakeKcfItemBase(const KfMakeKcfItemBase& parent) = default;
    KfMakeKcfItemBase& operator=(const KfMakeKcfItemBase&) = default;
    ~KfMakeKcfItemBase() override;

    const std::shared_ptr<ConvertPropertys>& GetProperties() const { return mProperties; }
    void SetProperties(std::shared_ptr<ConvertPropertys> properties) { mProperties = std::move(properties); }
    // The item's own host, else the one the program registered; null when
    // there is neither.
    IKfEffectPluginHost* GetEffectPluginHost() const;
    void SetEffectPluginHost(IKfEffectPluginHost* host) { mEffectPluginHost = host; }

private:
    std::shared_ptr<ConvertPropertys> mProperties;
    IKfEffectPluginHost* mEffectPluginHost = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
