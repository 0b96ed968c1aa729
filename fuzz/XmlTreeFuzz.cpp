// The XML object-tree reader on any bytes; whatever it reads must write,
// read back and write again to the same file.
#include <cstdio>
#include <cstdlib>

#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Object.h"
#include "framework/xml/Selka2XmlDeSerializer.h"
#include "framework/xml/Selka2XmlSerializer.h"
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
