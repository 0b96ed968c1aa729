#pragma once

#include <cstdint>
#include <memory>

#include "build/convert/KfMakeKcfItemBase.h"
#include "build/tom/KfTomTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoMixerTavenGraph;
class KfOoTavenGraph;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace ConfigItem {

// Converts one graph of a TAVEN (or a plug-in automation graph) into its
// build graph. Made on the stack from the calling item for one graph.
class KfMakeTomGraph : public KfMakeBinaryItemBase {
public:
    explicit KfMakeTomGraph(const KfMakeBinaryItemBase& parent) : KfMakeBinaryItemBase(parent) {}

    // With `end` not 0 the graph is cut to the time range from `start` to
    // `end`; `carry` takes the last point of the range so that the next range
    // of the same object starts where this one ended. `configuration` makes
    // resolved destinations positions in the configuration's lists instead of
    // the cue sheet's string values; `report` enables the warnings and errors.
    // Null when the graph yields nothing.
    KfTomObjects::KfTomGraph* MakeTomGraphInRange(const KfCore::KfOoTavenGraph& graph, double start, double end,
                                                  KfTomObjects::KfTomPoints::List& carry,
                                                  const std::shared_ptr<KfTomObjects::KfTomConfig>& config,
                                                  bool configuration, bool global, bool report);
    // The whole graph, without range, carried points or reports.
    KfTomObjects::KfTomGraph* MakeTomGraph(const KfCore::KfOoTavenGraph& graph,
                                           const std::shared_ptr<KfTomObjects::KfTomConfig>& config,
                                           bool configuration, bool global);
};

// The build graph type of a project destination type; 0 for the ones the
// runtime has no graph for.
std::int32_t ConvertControlDestinationType(std::int32_t projectValue);

// The position of the text among the cue sheet's string values, appended
// when missing; -1 without a cue sheet root.
std::int32_t FindOrAddCueSheetString(const KfMakeBinaryItemBase& item, const std::string& text);

} // namespace ConfigItem

namespace KcfItem {

// Converts one graph of a mixer TAVEN.
class KfMakeKcfTomMixerTavenGraph : public KfMakeKcfItemBase {
public:
    explicit KfMakeKcfTomMixerTavenGraph(const KfMakeKcfItemBase& parent) : KfMakeKcfItemBase(parent) {}

    // Null for a graph without points, and for one whose bus (or, for a send
    // level, whose send's destination) cannot be found: a graph that names no
    // bus has nothing to act on, and is reported as an error.
    KfTomObjects::KfTomMixerTavenGraph* MakeTomMixerTavenGraph(const KfCore::KfOoMixerTavenGraph& graph);
};

} // namespace KcfItem

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
