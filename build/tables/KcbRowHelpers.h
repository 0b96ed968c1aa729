#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "build/tables/MakeBinaryTableBase.h"
#include "build/tom/KfTomBase.h"

namespace Qivx::Zel2::QivKestoForge::KfTomObjects {
class KfTomCueSheet;
}

// What the row writers of the cue-sheet tables share: positions in the cue
// sheet's lists, the kinds of playable items, 16-bit lists and id cells.
namespace Qivx::Zel2::TomToBinary::MakeBinaryTable {

// A cue or synth refers to an item the binary has no kind for. The makers
// throw it before a row is touched; whoever runs them reports the text as an
// error and writes no binary.
class UnsupportedItemError : public std::runtime_error {
public:
    UnsupportedItemError();
};

// Kinds of the items a cue or synth plays, as the binary numbers them.
enum ItemKind : std::uint16_t {
    kItemWaveform = 1,
    kItemSynth = 2,
    kItemSequence = 3,
    kItemOutsideLink = 5,
    kItemCueSynth = 6,
    kItemCueSequence = 7,
    kItemBlockSequence = 8,
    kItemCueBlockSequence = 9,
};

struct ItemReference {
    std::uint16_t kind = 0;
    // Row in that kind's table; kNoRow when the cue sheet does not list it.
    std::uint16_t index = kNoRow;
};

// The kind and row of a played item; the cue-level kinds (6, 7, 9) only when
// asked for. Throws UnsupportedItemError for a missing item or one of
// another class.
ItemReference FindItemReference(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet,
                                const QivKestoForge::KfTomObjects::KfTomObjectBase* item, bool cueLevelKinds);

// While one is open on a thread, RowOf answers from an index of each long
// list that it makes on first use, so that a table of n rows that each name
// a row of another list costs n lookups, not n scans. The lists must not
// change while it is open: the cue-sheet tables only read theirs.
class RowIndexScope {
public:
    RowIndexScope();
    ~RowIndexScope();
    RowIndexScope(const RowIndexScope&) = delete;
    RowIndexScope& operator=(const RowIndexScope&) = delete;

    using Index = std::unordered_map<const void*, std::uint16_t>;
    // The index of the list at `list` in the open scope, none outside one;
    // `fresh` when it is new (empty) and the caller fills it.
    static Index* IndexOf(const void* list, const void* entries, std::size_t size, bool& fresh);

private:
    struct Indexed {
        const void* entries = nullptr;
        std::size_t size = 0;
        Index index;
    };
    std::unordered_map<const void*, Indexed> mIndexes;
    RowIndexScope* mOuter = nullptr;
};

// Below this many entries a scan is as quick as an index.
inline constexpr std::size_t kIndexedListSize = 64;

// Position of the first entry that is the object, as a 16-bit row; kNoRow
// for a missing object, one not listed, or one beyond 16-bit rows.
template <class List, class Object>
std::uint16_t RowOf(const List& list, const Object* object)
{
    if (object == nullptr)
        return kNoRow;
    // The type in which the entries and the object compare equal.
    using Compared = decltype(true ? list[0] : object);
    bool fresh = false;
    if (RowIndexScope::Index* index = list.size() >= kIndexedListSize
                                          ? RowIndexScope::IndexOf(&list, list.data(), list.size(), fresh)
                                          : nullptr) {
        if (fresh) {
            index->reserve(list.size());
            for (std::size_t i = 0; i < list.size() && i < kNoRow; ++i)
                index->emplace(static_cast<const void*>(static_cast<Compared>(list[i])), static_cast<std::uint16_t>(i));
        }
        const auto found = index->find(static_cast<const void*>(static_cast<Compared>(object)));
        return found != index->end() ? found->second : kNoRow;
    }
    for (std::size_t i = 0; i < list.size() && i < kNoRow; ++i) {
        if (list[i] == object)
            return static_cast<std::uint16_t>(i);
    }
    return kNoRow;
}

// Row of the first of the cue sheet's string values with the label's text;
// kNoRow without a label or a match.
std::uint16_t StringValueRow(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet,
                             const QivKestoForge::KfTomObjects::KfTomStringValue* label);

// High byte first.
void AppendU16BE(Bytes& bytes, std::uint16_t value);

Bytes GuidBytes(const QivKestoForge::KfTomObjects::Guid& guid);

// The "Guid" cell of a preview binary: the object's id in preview builds and
// in-game preview data, zeros in builds for in-game preview; nothing in a
// normal build, whose tables have no such column.
void SetPreviewGuidCell(const MakeBinaryTableBase& maker, QivUtfDefScript& table, std::uint32_t row,
                        const QivKestoForge::KfTomObjects::Guid& guid);

// Added to a preview-update row's type for the item the edited cue plays.
inline constexpr std::uint8_t kUpdateRootFlag = 0x80;

// The item of the first cue: the root of an update's rows; none without cues.
const QivKestoForge::KfTomObjects::KfTomObjectBase*
UpdateRoot(const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet);

// Appends a preview-update row for the object with this id: id 0, no text.
void AppendUpdateRow(QivUtfDefScript& update, std::uint8_t type, const Bytes& data,
                     const QivKestoForge::KfTomObjects::Guid& guid);

// A row of the item's command stream, typed with the root flag when the item
// is the edited cue's, then a row of its pallet when it has one.
void AppendCommandUpdateRows(const MakeBinaryTableBase& maker,
                             const QivKestoForge::KfTomObjects::KfTomCueSheet& cueSheet, std::uint8_t type,
                             const QivKestoForge::KfTomObjects::KfTomObjectBase& item,
                             const QivKestoForge::KfTomObjects::KfTomCommand::List& commands,
                             const QivKestoForge::KfTomObjects::KfTomCommand::List& pallet,
                             const QivKestoForge::KfTomObjects::Guid& guid, QivUtfDefScript& update);

// The schema's columns for the maker's cue-sheet version, with the preview
// flag set for every binary but a normal one.
std::optional<ColumnDescriptorList> PreviewColumns(const MakeBinaryTableBase& maker, const UtfTableSchema& schema);

// A table of one row per listed object, the row being the object's position,
// nested under the header's column; nothing when the version has no columns
// for it or the maker no shared record.
template <class List, class WriteRow>
void MakeListTable(const MakeBinaryTableBase& maker, const std::optional<ColumnDescriptorList>& columns,
                   const List& list, QivUtfDefScript& header, std::string_view column, WriteRow&& writeRow)
{
    QivUtfDefScript table;
    DataCellsGuard cells(table);
    if (maker.propertys == nullptr || !table.DefineColumns(columns))
        return;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] != nullptr)
            writeRow(table, static_cast<std::uint32_t>(i), *list[i]);
    }
    maker.NestTable(header, column, table, 0);
}

} // namespace Qivx::Zel2::TomToBinary::MakeBinaryTable
