#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/utilities/FileUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "preview/KfPreviewFinders.h"
#include "project/KfModelIncludes.h"

// The objects a preview operation works on, found from the object it is
// given.
namespace Qivx::Zel2::QivKestoForge::KfPreview {

// The object itself or its nearest ancestor of the class.
inline KfCore::KfOoCueSynthCue* CueOf(const Selka::Selka2Object* object)
{
    return KfCore::FindParentObject<KfCore::KfOoCueSynthCue>(const_cast<Selka::Selka2Object*>(object), false, true);
}

inline KfCore::KfOoCueSheet* CueSheetOf(const Selka::Selka2Object* object)
{
    return KfCore::FindParentObject<KfCore::KfOoCueSheet>(const_cast<Selka::Selka2Object*>(object), false, true);
}

// The nearest sub-synth, else the cue.
inline Selka::Selka2Object* UnitOf(const Selka::Selka2Object* object)
{
    auto* at = const_cast<Selka::Selka2Object*>(object);
    if (auto* subSynth = KfCore::FindParentObject<KfCore::KfOoCueSynthSubSynth>(at, false, true))
        return subSynth;
    return CueOf(object);
}

// A stream bank is attached and detached by its file name without extension.
inline std::string BankName(const std::string& path)
{
    std::string name = SprockQt::FileUtility::GetFileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

template <class T>
bool IsExactly(const Selka::Selka2Object* object)
{
    return object != nullptr && object->GetTypeInfo() == KfCore::StaticTypeInfoOf<T>();
}

inline bool Holds(const std::vector<Selka::Selka2Object*>& list, const Selka::Selka2Object* object)
{
    return object != nullptr && std::find(list.begin(), list.end(), object) != list.end();
}

inline std::int32_t ClampedSize(long long bytes)
{
    return static_cast<std::int32_t>(std::clamp(bytes, 0LL, 0x7FFFFFFFLL));
}

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
