#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "WaveTestImages.h"
#include "build/encode/PrefetchFileMaker.h"
#include "framework/utilities/FileUtility.h"
#include "platform/file/ReplacingFile.h"

#include <cerrno>

namespace {

using Qivx::SprockQt::FileUtility;
using Qivx::Zel2::Codecs::MakeTrimmedStreamFile;
using Bytes = std::vector<unsigned char>;

std::int32_t RampSample(std::int64_t frame, std::int32_t channel) { return std::int32_t((frame * 2 + channel) << 16); }

TEST(TrimmedStreamFile, CopiesTheHeaderAndTheFramesOfTheTime)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string wav = folder + "/stream.wav";
    const Bytes image = QivTest::MakeWaveImage(8000, 2, 16, 8000, RampSample); // 44-byte header, 4-byte frames
    ASSERT_TRUE(FileUtility::WriteAllBytes(wav, image));

    EXPECT_EQ(MakeTrimmedStreamFile(wav, folder + "/head.wav", 250), 0);
    const Bytes head = FileUtility::ReadAllBytes(folder + "/head.wav");
    ASSERT_EQ(head.size(), 44u + 2000u * 4u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), image.begin()));

    struct Case {
        const char* name;
        Bytes source;
        int milliseconds;
        int result;
    } cases[] = {
        {"2,048 bytes", Bytes(image.begin(), image.begin() + 2048), 10, -2},
        {"an unknown header", Bytes(4096, 'x'), 10, -1},
        {"more time than the file holds", image, 1100, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = folder + "/source.bin";
        const std::string destination = folder + "/none.bin";
        ASSERT_TRUE(FileUtility::WriteAllBytes(source, c.source));
        EXPECT_EQ(MakeTrimmedStreamFile(source, destination, c.milliseconds), c.result);
        EXPECT_FALSE(FileUtility::Exists(destination));
    }
    EXPECT_EQ(MakeTrimmedStreamFile(folder + "/missing.wav", folder + "/none.bin", 10), -1);

    // A full disk, while writing or at the sync, leaves no prefetch file.
    for (const Qivx::Platform::WriteFaultForTests& fault :
         {Qivx::Platform::WriteFaultForTests{"/cut.wav", ENOSPC, 100, false},
          Qivx::Platform::WriteFaultForTests{"/cut.wav", ENOSPC, 0, true}}) {
        Qivx::Platform::SetWriteFaultForTests(fault);
        EXPECT_EQ(MakeTrimmedStreamFile(wav, folder + "/cut.wav", 250), -1) << fault.atSync;
        Qivx::Platform::ClearWriteFaultForTests();
        EXPECT_FALSE(FileUtility::Exists(folder + "/cut.wav")) << fault.atSync;
    }
}

} // namespace
