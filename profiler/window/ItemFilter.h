#pragma once
// The item filter's stored form: one "itemType,name,matchType,enabled"
// string per entry.
#include "profiler/window/ProfilerViewManager.h"

#include <QStringList>

#include <vector>

namespace Qivx::Zel2::Profiler {

// Strings that do not give exactly four parts, or whose type, match or
// enabled part is not an integer, are skipped.
std::vector<FilterItem> ParseFilterItemList(const QStringList& stored);
QStringList FormatFilterItemList(const std::vector<FilterItem>& entries);

} // namespace Qivx::Zel2::Profiler
