#pragma once

#include <QLibrary>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/plugins/fakes/FakePluginProbe.h"

// The fake VST 2.4, own-format, haptics and AAC libraries in tests. Header
// only, for every test program that links the fakes' paths.
namespace QivTest {

inline std::string FakeVst2LibraryPath() { return QIV_FAKE_VST2_LIBRARY; }
inline std::string FakeOwnEffectLibraryPath() { return QIV_FAKE_OWN_EFFECT_LIBRARY; }
inline std::string FakeAacLibraryPath() { return QIV_FAKE_AAC_LIBRARY; }
inline std::string FakeAacCalcOnlyLibraryPath() { return QIV_FAKE_AAC_CALC_ONLY_LIBRARY; }
inline std::string FakeVibrelEffectLibraryPath() { return QIV_FAKE_VIBREL_EFFECT_LIBRARY; }
inline std::string FakeVibrelImmersionLibraryPath() { return QIV_FAKE_VIBREL_IMMERSION_LIBRARY; }

// A fake library's entry point, the library kept loaded for the process as
// the plug-in hosting keeps it.
template <class Function>
Function ResolveFake(const std::string& path, const char* name)
{
    auto* library = new QLibrary(QString::fromStdString(path));
    EXPECT_TRUE(library->load()) << library->errorString().toStdString();
    return reinterpret_cast<Function>(library->resolve(name));
}

// Each test starts with the fakes' defaults and ends with every effect they
// made gone.
class FakePluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QivFakePlugins::Reset();
        liveEffects_ = QivFakePlugins::LiveEffects();
        liveOwnFormatEffects_ = QivFakePlugins::LiveOwnFormatEffects();
    }
    void TearDown() override
    {
        EXPECT_EQ(QivFakePlugins::LiveEffects(), liveEffects_) << "VST 2.4 effects left open";
        EXPECT_EQ(QivFakePlugins::LiveOwnFormatEffects(), liveOwnFormatEffects_) << "own-format effects left alive";
    }

private:
    int liveEffects_ = 0;
    int liveOwnFormatEffects_ = 0;
};

} // namespace QivTest
