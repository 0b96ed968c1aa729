#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "build/encode/WaveEdits.h"
#include "build/encode/WaveOperations.h"

// The pre-encode's edits as stages that hand on blocks of frames: each stage
// pulls what it needs from the one before, so a material is read from its
// file once, block by block, and only the prepared file is written. A stage
// yields exactly the values that a reader of the wave image its edit would
// have made gets (the image's layout included: its format, and the bytes it
// was allocated with), so that the prepared file is the same whichever way
// it is made. Every constructor raises what its edit raises, in the same
// order of checks.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveStages {

// How the image of a stage lays out its samples.
struct Layout {
    std::int32_t Rate = 0;
    std::int32_t Channels = 0;
    std::int32_t Bits = 0;
    std::int32_t Flags = 0; // WSTM_FORMAT_FLOAT or 0
    std::int64_t Frames = 0;
    // Where the samples start in the image, and the header length its
    // allocation was sized with: an edit sizes its image with its input's
    // data offset, and the bytes beyond the samples stay zero.
    std::int64_t DataOffset = 44;
    std::int64_t SizedWith = 44;
    std::int64_t SizedFrames = 0;

    std::int64_t ImageSize() const { return WaveImageSize(SizedWith, Channels, Bits, SizedFrames); }
};

// A read of the material's file that failed after it was opened.
struct SourceReadError {};

class Stage {
public:
    virtual ~Stage() = default;
    const Layout& Format() const { return mLayout; }
    // False for a source that no wave reader takes: each edit then raises
    // its own "input not readable".
    bool Readable() const { return mReadable; }
    // Frames [first, first + count) of the stage, Format().Channels values
    // each; the range lies within the stage's frames.
    virtual void Read(std::int64_t first, std::int64_t count, std::int32_t* values) = 0;

protected:
    Layout mLayout;
    bool mReadable = true;
};

using StagePtr = std::unique_ptr<Stage>;

// Frames read at once by the stages and the writer.
inline constexpr std::int64_t kBlockFrames = 16384;

// A wave image held in memory: one the stage keeps, or one that must
// outlive it.
StagePtr FromImage(WaveImage image);
StagePtr FromImageView(const WaveImage& image);
// A WAV file of which `header` holds the bytes up to its samples, with the
// container size as the material's reading limits it; the samples are read
// from the file as they are needed. `imageLength` is where the samples end.
StagePtr FromWaveFile(const std::string& path, std::vector<unsigned char> header, std::int64_t imageLength);

// The edits, each consuming the stage before it.
StagePtr ConvertChannels(StagePtr input, int channels, int layoutClass, bool downmix, double gain);
StagePtr Trim(StagePtr input, std::int64_t first, std::int64_t last);
StagePtr TrimAfterLoopEnd(StagePtr input, std::int64_t loopStart, std::int64_t loopEnd, int mode);
StagePtr ApplyFade(StagePtr input, const WaveEdits::FadeDescription& fade);
StagePtr InsertSilence(StagePtr input, std::int64_t position, std::int64_t count);
// Rate 0 keeps the input's rate; raises WaveOperationError.
StagePtr ApplyVolumeAndResample(StagePtr input, std::int32_t rate, double volume);
StagePtr ConvertBitDepth(StagePtr input, int bits);

// The image the last edit would have held, or written to a file: without a
// loop the whole image, with one the header with its loop chunk and the
// samples. Answers 0, 1 when the file cannot be written (errno then holds
// the failed write's reason, 0 when the system gave none), 2 when the loop
// does not fit a header, 3 when Ctrl+C or SIGTERM, held back, stopped it
// between two blocks; raises SourceReadError.
WaveImage ToImage(Stage& stage);
int WriteWaveFile(Stage& stage, const std::string& path);
int WriteWaveFileWithLoop(Stage& stage, const std::string& path, bool loop, std::int64_t start, std::int64_t end);

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::WaveStages
