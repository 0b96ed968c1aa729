#include "plugins/vst3/VST3Module.h"

#include <gtest/gtest.h>

#include "plugins/vst3/VST3PluginFactory.h"
#include "tests/plugins/FakeVst3Support.h"

namespace {

using namespace Qivx::SprockQt;
using QivTest::FakeVst3ModulePath;
using QivTest::FakeVst3Test;

class VST3ModuleTest : public FakeVst3Test {};

int UseCount(const std::string& path)
{
    auto found = VST3ModuleUseCounts().find(path);
    return found == VST3ModuleUseCounts().end() ? -1 : found->second;
}

std::string OpenFailure(const std::string& path)
{
    try {
        VST3PluginFactory::Open(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "opened";
}

TEST_F(VST3ModuleTest, OnePathIsLoadedOnceAndUnloadedWithItsLastFactory)
{
    const int entries = QivFakeVst3::EntryCalls();
    const int unloads = QivFakeVst3::Unloads();
    auto first = VST3PluginFactory::Open(FakeVst3ModulePath());
    auto second = VST3PluginFactory::Open(FakeVst3ModulePath());
    EXPECT_EQ(QivFakeVst3::EntryCalls(), entries + 1);
    EXPECT_EQ(LoadedVST3Modules().size(), 1u);
    EXPECT_EQ(UseCount(FakeVst3ModulePath()), 2);
    first.reset();
    EXPECT_EQ(QivFakeVst3::Unloads(), unloads);
    EXPECT_EQ(LoadedVST3Modules().size(), 1u);
    second.reset();
    EXPECT_EQ(QivFakeVst3::Unloads(), unloads + 1);
    EXPECT_EQ(UseCount(FakeVst3ModulePath()), 0);
}

TEST_F(VST3ModuleTest, ALibraryWithoutTheEntryFunctionIsRefusedByItsPath)
{
    const std::string message = OpenFailure(QivTest::PlainLibraryPath());
    EXPECT_EQ(message.rfind("cannot load library: ", 0), 0u) << message;
    EXPECT_NE(message.find(QivTest::PlainLibraryPath()), std::string::npos) << message;
    EXPECT_NE(message.find("QivVst3ModuleMain"), std::string::npos) << message;
    EXPECT_EQ(UseCount(QivTest::PlainLibraryPath()), -1);
}

TEST_F(VST3ModuleTest, APathThatDoesNotLoadCountsNothing)
{
    const std::string path = "/nonexistent/Missing.so";
    const std::string message = OpenFailure(path);
    EXPECT_EQ(message.rfind("cannot load library: ", 0), 0u) << message;
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_EQ(UseCount(path), -1);
}

TEST_F(VST3ModuleTest, TheClassListTakesTheFactoryVendorAndTheSubCategories)
{
    auto factory = VST3PluginFactory::Open(FakeVst3ModulePath());
    ASSERT_EQ(factory->GetClassList().size(), 2u);
    const VST3ClassInfo& component = factory->GetClassList()[0];
    EXPECT_EQ(ClassIdToText(component.classId, true), QivFakeVst3::kComponentClassIdText);
    EXPECT_EQ(component.name, "Fake Gain");
    EXPECT_EQ(component.vendor, "Fake Vendor");
    EXPECT_EQ(component.version, "1.2.3");
    EXPECT_EQ(component.subCategories, (std::vector<std::string>{"Fx", "Dynamics"}));
    EXPECT_EQ(component.category, "Audio Module Class");
}

TEST_F(VST3ModuleTest, AnUnknownClassIdLeavesTheFactoryUsable)
{
    auto factory = VST3PluginFactory::Open(FakeVst3ModulePath());
    try {
        factory->CreateByID(VST3ClassId{}, GetVst3HostName);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No specified id in this factory.");
    }
    EXPECT_NE(factory->CreateByID(factory->GetClassList()[0].classId, GetVst3HostName), nullptr);
}

TEST_F(VST3ModuleTest, OpeningTracesTheFactoryAndItsClasses)
{
    QivTest::Vst3TraceCapture trace;
    auto factory = VST3PluginFactory::Open(FakeVst3ModulePath());
    ASSERT_TRUE(trace.Has("--- Output Factory Info ---"));
    ASSERT_TRUE(trace.Has("--- Output Class Info ---"));
    EXPECT_EQ(trace.lines.back().rfind("[1] Fake Gain {", 0), 0u) << trace.lines.back();
}

} // namespace
