#pragma once

#include <cstdint>
#include <vector>

#include "build/convert/KfMakeKcbItemBase.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

// String values of named project objects, with their positions in a list of
// string values (the item's cue sheet's, or that of the cue sheet built
// before). A position stays unchanged when the list lacks the value.
class KfMakeTomStringValue : public KfMakeKcbItemBase {
public:
    using StringValues = std::vector<KfTomObjects::KfTomStringValue*>;

    explicit KfMakeTomStringValue(const KfMakeKcbItemBase& item) : KfMakeKcbItemBase(item) {}

    // The value of the object's name; of the empty text without an object.
    static KfTomObjects::KfTomStringValue* MakeNameStringValue(const KfMakeKcbItemBase& item,
                                                               const Selka::Selka2Object* object);
    // A DSP-setting snapshot by its own and its setting's name.
    static KfTomObjects::KfTomStringValue* GetSnapshotIndex(const KfMakeKcbItemBase& item, const StringValues& list,
                                                            const Selka::Selka2Object* object, std::int32_t& index,
                                                            std::uint16_t* refIndex = nullptr);
    // `index` is -1 unless the list holds the value.
    static void GetDspSettingIndex(const KfMakeKcbItemBase& item, const StringValues& list,
                                   const Selka::Selka2Object* object, std::int32_t& index);
    static void GetSelectorIndex(const KfMakeKcbItemBase& item, const StringValues& list,
                                 const Selka::Selka2Object* object, std::int32_t& index);
    // The selector (the label's parent) and the label; each -1 unless found.
    static void GetSelectorLabelIndices(const KfMakeKcbItemBase& item, const StringValues& list,
                                        const Selka::Selka2Object* label, std::int32_t& selectorIndex,
                                        std::int32_t& labelIndex, std::uint16_t* refIndex = nullptr);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
