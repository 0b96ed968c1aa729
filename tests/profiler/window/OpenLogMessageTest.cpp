// Opening a folder that holds no log: the window says why in a box, and the
// folder's name is in it.
#include "profiler/window/ProfilerWindow.h"
#include "tests/profiler/window/ProfilerWindowSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

namespace {

using QivProfilerTest::WindowHost;

TEST(OpenLogMessage, AFolderWithoutALogIsNamedWithItsReason)
{
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing", "missing does not exist"},
        {"empty", "empty holds no logs.profv4: it is not a profiler log"},
        {"notes", "notes holds no logs.profv4: it is not a profiler log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowHost host;
        QDir(QString::fromStdString(host.Root())).mkpath("empty");
        QDir(QString::fromStdString(host.Root())).mkpath("notes");
        QFile notes(QString::fromStdString(host.Root() + "/notes/readme.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("not a log");
        notes.close();
        host.Window().LoadLog(c.name, std::char_traits<char>::length(c.name));
        ASSERT_EQ(host.boxes.size(), 1U);
        EXPECT_EQ(host.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(host.boxes[0].title, "The log could not be opened.");
        EXPECT_TRUE(host.boxes[0].text.endsWith(c.reason)) << host.boxes[0].text.toStdString();
    }

    // A log that opens says nothing.
    WindowHost host;
    host.Record("stored", 3);
    host.Window().LoadLog("stored", 6);
    EXPECT_TRUE(host.boxes.empty());
}

} // namespace
