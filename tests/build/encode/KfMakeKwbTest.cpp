#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "build/encode/KfMakeKwb.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoSoundProgram.h"
#include "tests/support/TreeBuilder.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfMakeBinary;
using Qivx::SprockQt::FileUtility;
using QivTest::AddNode;

TEST(KfMakeKwb, OnlyChangedOrUnsupportedWaveformsStayInTheirOrder)
{
    QTemporaryDir dir;
    QivTest::OwnedTree tree{AddNode<KfOoKestoForgeV2Root>(nullptr, "Root")};
    KfOoWaveformFolder* folder = AddNode<KfOoWaveformFolder>(tree.get(), "Materials");
    struct Case {
        const char* name;
        unsigned short channels;
        bool digestMatches;
        bool stays;
    } cases[] = {
        {"a", 2, true, false}, {"b", 2, false, true}, {"c", 11, true, true},
        {"d", 16, true, false}, {"e", 1, false, true}, {"f", 12, true, false},
    };
    std::vector<KfOoWaveform*> list, expected;
    for (const Case& c : cases) {
        std::string path = dir.path().toStdString() + "/" + c.name + ".wav";
        ASSERT_TRUE(FileUtility::WriteAllBytes(path, std::vector<unsigned char>(c.name, c.name + 1)));
        KfOoWaveform* wave = AddNode<KfOoWaveform>(folder, c.name);
        wave->SetSrcFileAbsolutePath(path);
        wave->SetChannels(c.channels);
        wave->SetSourceFileMD5CacheString(c.digestMatches ? FileUtility::GetFileMd5Hash(path) : "stale");
        list.push_back(wave);
        if (c.stays) {
            expected.push_back(wave);
        }
    }
    list.erase(KfMakeKwb::RemoveUnchangedWaveforms(list), list.end());
    EXPECT_EQ(list, expected);
    EXPECT_TRUE(FindChildObjects<KfOoSoundProgramKeyGroup>(nullptr, true).empty());
}

} // namespace
