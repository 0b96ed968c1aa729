#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QivTest {

// One cue point of a WAV file; an empty label writes no "labl" entry.
struct WavMarker {
    std::uint32_t Position = 0;
    std::string Label;
};

// Appends a "cue " chunk and, for the labelled markers, a "LIST" "adtl"
// chunk to a WAV image (cue ids count from 1) and fixes the RIFF size.
void AppendWavMarkers(std::vector<unsigned char>& image, const std::vector<WavMarker>& markers);

} // namespace QivTest
