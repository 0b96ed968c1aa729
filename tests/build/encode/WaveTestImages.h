#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "build/encode/WaveOperations.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoTargetConfig.h"

namespace QivTest {

using Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveImage;

// A WAV image whose sample (frame, channel) is given as a left-aligned value.
WaveImage MakeWaveImage(std::int32_t rate, std::int32_t channels, std::int32_t bits, std::int64_t frames,
                        const std::function<std::int32_t(std::int64_t, std::int32_t)>& sample);
// Every frame of an image, channel values one after the other.
std::vector<std::int32_t> ReadWaveSamples(const WaveImage& image, std::int32_t* channels = nullptr,
                                          std::int32_t* rate = nullptr);

// The encode settings the encode tests start from: the target encodes to
// `type` into memory banks at the material's own rate and channels, and the
// given folders and materials take the target's settings.
void UsePlainEncodeSettings(Qivx::Zel2::QivKestoForge::KfCore::KfOoTargetConfigBase& target,
                            Qivx::Zel2::QivKestoForge::KfCore::EncodeType type,
                            std::initializer_list<Qivx::Zel2::QivKestoForge::KfCore::KfOoWaveformEncodeParamCommon*> nodes);

} // namespace QivTest
