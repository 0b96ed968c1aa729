#include "model/KfOoCueSynth.h"

#include <typeinfo>

#include "model/KfCachedValue.h"
#include "model/KfOoTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

// The proposed value of a numeric field, whatever number kind carries it.
bool ReadProposedNumber(const Selka::Selka2Variant& value, double& out)
{
    if (const float* proposed = ReadProposedValue<float>(value)) {
        out = *proposed;
        return true;
    }
    if (const double* proposed = ReadProposedValue<double>(value)) {
        out = *proposed;
        return true;
    }
    long long integer = 0;
    if (!ReadProposedInteger(value, integer))
        return false;
    out = static_cast<double>(integer);
    return true;
}

// FieldCheckInvalidValue when the proposed number breaks `accept`.
template <class Accept>
int CheckProposedNumber(const Selka::Selka2Variant& value, Accept accept)
{
    double proposed = 0.0;
    if (!ReadProposedNumber(value, proposed))
        return FieldCheckInvalidValue;
    return accept(proposed) ? FieldCheckAccepted : FieldCheckInvalidValue;
}

} // namespace

KfOoCueSynth::KfOoCueSynth()
{
    mObjectColor = QivColor::GetEmpty();
    SetOmit(false);
}

const bool& KfOoCueSynth::GetIsBlockUseCue() const
{
    bool usesBlocks = false;
    for (const Selka::Selka2Object* child = GetFirstChild(); child && !usesBlocks; child = child->GetNextSibling())
        usesBlocks = typeid(*child) == typeid(KfOoBlock);
    return StoreCachedValue(mIsBlockUseCue, usesBlocks);
}

int KfOoCueSynth::GetSwitchVariableKind() const
{
    const KfOoSwitchVariable* variable = GetSwitchVariable();
    if (!variable)
        return 0;
    const SynthType type = GetSynthType();
    if (typeid(*variable) == typeid(KfOoGameVariable))
        return type == SynthType::SynthSwitch ? 2 : 0;
    if (typeid(*variable) == typeid(KfOoSelector)) {
        switch (type) {
        case SynthType::SynthSwitch:
            return 3;
        case SynthType::SynthPolyphonic:
            return 4;
        case SynthType::TrackTransition:
            return 5;
        default:
            return 0;
        }
    }
    return 0;
}

KfOoCueSynthCue::KfOoCueSynthCue()
{
    mObjectColor = QivColor(255, 196, 99, 2);
    SetVolume(1.0f);
    SetPlaybackLimitEnableFlag(false);
    SetPlaybackLimits(1);
    SetCuePriorityType(PriorityType::LastPriority);
    SetCuePriority(0);
    SetCategoryPriorityType(PriorityType::LastPriority);
    SetSilentMode(VoiceBehaviorMode::Off);
    SetPlaybackProbability(100.0f);
    SetPanType(PanType::Pan3D);
    SetPos3dInsideAngle(1.0f);
    SetPos3dOutsideAngle(1.0f);
    SetPos3dDistanceMin(0.0f);
    SetPos3dDistanceMax(0.0f);
    SetPos3dDopplerCoefficient(0.0f);
    SetBusSendExUseFlag0(true);
    SetTimebase(TimeBaseType::TimeMS);
    SetBpm(120.0);
    SetBeatNumerator(4);
    SetBeatDenominator(4);
}

int KfOoCueSynthCue::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    if (fieldName == "Pos3dDistanceMax")
        return CheckProposedNumber(value, [this](double max) { return max >= GetPos3dDistanceMin(); });
    if (fieldName == "Pos3dDistanceMin")
        return CheckProposedNumber(value, [this](double min) { return min <= GetPos3dDistanceMax(); });
    return KfOoCueSynth::CheckFieldValue(fieldName, value);
}

KfOoBlock::KfOoBlock()
{
    mObjectColor = QivColor(255, 173, 216, 230);
}

const double& KfOoBlock::GetStartTime() const
{
    double start = 0.0;
    const Selka::Selka2Object* sibling = GetParent() ? GetParent()->GetFirstChild() : nullptr;
    for (; sibling && sibling != this; sibling = sibling->GetNextSibling()) {
        if (const auto* block = dynamic_cast<const KfOoBlock*>(sibling))
            start += block->GetBlockDuration();
    }
    return StoreCachedValue(mStartTime, start);
}

const double& KfOoBlock::GetEndTime() const
{
    return StoreCachedValue(mEndTime, GetStartTime() + mBlockDuration);
}

int KfOoBlock::CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const
{
    // The duration's own field, not the read-only end time, carries the rule.
    if (fieldName == "BlockEndPositionMs")
        return CheckProposedNumber(value, [this](double duration) { return mBlockDivisionNum <= duration; });
    if (fieldName == "BlockDivisionNum")
        return CheckProposedNumber(value, [this](double divisions) { return divisions <= mBlockDuration; });
    return KfOoBase::CheckFieldValue(fieldName, value);
}

const std::string& KfOoBlockDest::GetDestinationBlockName() const
{
    return StoreCachedValue(mDestinationBlockName, mDestinationBlock ? mDestinationBlock->GetName() : "NULL");
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
