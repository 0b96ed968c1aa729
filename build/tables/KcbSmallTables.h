#pragma once

#include <cstdint>

#include "build/tables/MakeBinaryTableBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomBeatSyncInfo;
class KfTomCueSheet;
class KfTomKcfReference;
class KfTomOutsideLink;
class KfTomSoundGenerator;
} // namespace Qivx::Zel2::QivKestoForge::KfTomObjects

// Small tables of a cue-sheet binary, one row per object of one of the cue
// sheet's lists, so that a row is the object's position there.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using QivKestoForge::KfTomObjects::KfTomCueSheet;

// "KcfReferenceTable": the configuration items the cue sheet names. Its
// layout follows the configuration binary's format version.
class MakeKcfReferenceTable : public MakeBinaryTableBase {
public:
    explicit MakeKcfReferenceTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeKcfReferenceTable() override;
    void Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header);
    void MakeKcfReferenceRow(QivUtfDefScript& table, std::uint32_t row,
                             const QivKestoForge::KfTomObjects::KfTomKcfReference& reference) const;
};

// "BeatSyncInfoTable".
class MakeBeatSyncInfoTable : public MakeBinaryTableBase {
public:
    explicit MakeBeatSyncInfoTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeBeatSyncInfoTable() override;
    void Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header);
    void MakeBeatSyncInfoRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                             const QivKestoForge::KfTomObjects::KfTomBeatSyncInfo& info) const;
};

// "OutsideLinkTable": cues of other cue sheets, by id and by the string
// values of their names.
class MakeOutsideLinkTable : public MakeBinaryTableBase {
public:
    explicit MakeOutsideLinkTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeOutsideLinkTable() override;
    void Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header);
    void MakeOutsideLinkRow(const KfTomCueSheet& cueSheet, QivUtfDefScript& table, std::uint32_t row,
                            const QivKestoForge::KfTomObjects::KfTomOutsideLink& link) const;
};

// "SoundGeneratorTable".
class MakeSoundGenerator : public MakeBinaryTableBase {
public:
    explicit MakeSoundGenerator(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeSoundGenerator() override;
    void Make(const KfTomCueSheet& cueSheet, QivUtfDefScript& header);
};

// "LipsMorphTable": always a table without columns or rows, so the header
// cell is empty data.
class MakeLipsMorphTable : public MakeBinaryTableBase {
public:
    explicit MakeLipsMorphTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeLipsMorphTable() override;
    void Make(QivUtfDefScript& header);
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
