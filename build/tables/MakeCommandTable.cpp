#include "build/tables/MakeCommandTable.h"

#include <cstring>

namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

MakeCommandTable::~MakeCommandTable() = default;

Bytes MakeCommandTable::MakeCommandBytes(const KfTomCueSheet* owner, const KfTomCommand::List& list)
{
    Bytes stream;
    if (list.empty()) {
        size = 0;
        return stream;
    }
    CalculateTableSize sizer(*this, owner);
    size = sizer.Calculate(list, true);
    shareable = sizer.shareable;
    MakeBinary writer(*this, owner, size);
    writer.Make(stream, list, true);
    return stream;
}

std::uint16_t MakeCommandTable::MakeCommandIndex(const KfTomCueSheet* owner, const KfTomCommand::List& list,
                                                 QivUtfDefScript& table, CommandRowMap& map)
{
    shareable = true;
    if (propertys == nullptr)
        return kNoRow;
    const Bytes stream = MakeCommandBytes(owner, list);
    if (stream.empty())
        return kNoRow;
    std::string key;
    if (IsOptimized()) {
        key.assign(stream.begin(), stream.end());
        if (shareable) {
            const auto found = map.find(key);
            if (found != map.end())
                return found->second;
        }
    }
    // Beyond the last addressable row the index wraps; the binary's row check
    // refuses such a table before it is written.
    const std::uint32_t row = table.GetRowCount();
    SetBytesCellByName(table, row, "Command", stream);
    const auto index = static_cast<std::uint16_t>(row);
    if (IsOptimized())
        map[std::move(key)] = index;
    return index;
}

namespace {

void AddUpdateRow(MakeCommandTable& maker, const KfTomCueSheet* owner, const KfTomCommand::List& list,
                  std::uint32_t id, const Bytes& guid, QivUtfDefScript& update)
{
    if (list.empty())
        return;
    const Bytes stream = maker.MakeCommandBytes(owner, list);
    const std::uint32_t row = update.GetRowCount();
    SetValueByName(update, row, "Type", std::uint8_t{13});
    SetValueByName(update, row, "Id", id);
    SetBytesCellByName(update, row, "Data", stream);
    SetBytesCellByName(update, row, "Guid", guid);
    SetStringCellByName(update, row, "Strings", std::string());
}

} // namespace

std::uint16_t MakeCommandTable::AddCommandUpdateRow(const KfTomCueSheet* owner, const KfTomCommand::List& list,
                                                    const QivKestoForge::KfTomObjects::Guid& guid,
                                                    QivUtfDefScript& update)
{
    Bytes bytes(16);
    static_assert(sizeof guid == 16);
    std::memcpy(bytes.data(), &guid, 16);
    AddUpdateRow(*this, owner, list, 0, bytes, update);
    return 0;
}

std::uint16_t MakeCommandTable::AddCommandUpdateRowById(const KfTomCueSheet* owner, const KfTomCommand::List& list,
                                                        std::uint32_t id, QivUtfDefScript& update)
{
    AddUpdateRow(*this, owner, list, id, Bytes(16, 0), update);
    return 0;
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
