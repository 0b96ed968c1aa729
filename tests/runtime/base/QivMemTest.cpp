#include <gtest/gtest.h>

#include "runtime/base/QivMem.h"
#include "tests/runtime/ErrorCapture.h"

#include <cstring>
#include <string>

TEST(QivMemTest, CopyRefusesASourceThatDoesNotFit)
{
    ErrorCapture capture;
    char destination[4] = {'a', 'b', 'c', 'd'};
    qivMem_Copy(destination, sizeof destination, "wxyz", 0);
    EXPECT_EQ(std::memcmp(destination, "abcd", 4), 0);
    qivMem_Copy(destination, sizeof destination, "wxyz", 4);
    EXPECT_EQ(std::memcmp(destination, "wxyz", 4), 0);
    EXPECT_TRUE(capture.Messages().empty());
    qivMem_Copy(destination, sizeof destination, "12345", 5);
    EXPECT_EQ(std::memcmp(destination, "\0\0\0\0", 4), 0);
    EXPECT_EQ(capture.Messages().size(), 1u);
}

TEST(QivMemTest, ClearAndFill)
{
    unsigned char area[6] = {1, 2, 3, 4, 5, 6};
    qivMem_Fill(area, 0xAB, 4);
    EXPECT_EQ(area[3], 0xAB);
    EXPECT_EQ(area[4], 5);
    qivMem_Clear(area + 1, 2);
    EXPECT_EQ(area[0], 0xAB);
    EXPECT_EQ(area[1], 0);
    EXPECT_EQ(area[3], 0xAB);
}

TEST(QivStrTest, CopyAndFormatStayInsideTheBuffer)
{
    char buffer[6];
    qivStr_Copy(buffer, sizeof buffer, "runtime");
    EXPECT_STREQ(buffer, "runti");
    qivStr_Copy(buffer, sizeof buffer, "ok");
    EXPECT_STREQ(buffer, "ok");
    EXPECT_EQ(qivStr_Format(buffer, sizeof buffer, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");
    EXPECT_EQ(qivStr_Format(buffer, sizeof buffer, "%d", 1234567), -1);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_EQ(qivStr_Length("12345"), 5);
    EXPECT_EQ(qivStr_Length(""), 0);
}
