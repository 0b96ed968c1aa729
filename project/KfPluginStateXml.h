#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The small XML documents that plug-in states carry (a state document whose
// attributes hold further documents): parsed from memory as UTF-8, changed
// in place and written back as text. Nothing is fetched from the network and
// a document with a document type is not read, so no entity is expanded.
namespace Qivx::Zel2::QivKestoForge::KfCore::PluginStateXml {

struct Node {
    enum class Kind { Element, Text, Comment, ProcessingInstruction };

    Kind kind = Kind::Element;
    // Element name or instruction target.
    std::string name;
    // Text, comment or instruction data.
    std::string value;
    // In document order.
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Node> children;

    // Null when the element has no such attribute.
    const std::string* FindAttribute(std::string_view attribute) const;
    // Replaced in place, or added after the others.
    void SetAttribute(std::string_view attribute, std::string text);
    Node& AppendElement(std::string elementName);
};

class Document {
public:
    // False, with the document empty, when the text is not well-formed XML
    // or has a document type. An XML declaration is kept as an instruction.
    bool Parse(std::string_view text);

    // The first element of that name in document order; null when none.
    Node* FindElement(std::string_view elementName);
    // Every element of that name in document order.
    std::vector<Node*> FindElements(std::string_view elementName);

    // One node per line, each level indented by `indent` spaces more; an
    // element holding text is written on one line as it is. Line breaks,
    // carriage returns and tabs inside attribute values are written as
    // character references, so a document held in an attribute keeps them.
    std::string ToString(int indent) const;

    std::vector<Node> nodes;
};

// Shortest decimal texts that read back to the same value, whatever the
// process locale.
std::string FormatFloat(float value);
std::string FormatDouble(double value);
// The whole text (blanks around it allowed) as a base-10 integer or a
// decimal number; 0 when it is not one.
long long ParseInteger(std::string_view text);
double ParseDouble(std::string_view text);

} // namespace Qivx::Zel2::QivKestoForge::KfCore::PluginStateXml
