#include "framework/xml/XmlElementTree.h"

#include "framework/xml/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/dict.h>
#include <libxml/parserInternals.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qivx::Selka {

namespace {

constexpr std::string_view kComment = "comment";
constexpr std::string_view kSkippedName = "text";
// How the parser hands over a decoded "&" when it leaves references alone.
constexpr std::string_view kAmpersandReference = "&#38;";

std::string_view View(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// A file past the size limit is left alone unread: the document's way
// refuses it with the limit named.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status {};
    bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= XmlDocument::kMaxFileBytes;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        ok = done == bytes.size();
    }
    ::close(fd);
    return ok;
}

void IgnoreError(void*, xmlError*) {}

} // namespace

struct XmlElementTree::Builder {
    XmlElementTree& tree;
    xmlParserCtxtPtr context = nullptr;
    // The open elements, innermost last; the document node is at the bottom.
    struct Open {
        int node;
        int previousLast;
        bool hasContent;
    };
    std::vector<Open> open;
    bool plain = true;

    void Stop()
    {
        plain = false;
        xmlStopParser(context);
    }

    void MarkContent()
    {
        open.back().hasContent = true;
    }

    int Append(std::string_view name)
    {
        Open& parent = open.back();
        parent.hasContent = true;
        const int index = static_cast<int>(tree.nodes_.size());
        tree.nodes_.push_back(Node{name});
        Node& parentNode = tree.nodes_[static_cast<std::size_t>(parent.node)];
        const int previousLast = parentNode.lastChild;
        if (previousLast == kNone)
            parentNode.firstChild = index;
        else
            tree.nodes_[static_cast<std::size_t>(previousLast)].next = index;
        parentNode.lastChild = index;
        return index;
    }

    void StoreValue(const xmlChar* begin, const xmlChar* end, StoredAttribute& attribute)
    {
        std::string_view value(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
        attribute.valueAt = tree.values_.size();
        if (value.find('&') == std::string_view::npos) {
            tree.values_.append(value);
        } else {
            // Without a document type the only reference left in a value is
            // the one for "&" itself.
            while (!value.empty()) {
                const std::size_t at = value.find(kAmpersandReference);
                if (at == std::string_view::npos) {
                    tree.values_.append(value);
                    break;
                }
                tree.values_.append(value.substr(0, at));
                tree.values_ += '&';
                value.remove_prefix(at + kAmpersandReference.size());
            }
        }
        attribute.valueSize = tree.values_.size() - attribute.valueAt;
        tree.values_ += '\0';
    }

    static Builder& Of(void* context) { return *static_cast<Builder*>(context); }

    static void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
                             const xmlChar**, int attributeCount, int defaulted, const xmlChar** attributes)
    {
        Builder& self = Of(context);
        if (!self.plain)
            return;
        if (prefix || defaulted > 0) {
            self.Stop();
            return;
        }
        const int previousLast = self.tree.nodes_[static_cast<std::size_t>(self.open.back().node)].lastChild;
        const int index = self.Append(View(localName));
        Node& node = self.tree.nodes_[static_cast<std::size_t>(index)];
        node.firstAttribute = static_cast<std::uint32_t>(self.tree.attributes_.size());
        node.attributeCount = static_cast<std::uint32_t>(attributeCount);
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            if (attribute[1]) {
                self.Stop();
                return;
            }
            StoredAttribute stored{View(attribute[0])};
            self.StoreValue(attribute[3], attribute[4], stored);
            self.tree.attributes_.push_back(stored);
        }
        self.open.push_back(Open{index, previousLast, false});
    }

    static void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Builder& self = Of(context);
        if (!self.plain || self.open.size() < 2)
            return;
        const Open closed = self.open.back();
        self.open.pop_back();
        Node& node = self.tree.nodes_[static_cast<std::size_t>(closed.node)];
        if (closed.hasContent || node.name != kSkippedName)
            return;
        // An empty "text" element carries nothing: it leaves the walk.
        Node& parent = self.tree.nodes_[static_cast<std::size_t>(self.open.back().node)];
        parent.lastChild = closed.previousLast;
        if (closed.previousLast == kNone)
            parent.firstChild = kNone;
        else
            self.tree.nodes_[static_cast<std::size_t>(closed.previousLast)].next = kNone;
    }

    static void Characters(void* context, const xmlChar*, int)
    {
        Of(context).MarkContent();
    }

    static void Comment(void* context, const xmlChar*)
    {
        Builder& self = Of(context);
        if (self.plain)
            self.Append(kComment);
    }

    static void NotPlain(void* context) { Of(context).Stop(); }
    static void NotPlainSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Of(context).Stop();
    }
    static void NotPlainReference(void* context, const xmlChar*) { Of(context).Stop(); }
    static void NotPlainBlock(void* context, const xmlChar*, int) { Of(context).Stop(); }
    static void NotPlainInstruction(void* context, const xmlChar*, const xmlChar*) { Of(context).Stop(); }
};

XmlElementTree::XmlElementTree() = default;

XmlElementTree::~XmlElementTree()
{
    Clear();
}

void XmlElementTree::Clear()
{
    nodes_.clear();
    attributes_.clear();
    values_.clear();
    root_ = kNone;
    if (names_) {
        xmlDictFree(names_);
        names_ = nullptr;
    }
}

bool XmlElementTree::Read(const std::string& path)
{
    Clear();
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    xmlInitParser();
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (!context)
        return false;
    xmlCtxtUseOptions(context, XML_PARSE_NONET);

    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &Builder::StartElement;
    handler.endElementNs = &Builder::EndElement;
    handler.characters = &Builder::Characters;
    handler.ignorableWhitespace = &Builder::Characters;
    handler.comment = &Builder::Comment;
    handler.internalSubset = &Builder::NotPlainSubset;
    handler.externalSubset = &Builder::NotPlainSubset;
    handler.reference = &Builder::NotPlainReference;
    handler.cdataBlock = &Builder::NotPlainBlock;
    handler.processingInstruction = &Builder::NotPlainInstruction;
    handler.serror = &IgnoreError;
    *context->sax = handler;

    Builder builder{*this, context, {}, true};
    // Room for what a file of this size usually holds, so that growing
    // does not copy it all again and again.
    nodes_.reserve(bytes.size() / 256 + 16);
    attributes_.reserve(bytes.size() / 24 + 16);
    values_.reserve(bytes.size() / 2 + 16);
    nodes_.push_back(Node{});
    builder.open.push_back(Builder::Open{0, kNone, false});
    context->userData = &builder;

    const int result = xmlParseDocument(context);
    const bool wellFormed = result == 0 && context->wellFormed && builder.plain;
    names_ = context->dict;
    xmlDictReference(names_);
    xmlFreeParserCtxt(context);
    if (!wellFormed) {
        Clear();
        return false;
    }
    for (int node = nodes_[0].firstChild; node != kNone; node = nodes_[static_cast<std::size_t>(node)].next) {
        if (nodes_[static_cast<std::size_t>(node)].name.data() != kComment.data()) {
            root_ = node;
            break;
        }
    }
    return true;
}

XmlElementTree::Attribute XmlElementTree::GetAttribute(int node, std::size_t index) const
{
    const StoredAttribute& stored = attributes_[nodes_[static_cast<std::size_t>(node)].firstAttribute + index];
    return Attribute{stored.name, std::string_view(values_.data() + stored.valueAt, stored.valueSize)};
}

int XmlElementTree::CountNodes(int first) const
{
    int count = 0;
    for (int node = first; node != kNone; node = nodes_[static_cast<std::size_t>(node)].next)
        count += 1 + CountNodes(nodes_[static_cast<std::size_t>(node)].firstChild);
    return count;
}

} // namespace Qivx::Selka
