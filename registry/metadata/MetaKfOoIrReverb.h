#pragma once

// The impulse-response reverb: the effect, the folder of impulse responses
// (the IR reverb project file) and its items.
namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// Fifteen plain numbers, each written on every save.
void MetaKfOoDspFxIRReverb_Register();
// The path of one impulse-response wave.
void MetaKfOoIRReverbItem_Register();
// Version texts, FFT block size and the folder the reader found it in.
void MetaKfOoIRReverbItemFolder_Register();

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
