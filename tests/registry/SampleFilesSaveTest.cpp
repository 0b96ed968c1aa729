#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <regex>
#include <string>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/StringUtility.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "tests/registry/KfMetaTestEnvironment.h"
#include "tests/support/FixturePath.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

using namespace Qivx::Selka;

// Each file of the sample project, read as it is (references left as stored
// paths) and written again, gives the bytes it gave before the writer was
// made faster. The identities that reading makes for objects without one are
// random, so they are masked before the digest.
TEST(SampleFilesSaveTest, EveryFileOfTheSampleWritesTheBytesItAlwaysWrote)
{
    QivTest::InitializeMetaOnce();
    const std::string sample = QivTest::FixturePath("../../examples/SampleGame/");
    struct Case {
        const char* file;
        const char* digest;
    } cases[] = {
        {"Preset/Default.ksfgpreset", "6c576fb7b0de87bdfa623ca2e71d2848"},
        {"WorkUnits/Levels/Forest/Forest.ksfgunit", "bd85c53e4e124bacd4861e4125547874"},
        {"WorkUnits/Music/Music.ksfgunit", "4aa423e1867d8f3c75d4f20932ab3f91"},
        {"SampleGame.bookmarks", "07c92d2340a33eb37504720f7504334b"},
        {"SampleGame.ksfgglobal", "e7ed8143e7f300f0cda9804556ce3d98"},
        {"SampleGame.ksfgproject", "95eca39fe26900ca2cfba159ee048d58"},
        {"SampleGame.materialinfo", "ec64c6301df0926e5395b3609ab38d9c"},
        {"SampleGame_sample.user_settings", "eba9333354e00e808c4ff1e9b9176bed"},
        {"WorkUnits/Voices/Voices.ksfgunit", "0e657bbf2e46e7d93c151a10996193ef"},
        {"WorkUnits/Voices/Voices.materialinfo", "bac454a27f8d3eb753a84b4318d559b7"},
    };
    const std::regex identity("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Selka2XmlDeSerializer reader(nullptr);
        Selka2Object* root = reader.Deserialize(sample + c.file);
        ASSERT_NE(root, nullptr) << reader.GetError();
        Selka2Object* top = root->GetFirstChild() ? root->GetFirstChild()->GetFirstChild() : nullptr;
        ASSERT_NE(top, nullptr);
        const std::string path = folder.path().toStdString() + "/written.xml";
        EXPECT_TRUE(Selka2XmlSerializer(nullptr).Serialize(path, top));
        const std::string written = std::regex_replace(QivTest::ReadFileBytes(path), identity, "U");
        EXPECT_EQ(Qivx::SprockQt::StringUtility::GetMd5Hash(written), c.digest);
        QivTest::DeletePlaceholders(root);
        DeleteTree(root);
    }
}

} // namespace
