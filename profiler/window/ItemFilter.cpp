#include "profiler/window/ItemFilter.h"

namespace Qivx::Zel2::Profiler {

bool IsFilteredOut(bool logging, bool filterEnabled, std::span<const ItemFilterEntry> entries, int itemKind,
                   std::string_view name)
{
    if (logging || !filterEnabled)
        return false;
    const QString text = QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    for (const ItemFilterEntry& entry : entries) {
        if (!entry.enabled || entry.itemType != itemKind)
            continue;
        const bool match = entry.matchType == ItemFilterEntry::CompleteMatch
                               ? entry.name == text
                               : entry.name.contains(text, Qt::CaseSensitive);
        if (match)
            return false;
    }
    return true;
}

std::vector<ItemFilterEntry> ParseFilterItemList(const QStringList& stored)
{
    std::vector<ItemFilterEntry> entries;
    for (const QString& line : stored) {
        const QStringList parts = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
        if (parts.size() != 4)
            continue;
        bool typeOk = false, matchOk = false, enabledOk = false;
        const int type = parts[0].toInt(&typeOk);
        const int match = parts[2].toInt(&matchOk);
        const int enabled = parts[3].toInt(&enabledOk);
        if (!typeOk || !matchOk || !enabledOk)
            continue;
        ItemFilterEntry entry;
        entry.enabled = enabled != 0;
        entry.itemType = static_cast<std::uint8_t>(type);
        entry.matchType = static_cast<std::int16_t>(match);
        entry.name = parts[1];
        entries.push_back(entry);
    }
    return entries;
}

QStringList FormatFilterItemList(std::span<const ItemFilterEntry> entries)
{
    QStringList stored;
    for (const ItemFilterEntry& entry : entries)
        // One pass, so a "%" in a name is not taken for a place holder.
        stored << QStringLiteral("%1,%2,%3,%4")
                      .arg(QString::number(entry.itemType), entry.name, QString::number(entry.matchType),
                           QString::number(entry.enabled ? 1 : 0));
    return stored;
}

} // namespace Qivx::Zel2::Profiler
