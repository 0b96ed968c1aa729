#include "project/KfPluginStateXml.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace Qivx::Zel2::QivKestoForge::KfCore::PluginStateXml {

namespace {

struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct XmlTextFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

std::string Text(const xmlChar* text) { return text ? std::string(reinterpret_cast<const char*>(text)) : std::string(); }

std::string QualifiedName(const xmlNs* ns, const xmlChar* name)
{
    if (ns && ns->prefix)
        return Text(ns->prefix) + ":" + Text(name);
    return Text(name);
}

bool IsBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// False for content that cannot occur in the documents read here (entity
// references need a document type, which is refused).
bool Convert(const xmlNode* source, Node& target)
{
    target.kind = Node::Kind::Element;
    target.name = QualifiedName(source->ns, source->name);
    for (const xmlNs* ns = source->nsDef; ns; ns = ns->next)
        target.attributes.emplace_back(ns->prefix ? "xmlns:" + Text(ns->prefix) : std::string("xmlns"),
                                       Text(ns->href));
    for (const xmlAttr* attribute = source->properties; attribute; attribute = attribute->next) {
        std::unique_ptr<xmlChar, XmlTextFree> value(
            xmlNodeGetContent(reinterpret_cast<const xmlNode*>(attribute)));
        target.attributes.emplace_back(QualifiedName(attribute->ns, attribute->name), Text(value.get()));
    }
    for (const xmlNode* child = source->children; child; child = child->next) {
        switch (child->type) {
        case XML_ELEMENT_NODE:
            if (!Convert(child, target.children.emplace_back()))
                return false;
            break;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: {
            const std::string text = Text(child->content);
            // Indentation between elements is not content.
            if (!IsBlank(text))
                target.children.push_back({Node::Kind::Text, {}, text, {}, {}});
            break;
        }
        case XML_COMMENT_NODE:
            target.children.push_back({Node::Kind::Comment, {}, Text(child->content), {}, {}});
            break;
        case XML_PI_NODE:
            target.children.push_back({Node::Kind::ProcessingInstruction, Text(child->name), Text(child->content), {}, {}});
            break;
        default:
            return false;
        }
    }
    return true;
}

// The data of a leading XML declaration, which the library does not keep as
// a node; false when the text has none.
bool FindDeclaration(std::string_view text, std::string& data)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (text.size() < 6 || text.substr(0, 5) != "<?xml" || !std::isspace(static_cast<unsigned char>(text[5])))
        return false;
    const auto end = text.find("?>");
    if (end == std::string_view::npos)
        return false;
    data = std::string(Trimmed(text.substr(5, end - 5)));
    return true;
}

void AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: out += c; break;
        }
    }
}

bool HoldsText(const Node& element)
{
    for (const Node& child : element.children)
        if (child.kind == Node::Kind::Text)
            return true;
    return false;
}

void Write(const Node& node, int depth, int indent, bool formatted, std::string& out)
{
    if (formatted)
        out.append(static_cast<std::size_t>(depth) * static_cast<std::size_t>(indent), ' ');
    switch (node.kind) {
    case Node::Kind::Text:
        AppendEscaped(out, node.value, false);
        break;
    case Node::Kind::Comment:
        out += "<!--" + node.value + "-->";
        break;
    case Node::Kind::ProcessingInstruction:
        out += "<?" + node.name + (node.value.empty() ? std::string() : " " + node.value) + "?>";
        break;
    case Node::Kind::Element: {
        out += "<" + node.name;
        for (const auto& [name, value] : node.attributes) {
            out += " " + name + "=\"";
            AppendEscaped(out, value, true);
            out += "\"";
        }
        if (node.children.empty()) {
            out += "/>";
            break;
        }
        out += ">";
        // Text keeps its element on one line: added blanks would change it.
        const bool childrenFormatted = formatted && !HoldsText(node);
        if (childrenFormatted)
            out += "\n";
        for (const Node& child : node.children)
            Write(child, depth + 1, indent, childrenFormatted, out);
        if (childrenFormatted)
            out.append(static_cast<std::size_t>(depth) * static_cast<std::size_t>(indent), ' ');
        out += "</" + node.name + ">";
        break;
    }
    }
    if (formatted)
        out += "\n";
}

void CollectElements(std::vector<Node>& nodes, std::string_view name, std::vector<Node*>& found, bool firstOnly)
{
    for (Node& node : nodes) {
        if (firstOnly && !found.empty())
            return;
        if (node.kind != Node::Kind::Element)
            continue;
        if (node.name == name)
            found.push_back(&node);
        CollectElements(node.children, name, found, firstOnly);
    }
}

} // namespace

const std::string* Node::FindAttribute(std::string_view attribute) const
{
    for (const auto& [name, value] : attributes)
        if (name == attribute)
            return &value;
    return nullptr;
}

void Node::SetAttribute(std::string_view attribute, std::string text)
{
    for (auto& [name, value] : attributes) {
        if (name == attribute) {
            value = std::move(text);
            return;
        }
    }
    attributes.emplace_back(std::string(attribute), std::move(text));
}

Node& Node::AppendElement(std::string elementName)
{
    Node& child = children.emplace_back();
    child.name = std::move(elementName);
    return child;
}

bool Document::Parse(std::string_view text)
{
    nodes.clear();
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    std::unique_ptr<xmlDoc, DocumentFree> document(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA |
                          XML_PARSE_IGNORE_ENC));
    if (!document || document->intSubset || document->extSubset)
        return false;
    std::string declaration;
    if (FindDeclaration(text, declaration))
        nodes.push_back({Node::Kind::ProcessingInstruction, "xml", declaration, {}, {}});
    for (const xmlNode* node = document->children; node; node = node->next) {
        bool converted = true;
        switch (node->type) {
        case XML_ELEMENT_NODE:
            converted = Convert(node, nodes.emplace_back());
            break;
        case XML_COMMENT_NODE:
            nodes.push_back({Node::Kind::Comment, {}, Text(node->content), {}, {}});
            break;
        case XML_PI_NODE:
            nodes.push_back({Node::Kind::ProcessingInstruction, Text(node->name), Text(node->content), {}, {}});
            break;
        default:
            converted = false;
            break;
        }
        if (!converted) {
            nodes.clear();
            return false;
        }
    }
    return true;
}

Node* Document::FindElement(std::string_view elementName)
{
    std::vector<Node*> found;
    CollectElements(nodes, elementName, found, true);
    return found.empty() ? nullptr : found.front();
}

std::vector<Node*> Document::FindElements(std::string_view elementName)
{
    std::vector<Node*> found;
    CollectElements(nodes, elementName, found, false);
    return found;
}

std::string Document::ToString(int indent) const
{
    std::string out;
    for (const Node& node : nodes)
        Write(node, 0, indent, true, out);
    return out;
}

std::string FormatFloat(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatDouble(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

long long ParseInteger(std::string_view text)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    long long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : 0;
}

double ParseDouble(std::string_view text)
{
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Not-a-number and infinities are no values a field takes.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return 0.0;
    return value;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::PluginStateXml
