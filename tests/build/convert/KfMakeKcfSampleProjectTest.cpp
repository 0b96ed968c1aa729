#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <QTemporaryDir>

#include "build/convert/KfMakeKcf.h"
#include "build/tables/KcfHeaderTable.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "project/KfProjectReader.h"
#include "project/core/KfCoreManager.h"
#include "tests/build/support/BuildMetaEnvironment.h"
#include "tests/build/support/UtfTableReader.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge;
using namespace Qivx::Zel2::QivKestoForge::KfCore;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;
using Qivx::Selka::Selka2Object;

template <class T>
T* FindBelow(Selka2Object* node)
{
    for (Selka2Object* child = node ? node->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (auto* found = dynamic_cast<T*>(child)) {
            return found;
        }
        if (T* found = FindBelow<T>(child)) {
            return found;
        }
    }
    return nullptr;
}

template <class T, class Key>
bool IsSortedBy(const std::vector<T*>& list, Key key)
{
    return std::is_sorted(list.begin(), list.end(), [&](const T* a, const T* b) { return key(a) < key(b); });
}

} // namespace

TEST(KfMakeKcfSampleProject, ConvertsToASortedConfigurationAndReadableBytes)
{
    QivBuildTest::InitializeMetaOnce();
    KfLocalize::KfLocalizeBuilds::RegisterBuildMessages();
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    const std::filesystem::path sample =
        std::filesystem::path(fixtures ? fixtures : "tests/fixtures") / ".." / ".." / "examples" / "SampleGame";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path copy = std::filesystem::path(folder.path().toStdString()) / "SampleGame";
    std::filesystem::copy(sample, copy, std::filesystem::copy_options::recursive);

    KfCoreManager core;
    core.Initialize();
    KfProjectReader reader(&core);
    KfOoKestoForgeV2Root* root = reader.LoadProject((copy / "SampleGame.ksfgproject").string());
    ASSERT_NE(root, nullptr);
    auto* global = FindBelow<KfOoGlobalFolder>(root);
    auto* project = FindBelow<KfOoProjectV2>(root);
    auto* target = FindBelow<KfOoTargetConfigPc>(root);
    ASSERT_NE(global, nullptr);
    ASSERT_NE(project, nullptr);
    ASSERT_NE(target, nullptr);

    std::vector<std::string> errors;
    KfMakeKcf maker;
    maker.MessageCallback = [&](const std::string& text) { errors.push_back(text); };
    maker.WarningCallback = [](const std::string&) {};
    maker.DebugCallback = [](const std::string&) {};
    const std::shared_ptr<KfTomConfig> config = maker.MakeTomConfig(global, target, project, KfTomConfig::CodeGenBuild);
    ASSERT_NE(config, nullptr) << (errors.empty() ? std::string() : errors.front());
    EXPECT_TRUE(errors.empty());

    EXPECT_EQ(config->GetTargetType(), 1);
    EXPECT_EQ(config->GetMd5Hash().size(), 16u);
    EXPECT_FALSE(config->GetCategories().empty());
    EXPECT_FALSE(config->GetDspSettings().empty());
    EXPECT_EQ(config->GetChannelConfigs().size(), 12u);
    // Index 0 of the bus names is "no bus"; the names follow in byte order.
    const auto& busNames = config->GetBusNames();
    ASSERT_GE(busNames.size(), 2u);
    EXPECT_EQ(busNames.front(), nullptr);
    EXPECT_TRUE(std::is_sorted(busNames.begin() + 1, busNames.end(), [](const auto* a, const auto* b) {
        return a->GetStringValue() < b->GetStringValue();
    }));
    EXPECT_TRUE(IsSortedBy(config->GetCategories(), [](const KfTomCategory* c) { return std::uint32_t(c->GetId()); }));
    EXPECT_TRUE(IsSortedBy(config->GetCategoryNames(), [](const KfTomCategoryName* c) { return c->GetName(); }));
    EXPECT_TRUE(IsSortedBy(config->GetDspSettings(), [](const KfTomDspSetting* s) { return s->GetName(); }));
    EXPECT_TRUE(IsSortedBy(config->GetTavenControlsById(),
                           [](const KfTomTavenControl* c) { return c->GetControlId(); }));
    EXPECT_TRUE(IsSortedBy(config->GetTavenControlsByName(), [](const KfTomTavenControl* c) { return c->GetName(); }));
    EXPECT_TRUE(IsSortedBy(config->GetGameVariables(),
                           [](const KfTomGameVariable* v) { return std::uint16_t(v->GetId()); }));

    Qivx::Zel2::TomToBinary::BinaryMessageCallbacks callbacks;
    std::vector<std::string> tableErrors;
    callbacks.error = [&](const std::string& text) { tableErrors.push_back(text); };
    const auto bytes = Qivx::Zel2::TomToBinary::ConvertKcf(callbacks, {}, {}, config,
                                                           Qivx::Zel2::TomToBinary::kBinaryNormal);
    ASSERT_FALSE(bytes.empty()) << (tableErrors.empty() ? std::string() : tableErrors.front());
    const QivTest::UtfReadTable header = QivTest::ReadUtfTable(bytes);
    ASSERT_EQ(header.RowCount(), 1u);
}
