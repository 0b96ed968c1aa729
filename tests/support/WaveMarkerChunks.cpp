#include "tests/support/WaveMarkerChunks.h"

namespace QivTest {

namespace {

void Put32(std::vector<unsigned char>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

void Tag(std::vector<unsigned char>& bytes, const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); }

} // namespace

void AppendWavMarkers(std::vector<unsigned char>& image, const std::vector<WavMarker>& markers)
{
    if (image.size() % 2 != 0) {
        image.push_back(0);
    }
    Tag(image, "cue ");
    Put32(image, std::uint32_t(4 + 24 * markers.size()));
    Put32(image, std::uint32_t(markers.size()));
    for (std::size_t i = 0; i < markers.size(); ++i) {
        Put32(image, std::uint32_t(i + 1));
        Put32(image, markers[i].Position);
        Tag(image, "data");
        Put32(image, 0);
        Put32(image, 0);
        Put32(image, markers[i].Position);
    }
    std::vector<unsigned char> list;
    Tag(list, "adtl");
    for (std::size_t i = 0; i < markers.size(); ++i) {
        if (markers[i].Label.empty()) {
            continue;
        }
        std::uint32_t size = std::uint32_t(4 + markers[i].Label.size() + 1);
        Tag(list, "labl");
        Put32(list, size);
        Put32(list, std::uint32_t(i + 1));
        list.insert(list.end(), markers[i].Label.begin(), markers[i].Label.end());
        list.push_back(0);
        if (size % 2 != 0) {
            list.push_back(0);
        }
    }
    Tag(image, "LIST");
    Put32(image, std::uint32_t(list.size()));
    image.insert(image.end(), list.begin(), list.end());
    const std::uint32_t riff = std::uint32_t(image.size() - 8);
    for (int i = 0; i < 4; ++i) {
        image[4 + std::size_t(i)] = static_cast<unsigned char>(riff >> (8 * i));
    }
}

} // namespace QivTest
