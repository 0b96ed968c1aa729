#include "model/KfOoSoundProgram.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

KfOoSoundProgramBank::KfOoSoundProgramBank()
{
    SetExpand(true);
}

const int& KfOoSoundProgramBank::GetBankIndexMSB() const
{
    // The shift keeps the sign, so the "none" index -1 gives 127.
    mBankIndexPart = (mBankIndex >> 7) & 0x7F;
    return mBankIndexPart;
}

const int& KfOoSoundProgramBank::GetBankIndexLSB() const
{
    mBankIndexPart = mBankIndex & 0x7F;
    return mBankIndexPart;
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
    mRefWaveformName = mRefWaveform ? mRefWaveform->GetName() : std::string();
    return mRefWaveformName;
}

const double& KfOoInstrumentNoteEvent::GetNoteLength() const
{
    mNoteLength = GetNoteOffTimeMs() - GetDelayTimeMS();
    return mNoteLength;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
