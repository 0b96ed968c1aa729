#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDict;

namespace Qivx::Selka {

// The elements and comments of an XML file in a compact form, read by the
// library's streaming interface without building its document: what the
// object-tree reader walks, at a fraction of the document's cost. Names and
// values are UTF-8 and stay valid as long as the tree.
//
// The walk is the one that XmlNode gives: text, and empty elements named
// "text", are passed over; attribute values come with their references
// decoded. Only plain files take this form: one with a document type,
// entity references, CDATA sections, processing instructions or namespace
// prefixes is left to XmlDocument.
class XmlElementTree {
public:
    static constexpr int kNone = -1;

    struct Attribute {
        std::string_view name;
        // Followed by a NUL character.
        std::string_view value;
    };

    XmlElementTree();
    ~XmlElementTree();
    XmlElementTree(const XmlElementTree&) = delete;
    XmlElementTree& operator=(const XmlElementTree&) = delete;

    // False when the file cannot be read, is not well-formed or is not plain;
    // the tree is empty then.
    bool Read(const std::string& path);
    // Tests only: Read with one of its two parsers alone, the one for plain
    // files or the library's; the first gives false for what it leaves to
    // the second.
    enum class Parser { Plain, Library };
    bool ReadForTests(const std::string& path, Parser parser);

    // kNone when there is no root element.
    int GetRootElement() const { return root_; }
    int GetFirstChild(int node) const { return nodes_[node].firstChild; }
    int GetNextSibling(int node) const { return nodes_[node].next; }
    std::string_view GetName(int node) const { return nodes_[node].name; }
    std::size_t GetAttributeCount(int node) const { return nodes_[node].attributeCount; }
    Attribute GetAttribute(int node, std::size_t index) const;
    // Nodes of the forest made of `first` and its following siblings, at
    // every depth.
    int CountNodes(int first) const;

    // Called by the parser.
    struct Builder;
    struct Scanner;

private:
    struct Node {
        std::string_view name;
        int firstChild = kNone;
        int lastChild = kNone;
        int next = kNone;
        std::uint32_t firstAttribute = 0;
        std::uint32_t attributeCount = 0;
    };
    struct StoredAttribute {
        std::string_view name;
        std::size_t valueAt = 0;
        std::size_t valueSize = 0;
    };

    void Clear();
    bool Read(const std::string& path, bool plain, bool library);
    void FindRoot();

    std::vector<Node> nodes_;
    std::vector<StoredAttribute> attributes_;
    std::string values_;
    int root_ = kNone;
    _xmlDict* names_ = nullptr;
};

} // namespace Qivx::Selka
