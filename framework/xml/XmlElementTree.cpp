#include "framework/xml/XmlElementTree.h"

#include "framework/xml/XmlDocument.h"

#include "platform/file/ReadingFile.h"

#include <libxml/parser.h>
#include <libxml/dict.h>
#include <libxml/parserInternals.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A file past the size limit, or anything but a regular file, is left
// alone unread: the document's way refuses it with the reason named.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::string error;
    return Platform::ReadWholeFile(path, XmlDocument::kMaxFileBytes, bytes, error);
}

void IgnoreError(void*, xmlError*) {}

// Bytes that end a run of plain value text: the quotes, markup and
// references, control characters, and every byte of a multi-byte character
// (checked apart).
struct ValueStops {
    bool stops[256] = {};
    constexpr ValueStops()
    {
        for (int c = 0; c < 0x20; ++c)
            stops[c] = true;
        for (int c = 0x80; c < 0x100; ++c)
            stops[c] = true;
        for (unsigned char c : {'"', '\'', '<', '&'})
            stops[c] = true;
    }
};
constexpr ValueStops kValueStops;

// The letters, digits and marks of the ASCII names the scanner reads.
struct NameChars {
    bool start[256] = {};
    bool inside[256] = {};
    constexpr NameChars()
    {
        for (int c = 0; c < 256; ++c) {
            start[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            inside[c] = start[c] || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }
    }
};
constexpr NameChars kNameChars;

// The first byte from `at` on that ends a run of plain value text.
char* SkipPlainValue(char* at, const char* end)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time: a signed compare below the space catches the
    // control characters and every byte from 0x80 on together.
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i less = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(bytes, space), _mm_cmpeq_epi8(bytes, quote)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, apostrophe),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, less), _mm_cmpeq_epi8(bytes, ampersand))));
        if (const int mask = _mm_movemask_epi8(stops))
            return at + std::countr_zero(static_cast<unsigned>(mask));
        at += 16;
    }
#endif
    while (at != end && !kValueStops.stops[static_cast<unsigned char>(*at)])
        ++at;
    return at;
}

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
        if (context)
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

    // An element whose attributes follow with AddAttribute.
    void StartNode(std::string_view name)
    {
        const int previousLast = tree.nodes_[static_cast<std::size_t>(open.back().node)].lastChild;
        const int index = Append(name);
        tree.nodes_[static_cast<std::size_t>(index)].firstAttribute =
            static_cast<std::uint32_t>(tree.attributes_.size());
        open.push_back(Open{index, previousLast, false});
    }

    void AddAttribute(std::string_view name, std::size_t valueAt, std::size_t valueSize)
    {
        tree.attributes_.push_back(StoredAttribute{name, valueAt, valueSize});
        ++tree.nodes_[static_cast<std::size_t>(open.back().node)].attributeCount;
    }

    void EndNode()
    {
        if (open.size() < 2)
            return;
        const Open closed = open.back();
        open.pop_back();
        Node& node = tree.nodes_[static_cast<std::size_t>(closed.node)];
        if (closed.hasContent || node.name != kSkippedName)
            return;
        // An empty "text" element carries nothing: it leaves the walk.
        Node& parent = tree.nodes_[static_cast<std::size_t>(open.back().node)];
        parent.lastChild = closed.previousLast;
        if (closed.previousLast == kNone)
            parent.firstChild = kNone;
        else
            tree.nodes_[static_cast<std::size_t>(closed.previousLast)].next = kNone;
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
        // The open list holds the document below the element's ancestors.
        if (prefix || defaulted > 0 || self.open.size() > static_cast<std::size_t>(XmlDocument::kMaxDepth)) {
            self.Stop();
            return;
        }
        self.StartNode(View(localName));
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** attribute = attributes + 5 * i;
            if (attribute[1]) {
                self.Stop();
                return;
            }
            StoredAttribute stored{View(attribute[0])};
            self.StoreValue(attribute[3], attribute[4], stored);
            self.AddAttribute(stored.name, stored.valueAt, stored.valueSize);
        }
    }

    static void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Builder& self = Of(context);
        if (self.plain)
            self.EndNode();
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

// Reads the files this program writes, and any other plain file of the same
// forms, straight from the bytes: elements with attributes, white space
// between them, comments, an XML declaration of version 1.0 in UTF-8. It
// decodes values in place, so names and values point into the file's bytes.
// Whatever else it meets (text, other references, sections, instructions, a
// document type, names beyond ASCII, raw white space in a value, a fault of
// any kind) makes it give up, and the library reads the file: the tree is
// then the library's, and so is the verdict on whether the file is
// well-formed.
struct XmlElementTree::Scanner {
    Builder& builder;
    char* at;
    char* const end;

    // Longer names and values are left to the library, which has limits of
    // its own; so are deeper documents, which it refuses. The open list
    // holds the document too.
    static constexpr std::size_t kMaxDepth = XmlDocument::kMaxDepth + 1;
    static constexpr std::size_t kMaxAttributes = 64;
    static constexpr std::ptrdiff_t kMaxNameBytes = 1000;
    static constexpr std::size_t kMaxValueBytes = 1 << 20;

    static bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
    static bool IsNameStart(char c) { return kNameChars.start[static_cast<unsigned char>(c)]; }
    static bool IsNameChar(char c) { return kNameChars.inside[static_cast<unsigned char>(c)]; }

    bool Looking(std::string_view text) const
    {
        return static_cast<std::size_t>(end - at) >= text.size() && std::memcmp(at, text.data(), text.size()) == 0;
    }
    // The loops work on a copy of `at`: a char store may alias the member,
    // which would cost a load and a store for every byte.
    bool SkipSpaces()
    {
        char* next = at;
        while (next != end && IsSpace(*next))
            ++next;
        const bool skipped = next != at;
        at = next;
        return skipped;
    }
    bool ReadName(std::string_view& name)
    {
        char* next = at;
        if (next == end || !IsNameStart(*next))
            return false;
        while (++next != end && IsNameChar(*next)) {
        }
        name = std::string_view(at, static_cast<std::size_t>(next - at));
        at = next;
        return static_cast<std::ptrdiff_t>(name.size()) <= kMaxNameBytes;
    }

    // Passes one character of UTF-8 that XML allows; false for anything else.
    bool PassCharacter()
    {
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(at[i]); };
        const unsigned char lead = byte(0);
        std::uint32_t code = 0;
        std::ptrdiff_t size = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            size = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            size = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            size = 4;
            code = lead & 0x07u;
        } else {
            return false;
        }
        if (end - at < size)
            return false;
        for (std::ptrdiff_t i = 1; i < size; ++i) {
            if ((byte(i) & 0xC0u) != 0x80u)
                return false;
            code = (code << 6) | (byte(i) & 0x3Fu);
        }
        const bool shortest = size == 2 || (size == 3 && code >= 0x800) || (size == 4 && code >= 0x10000);
        if (!shortest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
            return false;
        at += size;
        return true;
    }

    // Decodes the reference at `at` ("&...;") into `to`; false for one the
    // scanner leaves to the library.
    bool DecodeReference(char*& to)
    {
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& [text, decoded] : kNamed) {
            if (Looking(text)) {
                *to++ = decoded;
                at += text.size();
                return true;
            }
        }
        if (!Looking("&#"))
            return false;
        at += 2;
        const bool hex = at != end && *at == 'x';
        if (hex)
            ++at;
        std::uint32_t code = 0;
        int digits = 0;
        for (; at != end && *at != ';'; ++at, ++digits) {
            const char c = *at;
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0 || digits >= 7)
                return false;
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        if (at == end || digits == 0)
            return false;
        ++at;
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (!allowed)
            return false;
        // The shortest UTF-8 of the character is never longer than its
        // reference, so the value still fits where it stood.
        if (code < 0x80) {
            *to++ = static_cast<char>(code);
        } else if (code < 0x800) {
            *to++ = static_cast<char>(0xC0 | (code >> 6));
            *to++ = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            *to++ = static_cast<char>(0xE0 | (code >> 12));
            *to++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            *to++ = static_cast<char>(0xF0 | (code >> 18));
            *to++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            *to++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    // A quoted value, decoded where it stands and ended with a NUL where its
    // closing quote was.
    bool ReadValue(std::size_t& valueAt, std::size_t& valueSize, const char* base)
    {
        if (at == end || (*at != '"' && *at != '\''))
            return false;
        const char quote = *at++;
        char* const start = at;
        char* to = at;
        for (;;) {
            char* const from = at;
            at = SkipPlainValue(at, end);
            if (to != from)
                std::memmove(to, from, static_cast<std::size_t>(at - from));
            to += at - from;
            if (at == end)
                return false;
            const char c = *at;
            if (c == quote)
                break;
            if (c == '&') {
                if (!DecodeReference(to))
                    return false;
            } else if (c == '"' || c == '\'') {
                *to++ = *at++;
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                char* const character = at;
                if (!PassCharacter())
                    return false;
                std::memmove(to, character, static_cast<std::size_t>(at - character));
                to += at - character;
            } else {
                // '<' and control characters are faults; raw tabs and line
                // ends would become spaces in the library's reading.
                return false;
            }
        }
        valueAt = static_cast<std::size_t>(start - base);
        valueSize = static_cast<std::size_t>(to - start);
        *to = '\0';
        ++at;
        return valueSize <= kMaxValueBytes;
    }

    // The comment at `at` ("<!--"), without "--" in it and of characters XML
    // allows.
    bool ReadComment()
    {
        at += 4;
        while (at != end) {
            const unsigned char c = static_cast<unsigned char>(*at);
            if (c == '-') {
                if (end - at >= 2 && at[1] == '-') {
                    if (end - at < 3 || at[2] != '>')
                        return false;
                    at += 3;
                    return true;
                }
                ++at;
            } else if (c >= 0x80) {
                if (!PassCharacter())
                    return false;
            } else if (c < 0x20 && !IsSpace(static_cast<char>(c))) {
                return false;
            } else {
                ++at;
            }
        }
        return false;
    }

    // `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>` at the start,
    // the encoding and the standalone parts optional; true without one.
    bool ReadDeclaration()
    {
        if (!Looking("<?xml") || end - at < 6 || !IsSpace(at[5]))
            return true;
        at += 5;
        bool failed = false;
        auto pseudoAttribute = [&](std::string_view name, std::initializer_list<std::string_view> values) {
            char* const mark = at;
            if (!SkipSpaces() || !Looking(name)) {
                at = mark;
                return false;
            }
            at += name.size();
            SkipSpaces();
            if (at != end && *at == '=') {
                ++at;
                SkipSpaces();
                for (std::string_view value : values) {
                    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(value.size());
                    if (end - at >= size + 2 && (at[0] == '"' || at[0] == '\'') && at[size + 1] == at[0] &&
                        std::memcmp(at + 1, value.data(), value.size()) == 0) {
                        at += size + 2;
                        return true;
                    }
                }
            }
            failed = true;
            return false;
        };
        if (!pseudoAttribute("version", {"1.0"}))
            return false;
        pseudoAttribute("encoding", {"UTF-8", "utf-8"});
        pseudoAttribute("standalone", {"yes", "no"});
        SkipSpaces();
        if (failed || !Looking("?>"))
            return false;
        at += 2;
        return true;
    }

    bool ReadElement(const char* base)
    {
        std::string_view name;
        ++at;
        if (!ReadName(name) || (at != end && *at == ':'))
            return false;
        builder.StartNode(name);
        const std::size_t firstAttribute = builder.tree.attributes_.size();
        for (;;) {
            const bool spaced = SkipSpaces();
            if (at == end)
                return false;
            if (*at == '/' || *at == '>')
                break;
            std::string_view attributeName;
            // Namespace declarations and prefixes are left to the library.
            if (!spaced || !ReadName(attributeName) || (at != end && *at == ':') ||
                attributeName.substr(0, 5) == "xmlns")
                return false;
            SkipSpaces();
            if (at == end || *at != '=')
                return false;
            ++at;
            SkipSpaces();
            std::size_t valueAt = 0;
            std::size_t valueSize = 0;
            if (!ReadValue(valueAt, valueSize, base))
                return false;
            // A name given twice is a fault.
            const auto& attributes = builder.tree.attributes_;
            if (attributes.size() - firstAttribute >= kMaxAttributes)
                return false;
            for (std::size_t i = firstAttribute; i < attributes.size(); ++i) {
                if (attributes[i].name == attributeName)
                    return false;
            }
            builder.AddAttribute(attributeName, valueAt, valueSize);
        }
        if (*at == '/') {
            // A self-closed element is as deep as an open one.
            if (end - at < 2 || at[1] != '>' || builder.open.size() > kMaxDepth)
                return false;
            at += 2;
            builder.EndNode();
            return true;
        }
        ++at;
        return builder.open.size() <= kMaxDepth;
    }

    bool ReadEndTag()
    {
        at += 2;
        std::string_view name;
        if (!ReadName(name))
            return false;
        SkipSpaces();
        const Node& open = builder.tree.nodes_[static_cast<std::size_t>(builder.open.back().node)];
        if (name != open.name || at == end || *at != '>')
            return false;
        ++at;
        builder.EndNode();
        return true;
    }

    bool Scan(const char* base)
    {
        if (!ReadDeclaration())
            return false;
        bool rootSeen = false;
        while (at != end) {
            const bool inElement = builder.open.size() > 1;
            if (IsSpace(*at)) {
                SkipSpaces();
                if (inElement)
                    builder.MarkContent();
            } else if (*at != '<') {
                return false;
            } else if (Looking("<!--")) {
                if (!ReadComment())
                    return false;
                builder.Append(kComment);
            } else if (Looking("</")) {
                if (!inElement || !ReadEndTag())
                    return false;
            } else if (end - at >= 2 && IsNameStart(at[1]) && (inElement || !rootSeen)) {
                rootSeen = true;
                if (!ReadElement(base))
                    return false;
            } else {
                return false;
            }
        }
        return rootSeen && builder.open.size() == 1;
    }
};

bool XmlElementTree::Read(const std::string& path)
{
    return Read(path, true, true);
}

bool XmlElementTree::ReadForTests(const std::string& path, Parser parser)
{
    return Read(path, parser == Parser::Plain, parser == Parser::Library);
}

bool XmlElementTree::Read(const std::string& path, bool plain, bool library)
{
    Clear();
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    if (plain) {
        // The bytes become the values' storage; a file that the scanner
        // leaves to the library is read again.
        nodes_.reserve(bytes.size() / 128 + 16);
        attributes_.reserve(bytes.size() / 32 + 16);
        values_ = std::move(bytes);
        Builder builder{*this, nullptr, {}, true};
        nodes_.push_back(Node{});
        builder.open.push_back(Builder::Open{0, kNone, false});
        Scanner scanner{builder, values_.data(), values_.data() + values_.size()};
        if (scanner.Scan(values_.data())) {
            FindRoot();
            return true;
        }
        Clear();
        if (!library || !ReadWholeFile(path, bytes))
            return false;
    }

    xmlInitParser();
    xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (!context)
        return false;
    // The library's own depth limit is below what a project may nest.
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_HUGE);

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
    FindRoot();
    return true;
}

void XmlElementTree::FindRoot()
{
    for (int node = nodes_[0].firstChild; node != kNone; node = nodes_[static_cast<std::size_t>(node)].next) {
        if (nodes_[static_cast<std::size_t>(node)].name.data() != kComment.data()) {
            root_ = node;
            break;
        }
    }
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
