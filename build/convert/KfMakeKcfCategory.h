#pragma once

#include <cstdint>

#include "build/convert/KfMakeKcfItemBase.h"
#include "build/tom/KfTomConfig.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCategory;
class KfOoKavun;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

// Categories with their limits, TAVENs and control usage maps.
class KfMakeKcfTomCategoryList : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomCategoryList(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    // A category id used twice fails the conversion; both are converted.
    void Convert(Selka::Selka2Object* globalFolder);
    KfTomObjects::KfTomCategory* ConvertCategory(KfCore::KfOoCategory& category, std::int16_t groupIndex);
    // Counts the configuration's cue-limit lists and nodes on the way.
    KfTomObjects::KfTomCommand::List MakeCategoryCommands(const KfCore::KfOoCategory& category);
    void ConvertTavenLinks(const KfCore::KfOoCategory& category, KfTomObjects::KfTomTaven::List& tavens);
    KfTomObjects::KfTomCategory* NewTomCategory() const { return NewBuildObject<KfTomObjects::KfTomCategory>(); }
    // The preview's form: the category's values and commands only.
    void UpdateCategory(KfCore::KfOoCategory& category);
};

// Ducking and TAVEN-trigger settings between the converted categories.
class KfMakeKcfTomKavunList : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomKavunList(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    void Convert(Selka::Selka2Object* globalFolder);
    bool HasValidCategories(const KfCore::KfOoKavun& kavun) const;
    // Null when either category is missing from the converted ones.
    KfTomObjects::KfTomKavun* ConvertKavun(const KfCore::KfOoKavun& kavun);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
