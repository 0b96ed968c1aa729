#include "framework/xml/XmlElementTree.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "framework/xml/XmlDocument.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Qivx::Selka::XmlElementTree;
using Parser = XmlElementTree::Parser;

// The root element and the nodes after it, every level, as text.
std::string Dump(const XmlElementTree& tree, int first, int depth = 0)
{
    std::string text;
    for (int node = first; node != XmlElementTree::kNone; node = tree.GetNextSibling(node)) {
        text += std::string(2 * depth, ' ') + std::string(tree.GetName(node));
        for (std::size_t i = 0; i < tree.GetAttributeCount(node); ++i) {
            const XmlElementTree::Attribute attribute = tree.GetAttribute(node, i);
            text.append(" ").append(attribute.name).append("=[").append(attribute.value).append("]");
            // Values are followed by a NUL, which the object reader relies on.
            EXPECT_EQ(attribute.value.data()[attribute.value.size()], '\0');
        }
        text.append("\n").append(Dump(tree, tree.GetFirstChild(node), depth + 1));
    }
    return text;
}

class XmlElementTreeTest : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes) const
    {
        const std::string path = folder_.path().toStdString() + "/file.xml";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    // What the library makes of the bytes, or "refused".
    std::string ByLibrary(const std::string& path)
    {
        XmlElementTree tree;
        return tree.ReadForTests(path, Parser::Library) ? Dump(tree, tree.GetRootElement()) : "refused";
    }

    QTemporaryDir folder_;
};

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The files this program writes, and the plain forms beside them, are read
// without the library, into the tree the library gives.
TEST_F(XmlElementTreeTest, PlainFilesReadWithoutTheLibraryAsTheLibraryReadsThem)
{
    const std::vector<std::string> cases = {
        kDeclaration + "<!-- Selka XML File Format -->\n<SelkaTrees FileVersion=\"3\">\n  <SelkaTree SelkaName=\"(no "
                       "name)\">\n    <Selka SelkaName=\"A\" SelkaType=\"T\"/>\n  </SelkaTree>\n</SelkaTrees>\n"
                       "<!-- Copyright -->\n<!-- end of document -->\n",
        "<a><text/><text> </text><text><!--c--></text><text Label=\"x\"/><b/></a>",
        "<a v=\"&amp; &#38; &amp;#38; &lt;&gt;&quot;&apos; &#10;&#9;&#13;&#x41;&#xe9;&#233;&#x1F600;\"/>",
        "<a v='say \"hi\"' w=\"it's\" x=\"\" y=''/>",
        "<a v=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5 > ]]>\"><!-- caf\xc3\xa9 - > --></a>",
        "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\r\n<a\r\n b = \"1\"\tc=\"2\" >\r\n<d/>\r\n</a >\r\n",
        "<?xml version=\"1.0\"?><a/>",
        "\n  <a/>  \n<!-- after -->",
        "<a.b_c-1 d.e-f_2=\"g\"><_x/></a.b_c-1>",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        const std::string path = Write(bytes);
        XmlElementTree plain;
        ASSERT_TRUE(plain.ReadForTests(path, Parser::Plain));
        EXPECT_EQ(Dump(plain, plain.GetRootElement()), ByLibrary(path));
    }
}

// Everything else is the library's to read or to refuse: the same tree or
// the same refusal, whichever parser would have started.
TEST_F(XmlElementTreeTest, OtherFilesAreTheLibrarysToReadOrRefuse)
{
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";
    const std::vector<std::string> cases = {
        // Read by the library.
        "<a v=\"tab\tand\nline\r\nend\"/>",
        "<a>text</a>",
        "<a>&amp;</a>",
        "\xef\xbb\xbf<a/>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"caf\xe9\"/>",
        "<a><![CDATA[x]]></a>",
        "<a><?pi data?></a>",
        "<a xmlns=\"urn:a\" v=\"1\"/>",
        "<\xc3\xa9l\xc3\xa9ment/>",
        // Refused.
        "",
        "<a/><b/>",
        "<a/>text",
        "<a>",
        "<a></b>",
        "<a v=\"1\" v=\"2\"/>",
        "<a v=\"1\"w=\"2\"/>",
        "<a v/>",
        "<a v=1/>",
        "<a v=\"<\"/>",
        "<a v=\"&unknown;\"/>",
        "<a v=\"&#0;\"/>",
        "<a v=\"&#xD800;\"/>",
        "<a v=\"&#12\"/>",
        "<a v=\"\x01\"/>",
        "<a v=\"\xc3\"/>",
        "<a v=\"\xed\xa0\x80\"/>",
        "<a v=\"\xef\xbf\xbe\"/>",
        "<a><!-- a -- b --></a>",
        "<a><!-- a ---></a>",
        "<a/><!-- unclosed",
        " <?xml version=\"1.0\"?><a/>",
        "<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>",
        "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>",
        "<p:a/>",
        "<a p:v=\"1\"/>",
        deep,
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        const std::string path = Write(bytes);
        XmlElementTree tree;
        const bool read = tree.Read(path);
        EXPECT_EQ(read ? Dump(tree, tree.GetRootElement()) : "refused", ByLibrary(path));
    }
}

// Files nest up to the readers' depth, past the library's own limit; one
// level deeper is refused by either parser, and the document names its line.
TEST_F(XmlElementTreeTest, ElementsNestUpToTheReadersDepthAndNoDeeper)
{
    const int most = Qivx::Selka::XmlDocument::kMaxDepth;
    const std::pair<int, bool> cases[] = {{most, false}, {most + 1, false}, {most, true}, {most + 1, true}};
    for (const auto& [depth, selfClosed] : cases) {
        SCOPED_TRACE(std::to_string(depth) + (selfClosed ? ", the deepest self-closed" : ""));
        std::string nested;
        for (int i = 0; i < depth - 1; ++i)
            nested += "<a>\n";
        nested += selfClosed ? "<a k=\"v\"/>" : "<a></a>";
        for (int i = 0; i < depth - 1; ++i)
            nested += "</a>";
        const std::string path = Write(nested);
        const bool readable = depth <= most;
        XmlElementTree plain;
        EXPECT_EQ(plain.ReadForTests(path, Parser::Plain), readable);
        XmlElementTree library;
        EXPECT_EQ(library.ReadForTests(path, Parser::Library), readable);
        XmlElementTree either;
        EXPECT_EQ(either.Read(path), readable);
        Qivx::Selka::XmlDocument document;
        EXPECT_EQ(document.Parse(path), readable ? 0 : 1);
        if (!readable) {
            EXPECT_EQ(document.GetError(), "line " + std::to_string(depth) + ": the elements are nested deeper than " +
                                               std::to_string(most) + " levels, the most a read accepts");
        }
    }
}

} // namespace
