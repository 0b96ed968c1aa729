#include "model/KfOoToolConfig.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoToolConfig::KfOoToolConfig()
{
    SetTimebase(TimeBaseType::TimeMS);
    SetBpm(120.0);
    SetBeatNumerator(4);
    SetBeatDenominator(4);
}

void KfOoMidiObject::ClampMaximumToEventRange()
{
    if (mEventType != MidiEventType::PitchBend && mMaximum >= 128)
        mMaximum = 127;
}

void KfOoMidiObject::SetDefaultContinuousRange()
{
    if (mValueType != ValueType::Range || mMaximum != mMinumum)
        return;
    // A pitch bend carries 14 bits, every other message 7.
    mMaximum = mEndEventType == MidiEventType::PitchBend ? 0x3FFF : 127;
}

bool KfOoMidiObject::IsContinuousController(MidiControllerType type)
{
    auto inRange = [type](MidiControllerType first, MidiControllerType last) {
        return static_cast<int>(type) >= static_cast<int>(first) && static_cast<int>(type) <= static_cast<int>(last);
    };
    return inRange(MidiControllerType::DspBus0Volume, MidiControllerType::DspBus7Volume) ||
           inRange(MidiControllerType::Track0Volume, MidiControllerType::Track7Volume) ||
           inRange(MidiControllerType::TavenControlValue0, MidiControllerType::TavenControlValue7);
}

void FixUpLoadedMidiAssignments(KfOoMidiAssignSettings& settings)
{
    for (Selka::Selka2Object* child = settings.GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* assignment = dynamic_cast<KfOoMidiObject*>(child);
        if (!assignment)
            continue;
        assignment->ClampMaximumToEventRange();
        if (KfOoMidiObject::IsContinuousController(assignment->GetControllerType()) &&
            assignment->GetValueType() != KfOoMidiObject::ValueType::Range) {
            assignment->SetValueType(KfOoMidiObject::ValueType::Range);
            assignment->SetDefaultContinuousRange();
        }
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
