#include "framework/xml/XmlDocument.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <QFile>
#include <QString>

#include "platform/file/ReadingFile.h"
#include "platform/file/ReplacingFile.h"

#include <filesystem>

namespace Qivx::Selka {

namespace {

const xmlChar* Text(const std::string& text)
{
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

std::string FromLibrary(const xmlChar* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

void InitializeLibrary()
{
    static const bool initialized = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialized;
}

// Text nodes, and empty elements named "text", carry nothing for the walk.
bool IsSkipped(const xmlNode* node)
{
    return xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>("text")) == 0 && node->children == nullptr;
}

xmlNode* FirstWalked(xmlNode* node)
{
    while (node && IsSkipped(node))
        node = node->next;
    return node;
}

// What went wrong in a parse, collected here instead of going to the
// library's default output, so that the caller can name the file together
// with the fault.
struct ParseFault {
    std::string text;
    bool documentType = false;
    bool tooDeep = false;
};
thread_local ParseFault* parseFault = nullptr;

void CollectParseError(void*, xmlError* error)
{
    if (!parseFault || !parseFault->text.empty() || !error || error->level < XML_ERR_ERROR)
        return;
    std::string message = error->message ? error->message : "not well-formed";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    parseFault->text = "line " + std::to_string(error->line) + ": " + message;
}

// Stops the parse at the first element nested deeper than the readers go.
void StartElementWithinDepth(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                             const xmlChar** attributes)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    // The element's ancestors are open; it is not yet.
    if (parser->nameNr >= XmlDocument::kMaxDepth) {
        if (parseFault && !parseFault->tooDeep) {
            parseFault->tooDeep = true;
            parseFault->text = "line " + std::to_string(xmlSAX2GetLineNumber(context)) +
                               ": the elements are nested deeper than " + std::to_string(XmlDocument::kMaxDepth) +
                               " levels, the most a read accepts";
        }
        xmlStopParser(parser);
        return;
    }
    xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaulted,
                          attributes);
}

// Called at "<!DOCTYPE", before any declaration inside it is read: the parse
// stops there.
void RefuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (parseFault && !parseFault->documentType) {
        parseFault->documentType = true;
        parseFault->text = "line " + std::to_string(xmlSAX2GetLineNumber(context)) +
                           ": document type declarations are not allowed";
    }
    xmlStopParser(parser);
}

// Only elements have child nodes to walk: the children of an entity
// reference are the entity's declaration, not content of the document.
xmlNode* FirstWalkedChild(xmlNode* node)
{
    return node->type == XML_ELEMENT_NODE ? FirstWalked(node->children) : nullptr;
}

int CountForest(xmlNode* first, bool recursive)
{
    int count = 0;
    for (xmlNode* node = first; node; node = FirstWalked(node->next)) {
        ++count;
        if (recursive)
            count += CountForest(FirstWalkedChild(node), true);
    }
    return count;
}

int ReadFromFile(void* context, char* buffer, int length)
{
    return static_cast<int>(static_cast<QFile*>(context)->read(buffer, length));
}

int WriteToFile(void* context, const char* buffer, int length)
{
    if (length < 0 || !static_cast<Platform::ReplacingFile*>(context)->Write(buffer, static_cast<std::size_t>(length)))
        return -1;
    return length;
}

// The files are opened and closed by their owners; the library only reads or
// writes through them.
int LeaveOpen(void*)
{
    return 0;
}

} // namespace

// ---------------------------------------------------------------- XmlDocument

XmlDocument::XmlDocument() = default;

XmlDocument::XmlDocument(const std::string& version)
{
    InitializeLibrary();
    document_ = xmlNewDoc(Text(version));
}

XmlDocument::~XmlDocument()
{
    Release();
}

int XmlDocument::Parse(const std::string& path)
{
    error_.clear();
    if (released_ || document_) {
        error_ = "the document is in use";
        return 1;
    }
    InitializeLibrary();
    // The file is read here rather than by the library, which would also
    // take the path as a URI.
    // Only a regular file: a FIFO would block the open, a device feed
    // bytes without end.
    Platform::ReadingFile checked;
    if (!checked.Open(path, static_cast<std::uint64_t>(kMaxFileBytes))) {
        std::error_code ignoredSize;
        error_ = checked.Failure() == Platform::ReadFailure::TooLarge
                     ? "the file holds " + std::to_string(std::filesystem::file_size(path, ignoredSize)) +
                           " bytes, more than the limit of " + std::to_string(kMaxFileBytes) + " bytes"
                     : "cannot open the file (" + checked.GetReason() + ")";
        return 1;
    }
    QFile file;
    if (!file.open(checked.Release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error_ = "cannot open the file (" + file.errorString().toStdString() + ")";
        return 1;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        error_ = "out of memory";
        return 1;
    }
    context->sax->serror = &CollectParseError;
    context->sax->internalSubset = &RefuseDocumentType;
    context->sax->startElementNs = &StartElementWithinDepth;
    ParseFault fault;
    parseFault = &fault;
    // Files come from other people: nothing from the network, no DTD or
    // external entity is loaded, entities are not substituted. The library's
    // own depth limit is below what a project may nest; the size is bounded
    // by the checked read, the depth below.
    document_ = xmlCtxtReadIO(context, &ReadFromFile, &LeaveOpen, &file, path.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_HUGE);
    parseFault = nullptr;
    if (document_ && (fault.documentType || fault.tooDeep)) {
        xmlFreeDoc(document_);
        document_ = nullptr;
    }
    if (!document_) {
        if (fault.text.empty() && file.error() != QFileDevice::NoError)
            fault.text = "cannot read the file (" + file.errorString().toStdString() + ")";
        error_ = fault.text.empty() ? "not a well-formed XML document" : fault.text;
    }
    xmlFreeParserCtxt(context);
    return document_ ? 0 : 1;
}

int XmlDocument::Save(const std::string& path)
{
    error_.clear();
    if (!document_) {
        error_ = "no document to save";
        return 1;
    }
    // Written aside and put in place only when every byte reached the disk:
    // a failed save leaves an existing file as it was.
    Platform::ReplacingFile file(path);
    if (!file.Open()) {
        error_ = "cannot open the file for writing (" + file.GetError() + ")";
        return 1;
    }
    xmlCharEncodingHandlerPtr encoder = xmlFindCharEncodingHandler("UTF-8");
    xmlOutputBufferPtr output = xmlOutputBufferCreateIO(&WriteToFile, &LeaveOpen, &file, encoder);
    if (!output) {
        error_ = "out of memory";
        return 1;
    }
    // Closes the output buffer.
    const int written = xmlSaveFormatFileTo(output, document_, "UTF-8", 1);
    if (written < 0 || !file.Commit()) {
        error_ = "cannot write the file (" + (file.Failed() ? file.GetError() : std::string("write error")) + ")";
        return 1;
    }
    return 0;
}

XmlNode* XmlDocument::AddTopLevelNode(unsigned int kind, const std::string& text)
{
    xmlNode* node = nullptr;
    if (document_ && !released_) {
        if (kind == XmlNode::kElement)
            node = xmlNewDocNode(document_, nullptr, Text(text), nullptr);
        else if (kind == XmlNode::kComment)
            node = xmlNewDocComment(document_, Text(text));
        if (node) {
            if (topLevel_.empty())
                xmlDocSetRootElement(document_, node);
            else
                xmlAddChild(reinterpret_cast<xmlNode*>(document_), node);
        }
    }
    topLevel_.push_back(std::unique_ptr<XmlNode>(new XmlNode(node, nullptr)));
    return topLevel_.back().get();
}

XmlNode* XmlDocument::GetRootElement()
{
    xmlNode* root = document_ ? xmlDocGetRootElement(document_) : nullptr;
    if (!root)
        return nullptr;
    topLevel_.push_back(std::unique_ptr<XmlNode>(new XmlNode(root, nullptr)));
    return topLevel_.back().get();
}

void XmlDocument::Release()
{
    if (released_)
        return;
    if (document_) {
        for (auto& node : topLevel_)
            node->Release();
        topLevel_.clear();
        xmlFreeDoc(document_);
        document_ = nullptr;
    }
    released_ = true;
}

// -------------------------------------------------------------------- XmlNode

XmlNode::XmlNode(_xmlNode* node, XmlNode* parent) : node_(node), parent_(parent) {}

XmlNode::~XmlNode()
{
    Release();
}

XmlNode* XmlNode::AddChildWrapper(_xmlNode* node, XmlNode* parent)
{
    children_.push_back(std::unique_ptr<XmlNode>(new XmlNode(node, parent)));
    return children_.back().get();
}

XmlAttribute* XmlNode::AddAttributeWrapper(_xmlAttr* attribute)
{
    attributes_.push_back(std::unique_ptr<XmlAttribute>(new XmlAttribute(attribute, this)));
    return attributes_.back().get();
}

XmlNode* XmlNode::AddChildElement(const std::string& name)
{
    xmlNode* child = node_ ? xmlNewChild(node_, nullptr, Text(name), nullptr) : nullptr;
    return AddChildWrapper(child, this);
}

XmlAttribute* XmlNode::SetAttribute(const std::string& name, const std::string& value)
{
    xmlAttr* attribute = node_ ? xmlSetProp(node_, Text(name), Text(value)) : nullptr;
    return AddAttributeWrapper(attribute);
}

XmlNode* XmlNode::GetFirstChild()
{
    xmlNode* child = node_ ? FirstWalkedChild(node_) : nullptr;
    if (!child)
        return nullptr;
    return AddChildWrapper(child, this);
}

XmlNode* XmlNode::GetNextSibling()
{
    xmlNode* sibling = node_ ? FirstWalked(node_->next) : nullptr;
    if (!sibling)
        return nullptr;
    XmlNode* owner = parent_ ? parent_ : this;
    return owner->AddChildWrapper(sibling, parent_);
}

std::string XmlNode::GetName() const
{
    if (!node_ || IsSkipped(node_))
        return std::string();
    return FromLibrary(node_->name);
}

XmlAttribute* XmlNode::GetFirstAttribute()
{
    // Only elements carry attributes.
    if (!node_ || node_->type != XML_ELEMENT_NODE || !node_->properties)
        return nullptr;
    return AddAttributeWrapper(node_->properties);
}

int XmlNode::CountNodes(bool recursive) const
{
    return CountForest(node_, recursive);
}

void XmlNode::Release()
{
    if (released_)
        return;
    if (node_) {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it)
            (*it)->Release();
        children_.clear();
        for (auto it = attributes_.rbegin(); it != attributes_.rend(); ++it)
            (*it)->Release();
        attributes_.clear();
        // A linked node belongs to the library document.
        if (!node_->parent)
            xmlFreeNode(node_);
        node_ = nullptr;
    }
    released_ = true;
}

// --------------------------------------------------------------- XmlAttribute

XmlAttribute::XmlAttribute(_xmlAttr* attribute, XmlNode* owner) : attribute_(attribute), owner_(owner) {}

XmlAttribute::~XmlAttribute()
{
    Release();
}

std::string XmlAttribute::GetName() const
{
    return attribute_ ? FromLibrary(attribute_->name) : std::string();
}

std::string XmlAttribute::GetValue() const
{
    if (!attribute_)
        return std::string();
    // Read from this attribute itself, so that two attributes whose local
    // names meet under different prefixes each give their own value.
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute_));
    std::string text = FromLibrary(value);
    xmlFree(value);
    return text;
}

XmlAttribute* XmlAttribute::GetNextAttribute()
{
    if (!attribute_ || !attribute_->next || !owner_)
        return nullptr;
    return owner_->AddAttributeWrapper(attribute_->next);
}

void XmlAttribute::Release()
{
    if (released_)
        return;
    if (attribute_ && !attribute_->parent)
        xmlFreeProp(attribute_);
    attribute_ = nullptr;
    released_ = true;
}

} // namespace Qivx::Selka
