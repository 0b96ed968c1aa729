#pragma once

#include "build/convert/KfMakeKcfItemBase.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoTargetConfigBase;
}

// The platform code and the global lists that come straight from folders of
// the global folder.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem {

class KfMakeKcfTomConfigTargetType : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomConfigTargetType(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    // A target without a platform code fails the conversion.
    void Convert(KfCore::KfOoTargetConfigBase* target);
};

class KfMakeKcfTomVoiceLimitGroupList : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomVoiceLimitGroupList(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    void Convert(Selka::Selka2Object* globalFolder);
};

class KfMakeKcfTomTavenControlList : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomTavenControlList(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    // Fills both control lists in folder order; the driver sorts them.
    void Convert(Selka::Selka2Object* globalFolder);
};

class KfMakeKcfTomGlobalTavenList : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomGlobalTavenList(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    void Convert(Selka::Selka2Object* globalFolder);
};

class KfMakeKcfTomGameVariableList : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomGameVariableList(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    void Convert(Selka::Selka2Object* globalFolder);
};

// Selector labels become consecutive string values of the configuration.
class KfMakeKcfTomSelectorList : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomSelectorList(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}
    void Convert(Selka::Selka2Object* globalFolder);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcfItem
