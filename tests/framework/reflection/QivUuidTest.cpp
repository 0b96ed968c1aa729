#include "framework/reflection/QivUuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

qiv_uuid FromBytes(std::initializer_list<int> bytes)
{
    unsigned char raw[16] = {};
    int i = 0;
    for (int b : bytes)
        raw[i++] = static_cast<unsigned char>(b);
    qiv_uuid uuid;
    std::memcpy(static_cast<void*>(&uuid), raw, sizeof raw);
    return uuid;
}

qiv_uuid Sequential()
{
    return FromBytes({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f});
}

std::string Text(const qiv_uuid& uuid)
{
    std::string text;
    qiv_uuid::ToString(uuid, text);
    return text;
}

TEST(QivUuidTest, TextShowsTheNumbersOfTheFirstGroupsAndTheTrailingBytesInOrder)
{
    EXPECT_EQ(Text(Sequential()), "03020100-0504-0706-0809-0a0b0c0d0e0f");
    qiv_uuid parsed;
    ASSERT_EQ(qiv_uuid::FromString("03020100-0504-0706-0809-0a0b0c0d0e0f", parsed), 0);
    qiv_uuid expected = Sequential();
    EXPECT_EQ(std::memcmp(static_cast<void*>(&parsed), static_cast<void*>(&expected), 16), 0);
    ASSERT_EQ(qiv_uuid::FromString("03020100-0504-0706-0809-0A0B0C0D0E0F", parsed), 0);
    EXPECT_TRUE(parsed == Sequential());
}

TEST(QivUuidTest, RejectsEveryOtherTextAndKeepsTheValue)
{
    const char* bad[] = {
        "",
        "03020100-0504-0706-0809-0a0b0c0d0e0",     // 35 characters
        "{03020100-0504-0706-0809-0a0b0c0d0e0f}",  // braces
        "03020100-0504-0706-0809-0a0b0c0d0e0g",    // not a digit
        "030201000-504-0706-0809-0a0b0c0d0e0f",    // dash out of place
        "03020100-0504-0706-08090-a0b0c0d0e0f",
        "03020100 0504 0706 0809 0a0b0c0d0e0f",
    };
    for (const char* text : bad) {
        qiv_uuid uuid = Sequential();
        EXPECT_NE(qiv_uuid::FromString(text, uuid), 0) << text;
        EXPECT_TRUE(uuid == Sequential()) << text;
    }
}

TEST(QivUuidTest, CreatedIdentifiersAreRandomVersionFourAndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        qiv_uuid uuid;
        ASSERT_EQ(qiv_uuid::Create(uuid), 0);
        EXPECT_FALSE(uuid.IsNil());
        std::string text = Text(uuid);
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);

    qiv_uuid nil = Sequential();
    qiv_uuid::CreateNil(nil);
    EXPECT_TRUE(nil.IsNil());
    EXPECT_EQ(Text(nil), "00000000-0000-0000-0000-000000000000");
    EXPECT_TRUE(qiv_uuid().IsNil());
}

TEST(QivUuidTest, CompareOrdersByTheNumbersThenTheTrailingBytes)
{
    qiv_uuid low = FromBytes({0x01, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
    // Byte 3 is the most significant byte of the first number.
    qiv_uuid high = FromBytes({0x00, 0, 0, 0x01});
    EXPECT_EQ(qiv_uuid::Compare(low, high), -1);
    EXPECT_EQ(qiv_uuid::Compare(high, low), 1);
    EXPECT_EQ(qiv_uuid::Compare(low, low), 0);

    qiv_uuid a = FromBytes({0, 0, 0, 0, 0x01, 0x00});
    qiv_uuid b = FromBytes({0, 0, 0, 0, 0x00, 0x01});
    EXPECT_EQ(qiv_uuid::Compare(a, b), -1);
    qiv_uuid c = FromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xff});
    qiv_uuid d = FromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00});
    EXPECT_EQ(qiv_uuid::Compare(c, d), -1);
}

TEST(QivUuidTest, SwapByteOrderReversesTheNumbersAndKeepsTheTrailingBytes)
{
    qiv_uuid swapped;
    qiv_uuid::SwapByteOrder(Sequential(), swapped);
    EXPECT_TRUE(swapped ==
                FromBytes({0x03, 0x02, 0x01, 0x00, 0x05, 0x04, 0x07, 0x06, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}));
    qiv_uuid back;
    qiv_uuid::SwapByteOrder(swapped, back);
    EXPECT_TRUE(back == Sequential());
}

TEST(QivUuidTest, IsAClassType)
{
    EXPECT_TRUE(Qivx::TypeInfoOfUuid().IsClass());
    EXPECT_TRUE(Qivx::TypeInfoOfUuid() == Qivx::TypeInfoOf<qiv_uuid>());
}

} // namespace
