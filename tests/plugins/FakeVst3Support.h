#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/vst3/VST3Instance.h"
#include "plugins/vst3/VST3Module.h"
#include "plugins/vst3/VST3Plugin.h"
#include "plugins/vst3/VST3PluginFactory.h"
#include "plugins/vst3/Vst3Trace.h"
#include "tests/plugins/fakes/FakeVst3Probe.h"

// Loading the fake VST 3 module in tests. Header only, for every test
// program that links the fake's paths.
namespace QivTest {

inline std::string FakeVst3ModulePath() { return QIV_FAKE_VST3_MODULE; }
inline std::string PlainLibraryPath() { return QIV_FAKE_PLAIN_LIBRARY; }

// The trace lines while it lives.
class Vst3TraceCapture {
public:
    Vst3TraceCapture()
    {
        Qivx::SprockQt::SetVst3TraceSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~Vst3TraceCapture() { Qivx::SprockQt::SetVst3TraceSink(nullptr); }
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    std::vector<std::string> lines;
};

// A plug-in of the fake's component class; the plug-in goes before its
// factory.
struct FakeVst3Plugin {
    std::unique_ptr<Qivx::SprockQt::VST3PluginFactory> factory;
    std::unique_ptr<Qivx::SprockQt::VST3Plugin> plugin;

    ~FakeVst3Plugin()
    {
        plugin.reset();
        factory.reset();
    }
    Qivx::SprockQt::VST3Plugin* operator->() const { return plugin.get(); }
};

inline std::unique_ptr<FakeVst3Plugin> MakeFakeVst3Plugin(
    const Qivx::SprockQt::HostNameFunction& hostName = Qivx::SprockQt::GetVst3HostName)
{
    auto made = std::make_unique<FakeVst3Plugin>();
    made->factory = Qivx::SprockQt::VST3PluginFactory::Open(FakeVst3ModulePath());
    Qivx::SprockQt::VST3ClassId id;
    std::copy(std::begin(QivFakeVst3::kComponentClassId), std::end(QivFakeVst3::kComponentClassId), id.begin());
    made->plugin = made->factory->CreateByID(id, hostName);
    return made;
}

// Each test starts with the fake's defaults, and ends with every object of
// the module released and the module unloaded.
class FakeVst3Test : public ::testing::Test {
protected:
    void SetUp() override { QivFakeVst3::Reset(); }
    void TearDown() override
    {
        EXPECT_EQ(QivFakeVst3::LiveObjects(), 0) << "objects of the fake module left alive";
        EXPECT_TRUE(Qivx::SprockQt::LoadedVST3Modules().empty()) << "a module stays loaded";
    }
};

} // namespace QivTest
