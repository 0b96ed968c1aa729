#include "tests/support/FileEdits.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace QivTest {

void ReplaceInFile(const std::string& path, const std::string& from, const std::string& to)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    QByteArray bytes = file.readAll();
    file.close();
    ASSERT_TRUE(bytes.contains(QByteArray::fromStdString(from))) << from << " in " << path;
    bytes.replace(QByteArray::fromStdString(from), QByteArray::fromStdString(to));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    ASSERT_EQ(file.write(bytes), bytes.size()) << path;
}

} // namespace QivTest
