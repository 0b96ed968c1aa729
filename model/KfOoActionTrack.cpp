#include "model/KfOoActionTrack.h"

#include <typeinfo>

#include "framework/objects/Selka2Text.h"
#include "framework/objects/Selka2Tree.h"
#include "model/KfCachedValue.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

// The object's name, or for a placeholder (a name that is a path) the part
// after its last "/"; empty for no object.
std::string ShortName(const Selka::Selka2Object* object)
{
    if (!object)
        return std::string();
    if (Selka::IsNameAbsolutePath(object))
        return Selka::GetLastPathComponent(object->GetName());
    return object->GetName();
}

// Whether the condition matches cue names with a pattern (a prefix or a suffix).
bool IsPatternCondition(ConditionType condition)
{
    return condition == ConditionType::StartsWith || condition == ConditionType::EndsWith;
}

// Whether a name fits the identification text under the condition; nothing
// fits "Matches".
bool FitsIdentification(const std::string& name, const std::string& text, ConditionType condition)
{
    switch (condition) {
    case ConditionType::StartsWith:
        return Selka::StartsWith(name, text);
    case ConditionType::EndsWith:
        return Selka::EndsWith(name, text);
    default:
        return false;
    }
}

// What a target is, by its class alone. Saving reads several fields of every
// action track that each depend on it, and the casts that answer cost far
// more than the rest of those getters; the classes of one tree's targets are
// few, so the last one's answer is kept.
enum class TargetKind : unsigned char { None, Cue, Track, Category, OtherSynth, Other };

TargetKind KindOf(const KfOoBase* target)
{
    if (!target)
        return TargetKind::None;
    thread_local const std::type_info* lastType = nullptr;
    thread_local TargetKind lastKind = TargetKind::Other;
    const std::type_info* type = &typeid(*target);
    if (type == lastType)
        return lastKind;
    TargetKind kind = TargetKind::Other;
    if (dynamic_cast<const KfOoCueSynthCue*>(target))
        kind = TargetKind::Cue;
    else if (dynamic_cast<const KfOoCueSynthTrack*>(target))
        kind = TargetKind::Track;
    else if (dynamic_cast<const KfOoCategory*>(target))
        kind = TargetKind::Category;
    else if (dynamic_cast<const KfOoCueSynth*>(target))
        kind = TargetKind::OtherSynth;
    lastType = type;
    lastKind = kind;
    return kind;
}

bool IsSynth(TargetKind kind)
{
    return kind == TargetKind::Cue || kind == TargetKind::Track || kind == TargetKind::OtherSynth;
}

// The name of the nearest cue sheet above `object`, empty when there is none.
std::string CueSheetNameAbove(KfOoBase* object)
{
    const KfOoCueSheet* cueSheet = Selka::FindAncestorOf<KfOoCueSheet>(object, true);
    return cueSheet ? cueSheet->GetName() : std::string();
}

} // namespace

KfOoCueSynthActionTrackBase::KfOoCueSynthActionTrackBase()
{
    SetObjectColor(QivColor(200, 40, 120, 200));
    SetRegisterdEncodedFileSize(0);
}

int KfOoCueSynthActionTrack::GetIndexAmongSameTypeSiblings(const Selka::Selka2Object* object)
{
    if (!object || !object->GetParent())
        return -1;
    int index = 0;
    for (const Selka::Selka2Object* sibling = object->GetParent()->GetFirstChild(); sibling && sibling != object;
         sibling = sibling->GetNextSibling()) {
        if (typeid(*sibling) == typeid(KfOoCueSynthTrack) && !static_cast<const KfOoCueSynthTrack*>(sibling)->GetOmit())
            ++index;
    }
    return index;
}

int KfOoCueSynthActionTrack::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    if (fieldName != "TargetName")
        return KfOoCueSynthActionTrackBase::CheckFieldValue(fieldName, value);
    const std::string* pattern = ReadProposedValue<std::string>(value);
    if (!pattern)
        return FieldCheckInvalidValue;
    if (!IsPatternCondition(mTargetIdentificationCondition))
        return FieldCheckAccepted;
    return FitsIdentification(ShortName(mTargetObject), *pattern, mTargetIdentificationCondition)
               ? FieldCheckAccepted
               : FieldCheckNotSettable;
}

bool KfOoCueSynthActionTrack::IsEditable(const std::string& fieldName) const
{
    if (fieldName == "TargetName" || fieldName == "IncludingCueSheetName")
        return GetTargetObjectType() == TargetObjectType::Cue &&
               mTargetIdentificationCondition != ConditionType::Matches;
    if (fieldName == "TargetIdentificationCondition")
        return GetTargetObjectType() == TargetObjectType::Cue;
    return KfOoCueSynthActionTrackBase::IsEditable(fieldName);
}

void KfOoCueSynthActionTrack::SetTargetObject(KfOoBase* target)
{
    // An empty identification text has nothing to clear: the paths are not
    // compared then.
    if (!mTargetIdentificationText.empty() && mTargetObject && target && !Selka::IsNameAbsolutePath(target) &&
        target->GetPath() != mTargetObject->GetPath() &&
        !FitsIdentification(target->GetName(), mTargetIdentificationText, mTargetIdentificationCondition)) {
        mTargetIdentificationText.clear();
    }
    mTargetObject = target;
    RefreshTargetInfo();
}

void KfOoCueSynthActionTrack::RefreshTargetInfo()
{
    KfOoBase* target = mTargetObject;
    if (!target) {
        mTargetObjectType = TargetObjectType::None;
        mTargetIdentificationText.clear();
        mCueSeetNameOfTargetObject.clear();
    } else if (Selka::IsNameAbsolutePath(target)) {
        // Keeps what was loaded until the placeholder is resolved.
        return;
    } else if (const TargetKind kind = KindOf(target); kind == TargetKind::Cue) {
        auto* cue = static_cast<KfOoCueSynthCue*>(target);
        mTargetObjectType = TargetObjectType::Cue;
        mTargetId = cue->GetCueID();
        mCueSeetNameOfTargetObject = CueSheetNameAbove(cue);
    } else if (kind == TargetKind::Track) {
        mTargetObjectType = TargetObjectType::Track;
        mTargetIdentificationText.clear();
        mTargetId = kNoTargetId;
        mCueSeetNameOfTargetObject = CueSheetNameAbove(target);
        mCueIdOfTargetObject = 0;
        mTargetTrackIndex = GetIndexAmongSameTypeSiblings(target);
        return;
    } else if (kind == TargetKind::Category) {
        auto* category = static_cast<KfOoCategory*>(target);
        mTargetObjectType = TargetObjectType::Category;
        mTargetIdentificationText.clear();
        mTargetId = category->GetCategoryId();
        mCueSeetNameOfTargetObject.clear();
    } else {
        return;
    }
    mCueIdOfTargetObject = 0;
    mTargetTrackIndex = -1;
}

const TargetObjectType& KfOoCueSynthActionTrack::GetTargetObjectType() const
{
    switch (KindOf(mTargetObject)) {
    case TargetKind::None: return StoreCachedValue(mTargetObjectType, TargetObjectType::None);
    case TargetKind::Cue: return StoreCachedValue(mTargetObjectType, TargetObjectType::Cue);
    case TargetKind::Track: return StoreCachedValue(mTargetObjectType, TargetObjectType::Track);
    case TargetKind::Category: return StoreCachedValue(mTargetObjectType, TargetObjectType::Category);
    default: break;
    }
    // Any other target keeps the loaded type, except a category that is gone.
    return UpdateCachedValue(mTargetObjectType, [](TargetObjectType type) {
        return type == TargetObjectType::Category ? TargetObjectType::None : type;
    });
}

const std::string& KfOoCueSynthActionTrack::GetTargetName() const
{
    if (!mTargetIdentificationText.empty() && GetTargetObjectType() == TargetObjectType::Cue &&
        mTargetIdentificationCondition != ConditionType::Matches)
        return mTargetIdentificationText;
    return StoreCachedValue(mTargetName, ShortName(mTargetObject));
}

void KfOoCueSynthActionTrack::SetTargetName(std::string name)
{
    if (mTargetIdentificationCondition != ConditionType::Matches)
        mTargetIdentificationText = std::move(name);
}

void KfOoCueSynthActionTrack::SetTargetIdentificationCondition(ConditionType condition)
{
    mTargetIdentificationCondition = condition;
    if (!IsPatternCondition(condition))
        return;
    if (mTargetObject && !mTargetIdentificationText.empty() &&
        !FitsIdentification(ShortName(mTargetObject), mTargetIdentificationText, condition))
        mTargetIdentificationText.clear();
}

const unsigned int& KfOoCueSynthActionTrack::GetTargetId() const
{
    const KfOoBase* target = mTargetObject;
    const TargetKind kind = KindOf(target);
    if (kind == TargetKind::Cue)
        return StoreCachedValue(mTargetId, static_cast<const KfOoCueSynthCue*>(target)->GetCueID());
    if (kind == TargetKind::Category)
        return StoreCachedValue(mTargetId, static_cast<const KfOoCategory*>(target)->GetCategoryId());
    if (kind == TargetKind::None || IsSynth(kind))
        return StoreCachedValue(mTargetId, kNoTargetId);
    // Any other target keeps the loaded id.
    return mTargetId;
}

const unsigned int& KfOoCueSynthActionTrack::GetCueIdOfTargetObject() const
{
    return StoreCachedValue(mCueIdOfTargetObject,
                            GetTargetObjectType() == TargetObjectType::Cue ? GetTargetId() : kNoTargetId);
}

const int& KfOoCueSynthActionTrack::GetTargetTrackIndex() const
{
    const KfOoBase* target = mTargetObject;
    const TargetKind kind = KindOf(target);
    if (kind == TargetKind::Track)
        return StoreCachedValue(mTargetTrackIndex, GetIndexAmongSameTypeSiblings(target));
    if (kind != TargetKind::Other)
        return StoreCachedValue(mTargetTrackIndex, -1);
    // Any other target keeps the loaded index.
    return mTargetTrackIndex;
}

const std::string& KfOoCueSynthActionTrack::GetCueSeetNameOfTargetObject() const
{
    if (IsSynth(KindOf(mTargetObject)))
        return StoreCachedValue(mCueSeetNameOfTargetObject, CueSheetNameAbove(mTargetObject));
    return mCueSeetNameOfTargetObject;
}

const std::string& KfOoCueSynthActionTrack::GetCueSheetName() const
{
    const bool named = mTargetIdentificationCondition == ConditionType::Matches || mIncludingCueSheetName;
    return StoreCachedValue(mCueSheetName, named ? GetCueSeetNameOfTargetObject() : std::string());
}

const std::string& KfOoCueSynthSelectorActionTrack::GetTargetObjectName() const
{
    return StoreCachedValue(mTargetObjectName, ShortName(mTargetObject));
}

const std::string& KfOoCueSynthMixerActionTrack::GetTargetObjectName() const
{
    return StoreCachedValue(mTargetObjectName, ShortName(mTargetObject));
}

KfOoCueSynthLinkBase::KfOoCueSynthLinkBase()
{
    SetBusSendExUseFlag0(false);
}

void KfOoCueSynthExternalSynthLink::SetExternalLinkCueName(std::string name)
{
    mExternalCueName = name;
    SetDisplayName(std::move(name));
}

const bool& KfOoCueSynthExternalSynthLink::GetIsLinkCueSheetRestored() const
{
    return StoreCachedValue(mIsLinkCueSheetRestored, mLinkCueSheet && !Selka::IsNameAbsolutePath(mLinkCueSheet));
}

const std::string& KfOoCueSynthExternalSynthLink::RefreshLinkedCueSheetName()
{
    GetIsLinkCueSheetRestored();
    mLinkedCueSheetName = ShortName(mLinkCueSheet);
    return mLinkedCueSheetName;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
