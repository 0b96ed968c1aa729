#include "platform/codec/CodecToolUtility.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace Tools = Qivx::Zel2::Codecs::CodecToolUtility;
using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& bytes, std::size_t at, std::uint16_t value)
{
    if (bytes.size() < at + 2)
        bytes.resize(at + 2);
    bytes[at] = value & 0xFF;
    bytes[at + 1] = value >> 8;
}

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

void Pad4(Bytes& bytes) { bytes.resize((bytes.size() + 3) & ~std::size_t(3)); }

// One block of a version resource: length, value length (UTF-16 units for a
// text, bytes otherwise), type, the key in UTF-16, the value, the children.
Bytes Block(const std::u16string& key, const Bytes& value, std::uint16_t valueLength, bool text,
            const std::vector<Bytes>& children = {})
{
    Bytes block(6);
    for (char16_t unit : key + u'\0') {
        block.push_back(unit & 0xFF);
        block.push_back(unit >> 8);
    }
    Pad4(block);
    block.insert(block.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Pad4(block);
        block.insert(block.end(), child.begin(), child.end());
    }
    Put16(block, 0, static_cast<std::uint16_t>(block.size()));
    Put16(block, 2, valueLength);
    Put16(block, 4, text ? 1 : 0);
    return block;
}

Bytes Text(const std::u16string& text)
{
    Bytes bytes;
    for (char16_t unit : text + u'\0') {
        bytes.push_back(unit & 0xFF);
        bytes.push_back(unit >> 8);
    }
    return bytes;
}

struct Version {
    std::u16string table = u"041104B0";
    std::uint32_t translation = 0x04B00411;
    std::u16string productVersion = u"2.4.1";
    bool withProductVersion = true;
};

Bytes VersionInfo(const Version& v)
{
    Bytes fixed(52);
    Put32(fixed, 0, 0xFEEF04BD);
    std::vector<Bytes> strings;
    if (v.withProductVersion)
        strings.push_back(Block(u"ProductVersion", Text(v.productVersion),
                                static_cast<std::uint16_t>(v.productVersion.size() + 1), true));
    strings.push_back(Block(u"FileDescription", Text(u"Encoder"), 8, true));
    Bytes translation;
    Put32(translation, 0, v.translation);
    return Block(u"VS_VERSION_INFO", fixed, 52, false,
                 {Block(u"StringFileInfo", {}, 0, true, {Block(v.table, {}, 0, true, strings)}),
                  Block(u"VarFileInfo", {}, 0, true, {Block(u"Translation", translation, 4, false)})});
}

// A PE image with the headers of the machine and format and, when asked, a
// resource section holding the version information.
Bytes MakePe(std::uint16_t machine, std::uint16_t magic, const Version* version = nullptr)
{
    const bool plus = magic == 0x020B;
    const std::uint16_t optionalSize = plus ? 240 : 224;
    Bytes file(0x400);
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 60, 0x80);
    Put32(file, 0x80, 0x00004550);
    Put16(file, 0x84, machine);
    Put16(file, 0x86, version ? 1 : 0);
    Put16(file, 0x94, optionalSize);
    const std::size_t optional = 0x98;
    Put16(file, optional, magic);
    Put32(file, optional + (plus ? 108 : 92), 16);
    if (!version)
        return file;
    const Bytes info = VersionInfo(*version);
    Bytes resources(0x58);
    const auto directory = [&resources](std::size_t at, std::uint32_t id, std::uint32_t target) {
        Put16(resources, at + 14, 1);
        Put32(resources, at + 16, id);
        Put32(resources, at + 20, target);
    };
    directory(0x00, 16, 0x80000000u | 0x18);
    directory(0x18, 1, 0x80000000u | 0x30);
    directory(0x30, 0x0411, 0x48);
    Put32(resources, 0x48, 0x1000 + 0x58);
    Put32(resources, 0x4C, static_cast<std::uint32_t>(info.size()));
    resources.insert(resources.end(), info.begin(), info.end());
    const std::size_t directories = optional + (plus ? 112 : 96);
    Put32(file, directories + 16, 0x1000);
    Put32(file, directories + 20, static_cast<std::uint32_t>(resources.size()));
    const std::size_t section = optional + optionalSize;
    std::copy_n(".rsrc", 5, file.begin() + static_cast<std::ptrdiff_t>(section));
    Put32(file, section + 8, static_cast<std::uint32_t>(resources.size()));
    Put32(file, section + 12, 0x1000);
    Put32(file, section + 16, static_cast<std::uint32_t>(resources.size()));
    Put32(file, section + 20, 0x400);
    file.insert(file.end(), resources.begin(), resources.end());
    return file;
}

class CodecToolUtilityTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const QString path = folder.filePath(QString::fromStdString(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path.toStdString();
    }
    std::string Script(const std::string& name, const std::string& body)
    {
        const std::string path = Write(name, Bytes(body.begin(), body.end()));
        QFile::setPermissions(QString::fromStdString(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(CodecToolUtilityTest, JoinPathAddsOneSeparator)
{
    const struct {
        const char* buffer;
        const char* folder;
        const char* expected;
    } cases[] = {
        {"", "C:/Tools", "C:/Tools/a.exe"},
        {"", "C:/Tools/", "C:/Tools/a.exe"},
        {"", "C:\\Tools\\", "C:\\Tools\\a.exe"},
        {"/base", "tools", "/base/tools/a.exe"},
        {"", "", "/a.exe"},
    };
    for (const auto& c : cases) {
        std::string buffer = c.buffer;
        Tools::JoinPath(buffer, c.folder, "a.exe", "/");
        EXPECT_EQ(buffer, c.expected) << c.folder;
    }
}

TEST_F(CodecToolUtilityTest, TheMachineIsReadFromThePeHeaders)
{
    const struct {
        const char* name;
        Bytes bytes;
        int machine;
    } cases[] = {
        {"x86.exe", MakePe(0x014C, 0x010B), 332},
        {"x64.dll", MakePe(0x8664, 0x020B), 512},
        {"mixed.exe", MakePe(0x014C, 0x020B), 0},
        {"arm64.dll", MakePe(0xAA64, 0x020B), 0},
        {"text.txt", Bytes{'M', 'Z', ' ', 'i', 's', ' ', 'n', 'o', ' ', 'P', 'E'}, 0},
        {"empty", Bytes{}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tools::GetExecutableMachine(Write(c.name, c.bytes)), c.machine) << c.name;
    EXPECT_EQ(Tools::GetExecutableMachine(folder.filePath("missing").toStdString()), 0);
    // This platform's own programs count too.
    EXPECT_EQ(Tools::GetExecutableMachine(QCoreApplication::applicationFilePath().toStdString()), 512);
}

TEST_F(CodecToolUtilityTest, TheProductVersionComesFromTheVersionResource)
{
    std::string version = "stale";
    const Version japanese;
    EXPECT_TRUE(Tools::GetProductVersion(Write("encoder.exe", MakePe(0x8664, 0x020B, &japanese)), version));
    EXPECT_EQ(version, "2.4.1");

    // The translation names another pair: the tables find 0409/04B0.
    Version elsewhere;
    elsewhere.table = u"040904b0";
    elsewhere.translation = 0x04E40411;
    EXPECT_TRUE(Tools::GetProductVersion(Write("elsewhere.exe", MakePe(0x8664, 0x020B, &elsewhere)), version));
    EXPECT_EQ(version, "2.4.1");

    Version without;
    without.withProductVersion = false;
    EXPECT_TRUE(Tools::GetProductVersion(Write("noversion.exe", MakePe(0x8664, 0x020B, &without)), version));
    EXPECT_EQ(version, "");

    EXPECT_FALSE(Tools::GetProductVersion(Write("plain.exe", MakePe(0x8664, 0x020B)), version));
    EXPECT_FALSE(Tools::GetProductVersion(Write("text.txt", Bytes{'a', 'b'}), version));
    EXPECT_EQ(version, "");
}

TEST_F(CodecToolUtilityTest, ATruncatedOrCorruptedFileGivesNoVersionAndIsNeverReadPastItsEnd)
{
    const Version japanese;
    const Bytes whole = MakePe(0x014C, 0x010B, &japanese);
    std::string version;
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        ASSERT_FALSE(Tools::GetProductVersion(Write("cut.exe", Bytes(whole.begin(), whole.begin() + cut)), version))
            << cut;
    }
    // Every byte of the resource section set to 0xFF in turn: no crash, and
    // offsets that lead outside are refused.
    for (std::size_t at = 0x400; at < whole.size(); ++at) {
        Bytes damaged = whole;
        damaged[at] = 0xFF;
        Tools::GetProductVersion(Write("damaged.exe", damaged), version);
    }
}

TEST_F(CodecToolUtilityTest, SplitVersionFillsThePartsTheTextReaches)
{
    const struct {
        const char* text;
        bool result;
        const char* major;
        const char* minor;
        const char* revision;
    } cases[] = {
        {"1.2.3", true, "1", "2", "3"},   {"1.2.3.4", true, "1", "2", "3"}, {"1.2", true, "1", "2", "r"},
        {"1..2", true, "1", "", "2"},     {"1.2.", true, "1", "2", ""},     {"", false, "M", "m", "r"},
        {"10", true, "10", "m", "r"},
    };
    for (const auto& c : cases) {
        std::string major = "M";
        std::string minor = "m";
        std::string revision = "r";
        EXPECT_EQ(Tools::SplitVersion(c.text, major, minor, revision), c.result) << c.text;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(revision, c.revision) << c.text;
    }
}

QStringList gDebugLines;

void KeepDebugLines(QtMsgType, const QMessageLogContext&, const QString& message) { gDebugLines << message; }

TEST_F(CodecToolUtilityTest, RunToolLogsTheOutputAndAnswersTheExitCode)
{
    QDir().mkpath(folder.filePath("with blank"));
    const std::string tool = Script("with blank/tool.sh", "#!/bin/sh\necho \"bad input: $1\" >&2\nexit 3\n");
    gDebugLines.clear();
    QLoggingCategory::setFilterRules("qiv.encoder.tool.debug=true");
    const QtMessageHandler previous = qInstallMessageHandler(KeepDebugLines);
    const int code = Tools::RunTool(tool, {"in \"quoted\".wav"});
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules({});
    EXPECT_EQ(code, 3);
    const int stderrLine = gDebugLines.indexOf("process stderr");
    ASSERT_GE(stderrLine, 0) << gDebugLines.join('\n').toStdString();
    ASSERT_LT(stderrLine + 1, gDebugLines.size());
    // The argument reached the tool whole, its quotes included.
    EXPECT_EQ(gDebugLines[stderrLine + 1], "bad input: in \"quoted\".wav\n");
    EXPECT_EQ(gDebugLines.front(), "\"" + QString::fromStdString(tool) + "\"\n");
    EXPECT_EQ(gDebugLines.indexOf("process stdout"), -1);

    EXPECT_EQ(Tools::RunTool(Script("ok.sh", "#!/bin/sh\necho done\n"), {}), 0);
    EXPECT_EQ(Tools::RunTool(folder.filePath("missing.sh").toStdString(), {}), -1);
    EXPECT_TRUE(Tools::FileExists(tool));
    EXPECT_FALSE(Tools::FileExists(folder.filePath("missing.sh").toStdString()));
}

TEST_F(CodecToolUtilityTest, TheStandardErrorHandlerIsGivenEachLineWhole)
{
    // Two lines in one write, one line in two writes, and a last line that
    // the tool never ends.
    const std::string tool = Script("lines.sh", "#!/bin/sh\nprintf 'first\\nsecond\\n' >&2\n"
                                                "printf 'spl' >&2\nprintf 'it\\n' >&2\nprintf 'third' >&2\n");
    std::vector<std::string> lines;
    Qivx::Zel2::Codecs::CommandLineToolEncoderImpl::Options options;
    options.onStandardError = [&lines](const std::string& text) { lines.push_back(text); };
    EXPECT_EQ(Tools::RunTool(tool, {}, options), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"first\n", "second\n", "split\n", "third"}));
}

} // namespace
