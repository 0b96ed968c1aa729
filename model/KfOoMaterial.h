#pragma once

#include <string>

#include "model/KfOoBase.h"
#include "model/KfOoTargetConfig.h"

// Materials, waveforms, MIDI files, sound-generator materials, material folders and material
// information.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoWaveformEncodeParam : public KfOoWaveformEncodeParamCommon {
    QIV_SELKA_OBJECT(KfOoWaveformEncodeParam, "Qivx.QivKestoForge.KfCore.KfOoWaveformEncodeParam")
};

class KfOoMaterial : public KfOoWaveformEncodeParam, public IKfOoTom {
    QIV_SELKA_OBJECT(KfOoMaterial, "Qivx.QivKestoForge.KfCore.KfOoMaterial")
};

class KfOoWaveform : public KfOoMaterial, public IKfOoVersionControl {
    QIV_SELKA_OBJECT(KfOoWaveform, "Qivx.QivKestoForge.KfCore.KfOoWaveform")
public:
    const std::string& GetFileManagedByVersionControl() const override;

    // The encode settings resolve the actual output port and HRTF from these.
    const unsigned short& GetChannels() const { return mChannels; }
    void SetChannels(unsigned short channels) { mChannels = channels; }
    // "Default" and 0 take the project's layout for the channel count.
    const ChannelConfiguration& GetChannelConfiguration() const { return mChannelConfiguration; }
    void SetChannelConfiguration(ChannelConfiguration layout) { mChannelConfiguration = layout; }

private:
    unsigned short mChannels = 0;
    ChannelConfiguration mChannelConfiguration = ChannelConfiguration::Default;
};

class KfOoMIDI : public KfOoMaterial {
    QIV_SELKA_OBJECT(KfOoMIDI, "Qivx.QivKestoForge.KfCore.KfOoMIDI")
};

class KfOoMaterialSoundGenerator : public KfOoMaterial {
    QIV_SELKA_OBJECT(KfOoMaterialSoundGenerator, "Qivx.QivKestoForge.KfCore.KfOoMaterialSoundGenerator")
};

class KfOoWaveformFolder : public KfOoWaveformEncodeParamCommon, public IKfOoFolder, public IKfOoVersionControl {
    QIV_SELKA_OBJECT(KfOoWaveformFolder, "Qivx.QivKestoForge.KfCore.KfOoWaveformFolder")
public:
    const std::string& GetFileManagedByVersionControl() const override;
};

class KfOoWaveformSubFolder : public KfOoWaveformFolder {
    QIV_SELKA_OBJECT(KfOoWaveformSubFolder, "Qivx.QivKestoForge.KfCore.KfOoWaveformSubFolder")
};

class KfOoMaterialInfoFile : public KfOoBase, public IKfOoVersionControl, public IKfOoFileInfo {
    QIV_SELKA_OBJECT(KfOoMaterialInfoFile, "Qivx.QivKestoForge.KfCore.KfOoMaterialInfoFile")
public:
    const std::string& GetFileManagedByVersionControl() const override;
};

class KfOoMaterialInfoFolder : public KfOoBaseFolder, public IKfOoFolder {
    QIV_SELKA_OBJECT(KfOoMaterialInfoFolder, "Qivx.QivKestoForge.KfCore.KfOoMaterialInfoFolder")
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
