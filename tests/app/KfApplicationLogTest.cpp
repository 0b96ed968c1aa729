#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "app/KfApplicationLog.h"
#include "tests/app/AppTestEnvironment.h"

namespace {

using namespace Qivx::Zel2::QivKestoForge::KfCore;

TEST(KfApplicationLogTest, WritesStampedLinesIntoAFolderItCreates)
{
    const std::filesystem::path path = GetApplicationLogPath();
    EXPECT_EQ(path, std::filesystem::path(QivTest::TestHome()) / "Documents/QIVTONE/QivKestoForge/ApplicationLog.txt");
    std::filesystem::remove_all(path.parent_path().parent_path());

    WriteApplicationLog("stamped line", true);
    WriteApplicationLog("plain line", false);

    const std::string log = QivTest::ReadTextFile(path.string());
    EXPECT_TRUE(std::regex_search(log, std::regex(R"((^|\n)\d{4}/\d{2}/\d{2} ([1-9]|1\d|2[0-3]|0):\d{2}:\d{2}: stamped line\nplain line\n$)")))
        << log;
}

} // namespace
