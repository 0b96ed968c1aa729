#include "framework/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file/ReplacingFile.h"
#include "tests/support/NumberedName.h"
#include "tests/support/XmlRoundTrip.h"

namespace {

using Qivx::Selka::XmlAttribute;
using Qivx::Selka::XmlDocument;
using Qivx::Selka::XmlNode;

class XmlDocumentTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::vector<std::string> ChildNames(XmlNode* parent)
    {
        std::vector<std::string> names;
        for (XmlNode* child = parent->GetFirstChild(); child; child = child->GetNextSibling())
            names.push_back(child->GetName());
        return names;
    }

    QTemporaryDir folder_;
};

TEST_F(XmlDocumentTest, SavesTopLevelNodesInOrderWithTheRootAfterALeadingComment)
{
    XmlDocument document("1.0");
    document.AddTopLevelNode(XmlNode::kComment, " first ");
    XmlNode* root = document.AddTopLevelNode(XmlNode::kElement, "Root");
    root->SetAttribute("b", "2");
    root->SetAttribute("a", "1");
    root->SetAttribute("b", "3");
    root->AddChildElement("Child")->SetAttribute("x", "");
    document.AddTopLevelNode(XmlNode::kComment, " last ");
    ASSERT_EQ(document.Save(PathOf("out.xml")), 0);
    EXPECT_EQ(QivTest::ReadFileBytes(PathOf("out.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!-- first -->\n"
              "<Root b=\"3\" a=\"1\">\n"
              "  <Child x=\"\"/>\n"
              "</Root>\n"
              "<!-- last -->\n");
}

TEST_F(XmlDocumentTest, AttributeValuesComeBackUnchangedAfterSaveAndParse)
{
    const std::vector<std::string> values = {"", "a & b", "<tag>", "say \"hi\"", "line\nbreak\tand tab\r", "caf\xC3\xA9"};
    XmlDocument written("1.0");
    XmlNode* root = written.AddTopLevelNode(XmlNode::kElement, "Root");
    for (std::size_t i = 0; i < values.size(); ++i)
        root->SetAttribute(QivTest::Numbered("v", i), values[i]);
    ASSERT_EQ(written.Save(PathOf("values.xml")), 0);

    XmlDocument read;
    ASSERT_EQ(read.Parse(PathOf("values.xml")), 0);
    std::vector<std::string> names;
    std::vector<std::string> readValues;
    for (XmlAttribute* attribute = read.GetRootElement()->GetFirstAttribute(); attribute;
         attribute = attribute->GetNextAttribute()) {
        names.push_back(attribute->GetName());
        readValues.push_back(attribute->GetValue());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"v0", "v1", "v2", "v3", "v4", "v5"}));
    EXPECT_EQ(readValues, values);
}

TEST_F(XmlDocumentTest, WalkPassesOverTextButKeepsCommentsAndNonEmptyTextElements)
{
    const std::string path = Write("walk.xml",
                                   "<?xml version=\"1.0\"?>\n<!-- before -->\n<Root>\n"
                                   "  <A/>\n  some text\n  <!-- note -->\n  <text/>\n"
                                   "  <text><Inner/></text>\n  <B><C/><D/></B>\n</Root>\n");
    XmlDocument document;
    ASSERT_EQ(document.Parse(path), 0);
    XmlNode* root = document.GetRootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), "Root");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"A", "comment", "text", "B"}));

    XmlNode* first = root->GetFirstChild();
    XmlNode* again = root->GetFirstChild();
    EXPECT_NE(first, again);
    EXPECT_EQ(again->GetName(), "A");
    EXPECT_EQ(first->CountNodes(false), 4);
    EXPECT_EQ(first->CountNodes(true), 7);
    EXPECT_EQ(first->GetFirstAttribute(), nullptr);
}

TEST_F(XmlDocumentTest, MalformedOrMissingFilesFailWithTheReason)
{
    struct Case {
        const char* name;
        const char* bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"truncated.xml", "<?xml version=\"1.0\"?>\n<Root>\n  <A x=\"1\">\n", "line 4: "},
        {"unclosed.xml", "<Root><A></Root>", "line 1: "},
        {"empty.xml", "", "line 1: "},
        {"binary.xml", "\x01\x02\x03\xFF", "line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument document;
        EXPECT_EQ(document.Parse(Write(c.name, c.bytes)), 1);
        EXPECT_EQ(document.GetError().rfind(c.reason, 0), 0u) << document.GetError();
        EXPECT_EQ(document.GetRootElement(), nullptr);
        EXPECT_EQ(document.Save(PathOf("never.xml")), 1);
    }
    XmlDocument missing;
    EXPECT_EQ(missing.Parse(PathOf("missing.xml")), 1);
    EXPECT_NE(missing.GetError().find("cannot open"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(PathOf("never.xml"))));
}

// The files of this format never declare a document type; one that does is
// refused where its declaration begins, before any entity in it is read:
// neither an outside file nor an expansion beyond all memory gets a chance.
TEST_F(XmlDocumentTest, DocumentTypeDeclarationsAreRefusedBeforeAnyEntity)
{
    Write("secret.txt", "<Leaked/>");
    const std::string tenThousand(10000, 'x');
    std::string references;
    for (int i = 0; i < 8000; ++i)
        references += "&e;";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"outside.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE Root [<!ENTITY ext SYSTEM \"secret.txt\">]>\n"
                        "<Root><A>&ext;</A></Root>\n"},
        {"expanding.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE Root [<!ENTITY e \"" + tenThousand +
                              "\">]>\n<Root><A v=\"" + references + "\"/></Root>\n"},
        {"bare.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE Root>\n<Root/>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlDocument document;
        EXPECT_EQ(document.Parse(Write(c.name, c.bytes)), 1);
        EXPECT_EQ(document.GetError(), "line 2: document type declarations are not allowed");
        EXPECT_EQ(document.GetRootElement(), nullptr);
    }
}

// The size is known before a byte is read: a file past the limit is refused
// at once, the limit named.
TEST_F(XmlDocumentTest, AFilePastTheSizeLimitIsRefusedUnread)
{
    const std::string path = Write("huge.xml", "<Root/>");
    std::filesystem::resize_file(path, XmlDocument::kMaxFileBytes + 4096);
    XmlDocument document;
    EXPECT_EQ(document.Parse(path), 1);
    EXPECT_EQ(document.GetError(), "the file holds " + std::to_string(XmlDocument::kMaxFileBytes + 4096) +
                                       " bytes, more than the limit of " + std::to_string(XmlDocument::kMaxFileBytes) +
                                       " bytes");
}

TEST_F(XmlDocumentTest, PathsAreTakenAsFileNamesNotUris)
{
    const std::string path = PathOf("a%41b.xml");
    XmlDocument written("1.0");
    written.AddTopLevelNode(XmlNode::kElement, "Root");
    ASSERT_EQ(written.Save(path), 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(PathOf("aAb.xml"))));
    XmlDocument read;
    EXPECT_EQ(read.Parse(path), 0);
}

TEST_F(XmlDocumentTest, FailedSaveLeavesTheExistingFileAndReleaseIsIdempotent)
{
    const std::string path = Write("kept.xml", "old");
    XmlDocument document("1.0");
    document.AddTopLevelNode(XmlNode::kElement, "Root");
    EXPECT_EQ(document.Save(PathOf("no/such/folder/x.xml")), 1);
    EXPECT_FALSE(document.GetError().empty());
    document.Release();
    document.Release();
    EXPECT_EQ(document.Save(path), 1);
    EXPECT_EQ(QivTest::ReadFileBytes(path), "old");

    // A disk that fills up: the old file stays and the reason is the system's.
    XmlDocument full("1.0");
    full.AddTopLevelNode(XmlNode::kElement, "Root");
    Qivx::Platform::SetWriteFaultForTests({"kept.xml", ENOSPC, 10, false});
    testing::internal::CaptureStderr();
    EXPECT_EQ(full.Save(path), 1);
    testing::internal::GetCapturedStderr();
    Qivx::Platform::ClearWriteFaultForTests();
    EXPECT_EQ(full.GetError(), "cannot write the file (No space left on device)");
    EXPECT_EQ(QivTest::ReadFileBytes(path), "old");
}

} // namespace
