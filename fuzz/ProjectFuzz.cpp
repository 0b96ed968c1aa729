// The project reader on a generated project folder: the sample project with
// one of its files (chosen by the first byte) replaced by the other bytes;
// the project is loaded, every work unit included, and closed again.
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"

namespace {

// The files of the sample project that its load reads or looks at.
const std::vector<std::string>& Replaceable()
{
    static const std::vector<std::string> files = [] {
        std::vector<std::string> found;
        for (const auto& [file, content] : QivFuzz::SampleProjectFiles())
            if (file.rfind("Csv/", 0) != 0)
                found.push_back(file);
        return found;
    }();
    return files;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    if (const std::string folder = QivFuzz::SeedFolder(); !folder.empty()) {
        for (std::size_t i = 0; i < Replaceable().size(); ++i)
            for (const auto& [file, content] : QivFuzz::SampleProjectFiles())
                if (file == Replaceable()[i])
                    QivFuzz::WriteSeed(folder, std::string(1, static_cast<char>(i)) + content);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const std::string folder = QivFuzz::ScratchPath("SampleGame");
    const std::string& replaced = Replaceable()[data[0] % Replaceable().size()];
    const std::string path =
        QivFuzz::WriteProjectFolder(folder, replaced, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    QivFuzz::LoadProject(path);
    QivFuzz::CloseProject();
    return 0;
}
