#pragma once

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomConfig;
}

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

// The voice-limit groups: one row per group with its voice count, and the
// runtime's work area sized by the number of groups.
class MakeKcfVoiceLimitGroupTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfVoiceLimitGroupTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfVoiceLimitGroupTable() override;

    // "VoiceLimitGroupTable" and "VoiceLimitGroupWork". A voice count outside
    // 0 to 255 throws ColumnRangeError.
    void MakeTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);
    // "VoiceLimitGroupTable" with the names only.
    void MakePartTable(const QivKestoForge::KfTomObjects::KfTomConfig& config, QivUtfDefScript& header);

    // Bytes of the work area for this many groups.
    static std::uint32_t WorkSize(std::size_t groups) { return static_cast<std::uint32_t>(8 * groups + 24); }
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
