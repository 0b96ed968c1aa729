#include "profiler/window/ItemFilter.h"

namespace Qivx::Zel2::Profiler {

std::vector<FilterItem> ParseFilterItemList(const QStringList& stored)
{
    std::vector<FilterItem> entries;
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
        FilterItem entry;
        entry.enabled = enabled != 0;
        entry.itemKind = type;
        entry.matchMode = match;
        entry.text = parts[1].toStdString();
        entries.push_back(entry);
    }
    return entries;
}

QStringList FormatFilterItemList(const std::vector<FilterItem>& entries)
{
    QStringList stored;
    for (const FilterItem& entry : entries)
        // One pass, so a "%" in a name is not taken for a place holder.
        stored << QStringLiteral("%1,%2,%3,%4")
                      .arg(QString::number(entry.itemKind), QString::fromStdString(entry.text),
                           QString::number(entry.matchMode), QString::number(entry.enabled ? 1 : 0));
    return stored;
}

} // namespace Qivx::Zel2::Profiler
