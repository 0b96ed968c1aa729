#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "script/KfApiJsonWriter.h"

namespace {

using Qivx::Zel2::QivKestoForge::KfApi::KfApiJsonWriter;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// {"response":{"data":TEXT}} written into a buffer of exactly `capacity`
// bytes on the heap, so that AddressSanitizer sees any byte past it.
struct ExactBuffer {
    explicit ExactBuffer(int capacity) : bytes(new char[static_cast<std::size_t>(capacity)]), size(capacity) {}
    std::unique_ptr<char[]> bytes;
    int size;
};

int WriteData(ExactBuffer& buffer, const std::string& text, bool& overflowed)
{
    KfApiJsonWriter writer(buffer.bytes.get(), buffer.size);
    writer.BeginObject();
    writer.BeginObject("response");
    writer.Write("data", text);
    writer.Close();
    overflowed = writer.HasOverflowed();
    return writer.GetLength();
}

TEST(KfApiJsonWriterTest, EscapedTextsReadBackEqual)
{
    const std::string texts[] = {
        "say \"hi\"",
        "C:\\Sounds\\bgm.wav",
        "first line\nsecond line",
        "a\tb\rc",
        std::string("bell\x07 escape\x1b nul") + '\0' + "end",
        "\x01\x1f\b\f",
        "効果音／ボイス・ジングル",
        "",
    };
    for (const std::string& text : texts) {
        char buffer[512];
        KfApiJsonWriter writer(buffer, sizeof buffer);
        writer.BeginObject();
        writer.BeginObject("response");
        writer.Write("module", text);
        writer.BeginArray("data");
        writer.WriteArrayItem(text);
        writer.WriteArrayItem("second");
        writer.EndArray();
        writer.Close();
        ASSERT_FALSE(writer.HasOverflowed());
        ASSERT_EQ(std::string(buffer).size(), static_cast<std::size_t>(writer.GetLength()));

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray(buffer, writer.GetLength()), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << buffer;
        const QJsonObject response = document.object().value("response").toObject();
        EXPECT_EQ(response.value("module").toString(), Q(text)) << buffer;
        const QJsonArray data = response.value("data").toArray();
        ASSERT_EQ(data.size(), 2);
        EXPECT_EQ(data.at(0).toString(), Q(text));
        EXPECT_EQ(data.at(1).toString(), "second");
    }
}

TEST(KfApiJsonWriterTest, WritesWithoutWhiteSpaceWithCommasBetweenMembers)
{
    char buffer[128];
    KfApiJsonWriter writer(buffer, sizeof buffer);
    writer.BeginObject();
    writer.BeginObject("response");
    writer.Write("a", "1");
    writer.BeginArray("list");
    writer.EndArray();
    writer.BeginArray("ids");
    writer.WriteArrayItem("x");
    writer.WriteArrayItem("y");
    writer.EndArray();
    writer.Write("b", "2");
    writer.Close();
    EXPECT_STREQ(buffer, R"({"response":{"a":"1","list":[],"ids":["x","y"],"b":"2"}})");
    EXPECT_EQ(writer.GetLength(), static_cast<int>(std::string(buffer).size()));
}

TEST(KfApiJsonWriterTest, ReplyAtCapacityFitsAndOneByteMoreDoesNot)
{
    const std::string text(100, 'x');
    // The reply's length, NUL not counted.
    const int length = static_cast<int>(std::string(R"({"response":{"data":""}})").size() + text.size());

    ExactBuffer exact(length + 1);
    bool overflowed = true;
    EXPECT_EQ(WriteData(exact, text, overflowed), length);
    EXPECT_FALSE(overflowed);
    EXPECT_EQ(exact.bytes[static_cast<std::size_t>(length)], '\0');

    ExactBuffer tight(length);
    const int written = WriteData(tight, text, overflowed);
    EXPECT_TRUE(overflowed);
    EXPECT_LT(written, length);
    EXPECT_EQ(std::string(tight.bytes.get()).size(), static_cast<std::size_t>(written));

    // Escapes count: one quote more than fits.
    ExactBuffer escaped(length + 1);
    WriteData(escaped, std::string(99, 'x') + "\"", overflowed);
    EXPECT_TRUE(overflowed);
}

TEST(KfApiJsonWriterTest, RewindDropsWhatFollowedTheMark)
{
    char buffer[64];
    KfApiJsonWriter writer(buffer, sizeof buffer);
    writer.BeginObject();
    writer.BeginObject("response");
    const KfApiJsonWriter::Mark mark = writer.GetMark();
    writer.BeginArray("data");
    writer.WriteArrayItem(std::string(100, 'y'));
    ASSERT_TRUE(writer.HasOverflowed());
    writer.Rewind(mark);
    writer.Write("status", "error");
    writer.Close();
    EXPECT_FALSE(writer.HasOverflowed());
    EXPECT_STREQ(buffer, R"({"response":{"status":"error"}})");
}

TEST(KfApiJsonWriterTest, NoCapacityWritesNothing)
{
    char guard = 'g';
    KfApiJsonWriter writer(&guard, 0);
    writer.BeginObject();
    writer.Close();
    EXPECT_EQ(writer.GetLength(), 0);
    EXPECT_TRUE(writer.HasOverflowed());
    EXPECT_EQ(guard, 'g');

    char one[1] = {'z'};
    KfApiJsonWriter small(one, 1);
    small.BeginObject();
    small.Close();
    EXPECT_EQ(small.GetLength(), 0);
    EXPECT_EQ(one[0], '\0');
}

} // namespace
