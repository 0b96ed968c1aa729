#pragma once

#include <string>

#include "build/orchestration/descriptions/KfMakeFileIntermediateInfo.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

// The JSON description of a KCF for tools on the game side: the counts of
// the configuration items and the names (with ids and values where the
// runtime needs them) of each kind.
class KfMakeKestoFile::KfMakeKcfJsonFile : public KfMakeKestoFile::KfMakeFileIntermediateInfo {
public:
    explicit KfMakeKcfJsonFile(KfCore::KfCoreManager* context) : KfMakeFileIntermediateInfo(context) {}

    // Writes the file at `path` unless the file there already says the same
    // apart from its build date; false with the error text set otherwise.
    bool CreateKcfJsonFile(const std::string& path);
};

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
