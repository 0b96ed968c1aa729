#pragma once

#include <cstdint>

#include "build/tables/MakeBinaryTableBase.h"
#include "build/tom/KfTomBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCueSheet;
}

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

using QivKestoForge::KfTomObjects::KfTomCommand;
using QivKestoForge::KfTomObjects::KfTomCueSheet;

// Turns command lists into the byte streams of the command tables and into
// their row numbers, one row per distinct stream. The owner is the cue sheet
// whose lists the references of codes 2000 and 2003 index (none for the
// configuration).
class MakeCommandTable : public MakeBinaryTableBase {
public:
    explicit MakeCommandTable(const MakeBinaryTableBase& parent) : MakeBinaryTableBase(parent) {}
    ~MakeCommandTable() override;

    // Size and shareable flag of the last stream made.
    std::uint32_t size = 0;
    bool shareable = true;

    // The stream of the list: commands of 16-bit code, 8-bit length and
    // parameters, preceded by waits where the time advances. Normalizes the
    // commands in place (chosen code, skip flag). Empty for an empty list.
    Bytes MakeCommandBytes(const KfTomCueSheet* owner, const KfTomCommand::List& list);

    // The row of the list's stream in the table, appending one unless an
    // equal shareable stream is there already (normal builds only); kNoRow
    // for no stream or without a shared record.
    std::uint16_t MakeCommandIndex(const KfTomCueSheet* owner, const KfTomCommand::List& list,
                                   QivUtfDefScript& table, CommandRowMap& map);
    std::uint16_t MakeCommandIndex(const KfTomCueSheet* owner, const KfTomCommand::List& list,
                                   SharedCommandTable& shared)
    {
        return MakeCommandIndex(owner, list, shared.table, shared.rows);
    }

    // A row of type 13 carrying the list's stream, for the object with this
    // GUID or id; nothing for an empty list. Always 0.
    std::uint16_t AddCommandUpdateRow(const KfTomCueSheet* owner, const KfTomCommand::List& list,
                                      const QivKestoForge::KfTomObjects::Guid& guid, QivUtfDefScript& update);
    std::uint16_t AddCommandUpdateRowById(const KfTomCueSheet* owner, const KfTomCommand::List& list,
                                          std::uint32_t id, QivUtfDefScript& update);

    // The size pass: picks each command's form, marks elided ones skipped,
    // and gives the stream's length.
    class CalculateTableSize : public MakeBinaryTableBase {
    public:
        CalculateTableSize(const MakeBinaryTableBase& parent, const KfTomCueSheet* owner);
        ~CalculateTableSize() override;
        std::uint32_t Calculate(const KfTomCommand::List& list, bool countWaits);

        bool optimize = false;
        bool shareable = true;
        std::uint32_t size = 0;

    private:
        const KfTomCueSheet* owner_;
    };

    // The writer of a normalized list.
    class MakeBinary : public MakeBinaryTableBase {
    public:
        MakeBinary(const MakeBinaryTableBase& parent, const KfTomCueSheet* owner, std::uint32_t expectedSize);
        ~MakeBinary() override;
        void Make(Bytes& out, const KfTomCommand::List& list, bool writeWaits);
        // Whether the target's format versions know the code.
        bool IsSupported(std::uint32_t code) const;

        bool optimize = false;
        std::uint32_t expectedSize = 0;

    private:
        const KfTomCueSheet* owner_;
    };
};

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
