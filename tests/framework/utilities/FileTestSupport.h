#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace QivTest {

// A fresh temporary folder for one test, removed with everything in it when
// the test ends.
class ScratchFolder {
public:
    ScratchFolder() { EXPECT_TRUE(m_directory.isValid()); }

    std::string Root() const { return m_directory.path().toStdString(); }
    std::string Path(const std::string& relative) const { return Root() + "/" + relative; }

    // Writes `content` to `relative`, creating its folders.
    std::string Write(const std::string& relative, const std::string& content) const
    {
        const std::string path = Path(relative);
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path;
        file.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }

    std::string MakeFolder(const std::string& relative) const
    {
        const std::string path = Path(relative);
        EXPECT_TRUE(QDir().mkpath(QString::fromStdString(path))) << path;
        return path;
    }

    static std::string Read(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly))
            return "<unreadable>";
        return file.readAll().toStdString();
    }

    static bool Has(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

    static QDateTime ModifiedAt(const std::string& path)
    {
        return QFileInfo(QString::fromStdString(path)).lastModified();
    }

    // Sets the modification time well in the past, so that a rewrite shows.
    static void SetOldTime(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
    }

private:
    QTemporaryDir m_directory;
};

// Runs a test body in `folder` as the current directory, for operations that
// take relative paths.
class CurrentDirectoryScope {
public:
    explicit CurrentDirectoryScope(const std::string& folder) : m_previous(QDir::currentPath())
    {
        EXPECT_TRUE(QDir::setCurrent(QString::fromStdString(folder)));
    }
    ~CurrentDirectoryScope() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

// "<source>" -> "<target>", the tail of most file-operation records.
inline std::string QuotedPair(const std::string& source, const std::string& target)
{
    return "\"" + source + "\" -> \"" + target + "\"";
}

// The record of one created folder level.
inline std::string CreatedRecord(const std::string& prefix) { return "ディレクトリの作成 " + prefix + "\n"; }

// One move or copy of "new" onto an existing target, by collision mode.
struct CollisionCase {
    const char* label;
    int mode;
    std::string targetContent;
    bool result;
    const char* recordHead; // followed by the quoted pair, or nothing at all
    std::string sourceAfter;
    std::string targetAfter;
};

using LoggedTransfer = bool (*)(std::string, std::string, int, std::stringstream&);

inline void CheckCollisionCases(LoggedTransfer transfer, const std::vector<CollisionCase>& cases)
{
    for (const CollisionCase& c : cases) {
        ScratchFolder scratch;
        const std::string source = scratch.Write("source", "new");
        const std::string target = scratch.Write("target", c.targetContent);
        std::stringstream log;
        EXPECT_EQ(transfer(source, target, c.mode, log), c.result) << c.label;
        EXPECT_EQ(log.str(), c.recordHead ? c.recordHead + QuotedPair(source, target) : "") << c.label;
        EXPECT_EQ(ScratchFolder::Read(source), c.sourceAfter) << c.label;
        EXPECT_EQ(ScratchFolder::Read(target), c.targetAfter) << c.label;
    }
}

} // namespace QivTest
