#pragma once

#include <memory>
#include <string>
#include <vector>

struct _xmlDoc;
struct _xmlNode;
struct _xmlAttr;

// A thin layer over the XML library for the object-tree writer and reader:
// build and save a document, parse one and walk its elements and attributes.
// The document owns every wrapper it hands out; all of them, and the library
// document, are freed together when the document is released. Texts are
// UTF-8.
namespace Qivx::Selka {

class XmlNode;
class XmlAttribute;

class XmlDocument {
public:
    // The largest file Parse reads; a larger one is refused before a byte
    // of it is read.
    static constexpr long long kMaxFileBytes = 1LL << 30;
    // The deepest nesting of elements the readers accept, the document's
    // root element counting as one; the writers write nothing deeper.
    static constexpr int kMaxDepth = 1000;

    // For parsing: no library document until Parse succeeds.
    XmlDocument();
    // For writing: an empty library document of that XML version.
    explicit XmlDocument(const std::string& version);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // 0 on success, 1 when the file cannot be read, is larger than
    // kMaxFileBytes, is not well-formed or has a document type declaration
    // (GetError then says why). The files of this format never declare a
    // document type, and entities declared in one could make a small file
    // expand beyond any memory: such a file is refused before any entity is
    // read. Nothing is fetched from the network.
    int Parse(const std::string& path);
    // 0 on success, 1 without a library document or when writing fails.
    // Formatted output, encoding declared as UTF-8; the file takes the path's
    // place only when every byte reached the disk.
    int Save(const std::string& path);
    // What the last failed Parse or Save found wrong, with the line number
    // for a parse error; empty after a success.
    const std::string& GetError() const { return error_; }

    // kind XmlNode::kElement or XmlNode::kComment. The first top-level node
    // starts the document; later ones follow it.
    XmlNode* AddTopLevelNode(unsigned int kind, const std::string& text);
    // Null when the document has no root element.
    XmlNode* GetRootElement();

    void Release();

private:
    bool released_ = false;
    _xmlDoc* document_ = nullptr;
    std::vector<std::unique_ptr<XmlNode>> topLevel_;
    std::string error_;
};

class XmlNode {
public:
    // The library's node-type numbers.
    static constexpr unsigned int kElement = 1;
    static constexpr unsigned int kComment = 8;

    ~XmlNode();
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    XmlNode* AddChildElement(const std::string& name);
    // An attribute of that name that exists gets the value in place; a new
    // one goes after the others.
    XmlAttribute* SetAttribute(const std::string& name, const std::string& value);

    // The walk passes over text (whitespace included) and empty elements
    // named "text"; comments and other nodes are returned. Every call makes a
    // new wrapper.
    XmlNode* GetFirstChild();
    XmlNode* GetNextSibling();
    // Empty for the nodes that the walk passes over.
    std::string GetName() const;
    XmlAttribute* GetFirstAttribute();
    // Nodes of the forest made of this node and its following siblings, at
    // every depth when recursive, otherwise on this level only.
    int CountNodes(bool recursive) const;

    void Release();

private:
    friend class XmlDocument;
    friend class XmlAttribute;

    XmlNode(_xmlNode* node, XmlNode* parent);
    XmlNode* AddChildWrapper(_xmlNode* node, XmlNode* parent);
    XmlAttribute* AddAttributeWrapper(_xmlAttr* attribute);

    bool released_ = false;
    _xmlNode* node_ = nullptr;
    XmlNode* parent_ = nullptr;
    std::vector<std::unique_ptr<XmlNode>> children_;
    std::vector<std::unique_ptr<XmlAttribute>> attributes_;
};

class XmlAttribute {
public:
    ~XmlAttribute();
    XmlAttribute(const XmlAttribute&) = delete;
    XmlAttribute& operator=(const XmlAttribute&) = delete;

    std::string GetName() const;
    // The value with character and entity references decoded.
    std::string GetValue() const;
    XmlAttribute* GetNextAttribute();

    void Release();

private:
    friend class XmlNode;

    XmlAttribute(_xmlAttr* attribute, XmlNode* owner);

    bool released_ = false;
    _xmlAttr* attribute_ = nullptr;
    XmlNode* owner_ = nullptr;
};

} // namespace Qivx::Selka
