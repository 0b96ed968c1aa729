#pragma once

#include <string>

#include "build/orchestration/descriptions/KfMakeFileIntermediateInfo.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// The C# file of a KCF: named constants for categories, TAVEN controls,
// global TAVENs, voice-limit groups, DSP snapshots and bus names, game
// variables, selector labels and the number of KAVUN settings.
class KfMakeKestoFile::KfMakeKcfCSharpFile : public KfMakeKestoFile::KfMakeFileIntermediateInfo {
public:
    explicit KfMakeKcfCSharpFile(KfCore::KfCoreManager* context) : KfMakeFileIntermediateInfo(context) {}

    // Writes the file at `path` unless the file there is already the same;
    // false with the error text set otherwise.
    bool CreateKcfCSharpFile(const std::string& path);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
