#include "build/encode/WaveEdits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "build/encode/WaveStages.h"
#include "framework/utilities/FileUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveEdits {

using SprockQt::FileUtility;

WaveImage ConvertToMono(const WaveImage& image) { return ConvertChannels(image, 1, 7, false, 1.0); }

WaveImage ConvertChannels(const WaveImage& image, int channels, int layoutClass, bool downmix, double gain)
{
    return WaveStages::ToImage(
        *WaveStages::ConvertChannels(WaveStages::FromImageView(image), channels, layoutClass, downmix, gain));
}

double FadeCurve(int type, double strength, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    double p = 1.0 + std::clamp(strength, 0.0, 2.0);
    switch (type) {
    case 0: return t;
    case 1: return std::pow(t, p);
    case 2: return 1.0 - std::pow(1.0 - t, p);
    case 3: return t < 0.5 ? 0.5 * std::pow(2.0 * t, p) : 1.0 - 0.5 * std::pow(2.0 - 2.0 * t, p);
    case 4: return t < 0.5 ? 0.5 - 0.5 * std::pow(1.0 - 2.0 * t, p) : 0.5 + 0.5 * std::pow(2.0 * t - 1.0, p);
    default: return 1.0;
    }
}

WaveImage ApplyFade(const WaveImage& image, const FadeDescription& fade)
{
    return WaveStages::ToImage(*WaveStages::ApplyFade(WaveStages::FromImageView(image), fade));
}

WaveImage InsertSilence(const WaveImage& image, std::int64_t position, std::int64_t count)
{
    return WaveStages::ToImage(*WaveStages::InsertSilence(WaveStages::FromImageView(image), position, count));
}

WaveImage ConvertBitDepth(const WaveImage& image, int bits)
{
    return WaveStages::ToImage(*WaveStages::ConvertBitDepth(WaveStages::FromImageView(image), bits));
}

int CopyWaveFileWithLoop(const std::string& sourcePath, const std::string& targetPath, bool loop, std::int64_t start,
                         std::int64_t end)
{
    if (sourcePath.empty() || targetPath.empty()) {
        return 3;
    }
    if (!FileUtility::Exists(sourcePath) || FileUtility::IsDirectory(sourcePath)) {
        return 1;
    }
    WaveStages::StagePtr source = WaveStages::FromImage(FileUtility::ReadAllBytes(sourcePath));
    if (!source->Readable()) {
        return 1;
    }
    std::string extension = targetPath.size() >= 4 ? targetPath.substr(targetPath.size() - 4) : "";
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension != ".wav") {
        return 2;
    }
    return WaveStages::WriteWaveFileWithLoop(*source, targetPath, loop, start, end) == 0 ? 0 : 2;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveEdits
