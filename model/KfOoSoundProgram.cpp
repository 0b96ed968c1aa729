#include "model/KfOoSoundProgram.h"

#include "model/KfCachedValue.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoSoundProgramBank::KfOoSoundProgramBank()
{
    SetExpand(true);
}

const int& KfOoSoundProgramBank::GetBankIndexMSB() const
{
    // The shift keeps the sign, so the "none" index -1 gives 127.
    return StoreCachedValue(mBankIndexMSB, (mBankIndex >> 7) & 0x7F);
}

const int& KfOoSoundProgramBank::GetBankIndexLSB() const
{
    return StoreCachedValue(mBankIndexLSB, mBankIndex & 0x7F);
}

KfOoSoundProgram::KfOoSoundProgram()
{
    SetEnableDependedParent(true);
    SetDependingParent(true);
    SetOmit(false);
    mObjectColor = QivColor(0, 0, 0, 0);
}

const std::string& KfOoSoundProgramKeyGroup::GetRefWaveformName() const
{
    return StoreCachedValue(mRefWaveformName, mRefWaveform ? mRefWaveform->GetName() : std::string());
}

const double& KfOoInstrumentNoteEvent::GetNoteLength() const
{
    return StoreCachedValue(mNoteLength, GetNoteOffTimeMs() - GetDelayTimeMS());
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
