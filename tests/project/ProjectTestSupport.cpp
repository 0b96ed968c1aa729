#include "tests/project/ProjectTestSupport.h"

#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "framework/objects/Selka2Converter.h"
#include "framework/objects/Selka2Object.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/utilities/FileUtility.h"
#include "registry/KfInitializeMeta.h"

namespace QivTest {

namespace {

using Qivx::SprockQt::FileUtility;

class ProjectEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("USER", kSampleUser);
        qputenv("LOGNAME", kSampleUser);
        Qivx::Zel2::QivKestoForge::KfObjects::Metas::InitializeMeta();
    }
    void TearDown() override { Qivx::Zel2::QivKestoForge::KfObjects::Metas::ShutdownMeta(); }
};

[[maybe_unused]] ::testing::Environment* const kProjectEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProjectEnvironment);

} // namespace

std::string SampleProjectFolder()
{
    const char* fixtures = std::getenv("QIV_TEST_FIXTURES");
    return FileUtility::ToSlashPath(std::string(fixtures ? fixtures : "tests/fixtures") + "/../../examples/SampleGame");
}

ProjectTestContext::ProjectTestContext()
{
    core_.Initialize();
    core_.SetLogSink([this](int level, const std::string& text) { lines_.emplace_back(level, text); });
}

ProjectTestContext::~ProjectTestContext() { core_.SetLogSink({}); }

std::vector<std::string> ProjectTestContext::LinesOfLevel(int level) const
{
    std::vector<std::string> found;
    for (const auto& [lineLevel, text] : lines_)
        if (lineLevel == level)
            found.push_back(text);
    return found;
}

bool ProjectTestContext::HasLine(int level, const std::string& text) const
{
    for (const auto& [lineLevel, lineText] : lines_)
        if (lineLevel == level && lineText == text)
            return true;
    return false;
}

std::string ProjectTestContext::Problems() const
{
    std::string text;
    for (const auto& [level, line] : lines_)
        if (level >= 3)
            text += std::to_string(level) + ": " + line + "\n";
    return text;
}

std::string CopySampleProject(const QTemporaryDir& folder)
{
    std::stringstream log;
    const std::string target = folder.path().toStdString() + "/SampleGame";
    EXPECT_TRUE(FileUtility::CopyDirectory(SampleProjectFolder(), target, log)) << log.str();
    return target + "/SampleGame.ksfgproject";
}

std::string FileValue(Qivx::Selka::Selka2Object* object, const std::string& key)
{
    bool found = false;
    const Qivx::ClassTypeInfo& record = Qivx::GetClassTypeInfo(object->GetTypeInfo(), found);
    if (found && record.HasField(key))
        return Qivx::Selka::Selka2Converter::ToString(object, record.GetField(key));
    for (const auto& [name, value] : object->GetExtraAttributes())
        if (name == key)
            return value;
    return std::string();
}

} // namespace QivTest
