#include "build/convert/KfMakeKcbItemBase.h"

#include "build/tom/KfTomCueSheet.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using KfTomObjects::KfTomKcfReference;

KfMakeKcbItemBase::KfMakeKcbItemBase(const ConfigItem::KfMakeBinaryItemBase& configItem)
    : ConfigItem::KfMakeBinaryItemBase(configItem)
{
}

KfMakeKcbItemBase::~KfMakeKcbItemBase() = default;

void KfMakeKcbItemBase::SetLanguageSettings(KfCore::KfOoLanguageSetting* languageSetting,
                                            LanguageSettings languageSettings)
{
    mLanguageSetting = languageSetting;
    mLanguageSettings = std::move(languageSettings);
}

std::uint16_t KfMakeKcbItemBase::FindOrAddKcfReference(KfTomObjects::KfTomCueSheet& cueSheet, std::int32_t type,
                                                       std::optional<std::string_view> name,
                                                       std::optional<std::int32_t> id,
                                                       std::optional<std::string_view> name2) const
{
    KfTomKcfReference::List references = cueSheet.GetKcfReferences();
    for (std::size_t position = 0; position < references.size(); ++position) {
        const KfTomKcfReference& reference = *references[position];
        if (reference.GetType() == type && (!name || reference.GetName() == *name) &&
            (!id || reference.GetId() == *id) && (!name2 || reference.GetName2() == *name2)) {
            return static_cast<std::uint16_t>(position);
        }
    }
    auto* reference = NewBuildObject<KfTomKcfReference>();
    if (reference == nullptr) {
        return KfTomObjects::kNoIndex16;
    }
    reference->SetType(type);
    if (name) {
        reference->SetName(std::string(*name));
    }
    if (name2) {
        reference->SetName2(std::string(*name2));
    }
    if (id) {
        reference->SetId(*id);
    }
    const auto position = static_cast<std::uint16_t>(references.size());
    references.push_back(reference);
    cueSheet.SetKcfReferences(std::move(references));
    return position;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
