// The cue-sheet and material CSV imports on any file, read against the
// loaded sample project: the first into a work unit's cue-sheet folder, the
// second into the project's material root folder.
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "fuzz/FuzzSupport.h"
#include "project/KfCsvUtility.h"
#include "project/KfModelIncludes.h"

using namespace Qivx::Zel2::QivKestoForge::KfCore;
using Qivx::Selka::Selka2Object;

namespace {

KfOoKestoForgeV2Root* root = nullptr;

Selka2Object* At(const char* path)
{
    Selka2Object* found = Qivx::Selka::FindObjectByPath(root, path);
    if (!found) {
        std::fprintf(stderr, "the sample project has no %s\n", path);
        std::abort();
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    QivFuzz::Initialize(argc, argv);
    root = QivFuzz::LoadProject(QivFuzz::WriteProjectFolder(QivFuzz::ScratchPath("SampleGame"), "", ""));
    if (!root) {
        std::fprintf(stderr, "the sample project does not load\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string input = QivFuzz::ScratchPath("input.csv");
    QivFuzz::WriteBytes(input, data, size);
    KfCsvUtility csv(&QivFuzz::Core());

    std::vector<KfOoCueSheet*> cueSheets;
    csv.ReadCueSheetCSV(At("WorkUnits/Music/CueSheetFolder"), input, cueSheets, nullptr);
    for (KfOoCueSheet* cueSheet : cueSheets)
        Qivx::Selka::DeleteTree(cueSheet);

    KfOoWaveformSubFolder* folder = nullptr;
    csv.ReadMaterialInfoCsv(At("MaterialInfoFolder/SampleGame/MaterialRootFolder"), input, folder, nullptr);
    Qivx::Selka::DeleteTree(folder);
    return 0;
}
