#pragma once
// The item filter's entries (cues and cue sheets the panes keep items of),
// the test the view manager runs with them and their stored form, a list of
// "itemType,name,matchType,enabled" strings.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Qivx::Zel2::Profiler {

struct ItemFilterEntry {
    enum MatchType : std::int16_t { PartialMatch = 0, CompleteMatch = 1 };
    bool enabled = true;
    std::int16_t matchType = PartialMatch;
    std::uint8_t itemType = 0;
    QString name;
    bool operator==(const ItemFilterEntry&) const = default;
};

// False while logging, when the filter is off, or when an enabled entry of
// this item kind matches the name (a complete match equals it, a partial
// match contains it, with case); true when no entry matches.
bool IsFilteredOut(bool logging, bool filterEnabled, std::span<const ItemFilterEntry> entries, int itemKind,
                   std::string_view name);

// Strings that do not give exactly four parts, or whose type, match or
// enabled part is not an integer, are skipped.
std::vector<ItemFilterEntry> ParseFilterItemList(const QStringList& stored);
QStringList FormatFilterItemList(std::span<const ItemFilterEntry> entries);

} // namespace Qivx::Zel2::Profiler
