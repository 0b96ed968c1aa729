#include "model/KfOoAction.h"

#include <typeinfo>

#include "framework/objects/Selka2Tree.h"
#include "model/KfCachedValue.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoTrack.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

// Every colour an action sets is opaque.
QivColor ActionColor(int red, int green, int blue)
{
    return QivColor(255, red, green, blue);
}

QivColor RoyalBlue()
{
    return ActionColor(65, 105, 225);
}

QivColor HapticGreen()
{
    return ActionColor(0, 255, 0);
}

QivColor MidiBlue()
{
    return ActionColor(65, 205, 225);
}

constexpr auto kBusSendArbitrary = static_cast<TavenControlGraphType>(29);

// The action track that holds the action, when its parent is one.
const KfOoCueSynthActionTrack* ParentActionTrack(const KfOoActionBase& action)
{
    return dynamic_cast<const KfOoCueSynthActionTrack*>(action.GetParent());
}

} // namespace

KfOoActionBase::KfOoActionBase()
{
    mCanEditColor = false;
}

void KfOoActionBase::InitAction(Actions type, const QivColor& color)
{
    SetActionType(type);
    SetObjectColor(color);
}

KfOoActionVibrelBase::KfOoActionVibrelBase()
{
    SetObjectColor(HapticGreen());
}

const std::string& KfOoActionVibrelEffectBase::GetEffectName() const
{
    const bool none = mDisplayEffectName.empty() || mDisplayEffectName == "None";
    return StoreCachedValue(mEffectName, none ? std::string() : mDisplayEffectName);
}

KfOoActionStart::KfOoActionStart()
{
    InitAction(Actions::Start, RoyalBlue());
}

const unsigned int& KfOoActionStart::GetStartBlockIndex() const
{
    unsigned int blockIndex = kNoBlockIndex;
    const KfOoCueSynthActionTrack* track = ParentActionTrack(*this);
    if (mStartBlock && track && track->GetTargetObjectType() == TargetObjectType::Cue) {
        const int index = Selka::GetIndexAmongSameType(mStartBlock);
        if (index >= 0)
            blockIndex = static_cast<unsigned int>(index);
    }
    return StoreCachedValue(mStartBlockIndex, blockIndex);
}

KfOoActionStop::KfOoActionStop()
{
    InitAction(Actions::Stop, ActionColor(34, 139, 34));
}

KfOoActionPause::KfOoActionPause()
{
    InitAction(Actions::Pause, RoyalBlue());
}

KfOoActionResume::KfOoActionResume()
{
    InitAction(Actions::Resume, RoyalBlue());
}

KfOoActionMute::KfOoActionMute()
{
    InitAction(Actions::Mute, ActionColor(165, 42, 42));
    SetDelayTimeMS(0.0);
}

const std::string& KfOoActionMute::GetTrackName() const
{
    const KfOoCueSynthActionTrack* track = ParentActionTrack(*this);
    const KfOoBase* target = track ? track->GetTargetObject() : nullptr;
    const Selka::Selka2Object* named = nullptr;
    int count = 0;
    for (const Selka::Selka2Object* child = target ? target->GetFirstChild() : nullptr; child && !named;
         child = child->GetNextSibling()) {
        if (typeid(*child) == typeid(KfOoCueSynthTrack) && count++ == mTrackIndex)
            named = child;
    }
    return StoreCachedValue(mTrackName, named ? named->GetName() : std::string());
}

KfOoActionPlaybackParam::KfOoActionPlaybackParam()
{
    InitAction(Actions::PlaybackParam, RoyalBlue());
}

bool KfOoActionPlaybackParam::IsEditable(const std::string& fieldName) const
{
    if (fieldName == "SendBusName")
        return mParameterType == kBusSendArbitrary;
    return KfOoActionBase::IsEditable(fieldName);
}

bool KfOoActionPlaybackParam::IsFieldVisible(const std::string& fieldName) const
{
    if (fieldName == "SendBusName")
        return mParameterType == kBusSendArbitrary;
    return KfOoActionBase::IsFieldVisible(fieldName);
}

KfOoBusMap* const& KfOoActionPlaybackParam::GetBusMap() const
{
    KfOoBusMap* found = nullptr;
    for (Selka::Selka2Object* child = GetFirstChild(); child && !found; child = child->GetNextSibling())
        found = dynamic_cast<KfOoBusMap*>(child);
    return StoreCachedValue(mChildBusMap, found);
}

KfOoBusMap* KfOoActionPlaybackParam::GetInheritedBusMap() const
{
    return FindTavenBusMapBelow(TopOfTree(this));
}

const std::string& KfOoActionPlaybackParam::GetSendBusName() const
{
    PassSendBusNameToBusMap();
    return mSendBusName;
}

void KfOoActionPlaybackParam::SetSendBusName(std::string name)
{
    mSendBusName = std::move(name);
    PassSendBusNameToBusMap();
}

void KfOoActionPlaybackParam::PassSendBusNameToBusMap() const
{
    // Once the two agree, a read writes nothing.
    KfOoBusMap* busMap = GetBusMap();
    if (busMap && busMap->GetDspBusName0() != mSendBusName)
        busMap->SetDspBusName0(mSendBusName);
}

KfOoActionSetSelectorLabel::KfOoActionSetSelectorLabel()
{
    InitAction(Actions::SetSelectorLabel, RoyalBlue());
}

KfOoActionAutomationStart::KfOoActionAutomationStart()
{
    InitAction(Actions::AutomationStart, RoyalBlue());
}

KfOoActionPlayerFader::KfOoActionPlayerFader()
{
    InitAction(Actions::PlayerFader);
}

KfOoActionVibrelEffect::KfOoActionVibrelEffect()
{
    InitAction(Actions::VibrelEffect, HapticGreen());
}

KfOoActionHapticTsEffect::KfOoActionHapticTsEffect()
{
    InitAction(Actions::VibrelTsEffect, ActionColor(50, 205, 50));
}

KfOoActionVibrelStop::KfOoActionVibrelStop()
{
    InitAction(Actions::VibrelStop, HapticGreen());
}

KfOoActionMIDIProgramChange::KfOoActionMIDIProgramChange()
{
    InitAction(Actions::MIDIProgramChange, MidiBlue());
}

KfOoActionMIDICC::KfOoActionMIDICC()
{
    InitAction(Actions::MIDIControlChange, MidiBlue());
}

KfOoActionNextDestinationBlock::KfOoActionNextDestinationBlock()
{
    InitAction(Actions::BlockTransition);
}

const int& KfOoActionNextDestinationBlock::GetBlockIndex() const
{
    return StoreCachedValue(mBlockIndex, Selka::GetIndexAmongSameType(mTargetBlock));
}

KfOoActionSetGlobalReferenceLabel::KfOoActionSetGlobalReferenceLabel()
{
    InitAction(Actions::SetGlobalReferenceLabel, RoyalBlue());
}

KfOoActionApplyDspBusSnapshot::KfOoActionApplyDspBusSnapshot()
{
    InitAction(Actions::ApplyDspBusSnapshot, RoyalBlue());
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
