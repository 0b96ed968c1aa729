// The XML object-tree reader on any bytes; whatever it reads must write,
// read back and write again to the same file. A file that the reader's own
// parser of plain files takes must give the tree the library's parser gives.
#include <cstdio>
#include <cstdlib>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlSerializer.h"
#include "framework/xml/XmlElementTree.h"
#include "fuzz/FuzzSupport.h"

using namespace Qivx::Selka;

namespace {

// Reads the file; null, or the first object of its first tree, which the
// returned root owns.
Selka2Object* Read(Selka2Manager& manager, const std::string& path, Selka2Object*& top)
{
    Selka2XmlDeSerializer reader(&manager);
    Selka2Object* root = reader.Deserialize(path);
    Selka2Object* tree = root ? root->GetFirstChild() : nullptr;
    top = tree ? tree->GetFirstChild() : nullptr;
    return root;
}

// The nodes from `first` on, every level, as text; "" without a tree.
std::string Describe(const XmlElementTree& tree, int first)
{
    std::string text;
    for (int node = first; node != XmlElementTree::kNone; node = tree.GetNextSibling(node)) {
        text.append(tree.GetName(node)).append("(");
        for (std::size_t i = 0; i < tree.GetAttributeCount(node); ++i) {
            const XmlElementTree::Attribute attribute = tree.GetAttribute(node, i);
            text.append(attribute.name).append("=").append(std::to_string(attribute.value.size())).append(":");
            text.append(attribute.value).append(" ");
        }
        text.append(Describe(tree, tree.GetFirstChild(node))).append(")");
    }
    return text;
}

void CompareParsers(const std::string& path)
{
    XmlElementTree plain;
    if (!plain.ReadForTests(path, XmlElementTree::Parser::Plain))
        return;
    XmlElementTree library;
    const bool read = library.ReadForTests(path, XmlElementTree::Parser::Library);
    const std::string byPlain = Describe(plain, plain.GetRootElement());
    const std::string byLibrary = read ? Describe(library, library.GetRootElement()) : "refused";
    if (byPlain != byLibrary) {
        std::fprintf(stderr, "the parsers disagree:\n%s\n----\n%s\n", byPlain.c_str(), byLibrary.c_str());
        std::abort();
    }
}

bool Write(Selka2Manager& manager, const std::string& path, Selka2Object* top)
{
    Selka2XmlSerializer writer(&manager);
    return writer.Serialize(path, top);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string input = QivFuzz::ScratchPath("input.xml");
    static const std::string first = QivFuzz::ScratchPath("first.xml");
    static const std::string second = QivFuzz::ScratchPath("second.xml");
    QivFuzz::WriteBytes(input, data, size);
    CompareParsers(input);

    Selka2Manager manager;
    Selka2Object* top = nullptr;
    Selka2Object* root = Read(manager, input, top);
    if (top && Write(manager, first, top)) {
        Selka2Object* again = nullptr;
        Selka2Object* rootAgain = Read(manager, first, again);
        if (!again || !Write(manager, second, again)) {
            std::fprintf(stderr, "a written file was not read back or not written again\n");
            std::abort();
        }
        if (QivFuzz::ReadBytes(first) != QivFuzz::ReadBytes(second)) {
            std::fprintf(stderr, "the second write differs from the first:\n%s\n----\n%s\n",
                         QivFuzz::ReadBytes(first).c_str(), QivFuzz::ReadBytes(second).c_str());
            std::abort();
        }
        DeleteTree(rootAgain);
    }
    DeleteTree(root);
    return 0;
}
