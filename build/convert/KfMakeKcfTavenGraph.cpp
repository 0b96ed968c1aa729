#include "build/convert/KfMakeKcfTavenGraph.h"

#include <string>
#include <vector>

#include "build/convert/KfMakeKcfDspFx.h"
#include "build/tom/KfTomConfig.h"
#include "build/tom/KfTomCueSheet.h"
#include "framework/reflection/EnumTypeInfo.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoTaven.h"
#include "registry/KfEnumValueText.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using namespace KfTomObjects;
using Selka::Selka2Object;

namespace {

constexpr std::int32_t kBusSendFirst = 7;
constexpr std::int32_t kBusSendLast = 14;
constexpr std::int32_t kTavenControlFirst = 20;
constexpr std::int32_t kTavenControlLast = 35;
constexpr std::int32_t kBusSendByIndex = 54;
constexpr std::int32_t kTavenControlByIndex = 55;

std::vector<const KfOoTavenPoint*> CollectPoints(const Selka2Object& graph)
{
    std::vector<const KfOoTavenPoint*> points;
    for (const Selka2Object* child = graph.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (const auto* point = dynamic_cast<const KfOoTavenPoint*>(child)) {
            points.push_back(point);
        }
    }
    return points;
}

// Curve types 1 to 4 are the ones the runtime draws; any other is linear.
std::int32_t BuildCurveType(CurveType type)
{
    const int value = static_cast<int>(type);
    return value >= 1 && value <= 4 ? value : 0;
}

KfTomPoints* MakePoint(const ConfigItem::KfMakeBinaryItemBase& item, const Guid& guid, double start,
                       const KfOoTavenPoint& source)
{
    KfTomPoints* point = KcfItem::NewTomPoints(item);
    if (point == nullptr) {
        return nullptr;
    }
    point->SetGuid(guid);
    point->SetX(static_cast<float>(static_cast<double>(source.GetControlValue()) - start));
    point->SetY(source.GetDestinationValue());
    point->SetCurveType(BuildCurveType(source.GetCurveType()));
    point->SetCurveStrength(source.GetCurveStrength());
    return point;
}

// The text the graph menus show for the destination type.
std::string DestinationTypeText(TavenControlGraphType type)
{
    const EnumTypeInfo* info = EnumTypeInfo::FindEnumTypeInfo(TypeInfoOf<TavenControlGraphType>());
    return info != nullptr ? KfAttributes::GetEnumValueText(*info, static_cast<int>(type)) : std::string();
}

// Walks the points, cutting them to the range when `end` is not 0.
bool ConvertPoints(const ConfigItem::KfMakeBinaryItemBase& item, const KfOoTavenGraph& graph, double start,
                   double end, KfTomPoints::List& carry, KfTomPoints::List& points)
{
    const Guid& guid = graph.GetOoUniqId();
    const bool inRange = end != 0.0;
    if (inRange) {
        for (auto entry = carry.begin(); entry != carry.end(); ++entry) {
            if ((*entry)->GetGuid() == guid) {
                const float y = (*entry)->GetY();
                carry.erase(entry);
                if (KfTomPoints* first = KcfItem::NewTomPoints(item)) {
                    first->SetGuid(guid);
                    first->SetY(y);
                    points.push_back(first);
                }
                break;
            }
        }
    }
    for (const KfOoTavenPoint* source : CollectPoints(graph)) {
        const double x = source->GetControlValue();
        if (inRange && x < start) {
            continue;
        }
        if (inRange && x > end) {
            if (source->GetCurveType() != CurveType::Linear) {
                // A curved segment cannot be cut without changing its shape.
                return false;
            }
            KfTomPoints* last = KcfItem::NewTomPoints(item);
            if (last == nullptr) {
                return false;
            }
            last->SetGuid(guid);
            const double endX = static_cast<double>(static_cast<float>(end - start));
            double y = source->GetDestinationValue();
            if (!points.empty()) {
                const KfTomPoints& previous = *points.back();
                const double span = (x - start) - previous.GetX();
                if (span > 0.0) {
                    y = previous.GetY() + (source->GetDestinationValue() - previous.GetY()) *
                                              (endX - previous.GetX()) / span;
                }
            }
            last->SetX(static_cast<float>(endX));
            last->SetY(static_cast<float>(y));
            points.push_back(last);
            break;
        }
        if (KfTomPoints* point = MakePoint(item, guid, start, *source)) {
            points.push_back(point);
        }
    }
    if (inRange && !points.empty()) {
        carry.push_back(points.back());
    }
    return true;
}

} // namespace

namespace ConfigItem {

std::int32_t ConvertControlDestinationType(std::int32_t projectValue)
{
    // Project values 1 to 54 in order; 0 where the runtime has no graph.
    static constexpr std::int32_t kBuildTypes[] = {
        0,  1,  2,  36, 37, 43, 3,  4,  5,  6,  38, 15, 56, 16, 17, 52, 53, 39, 40, 41, 42, 7,  8,  9,  10, 11, 12, 13,
        14, 54, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 55, 35, 44, 45, 48, 49, 46, 47, 50, 51,
    };
    if (projectValue < 0 || projectValue >= static_cast<std::int32_t>(std::size(kBuildTypes))) {
        return 0;
    }
    return kBuildTypes[projectValue];
}

std::int32_t FindOrAddCueSheetString(const KfMakeBinaryItemBase& item, const std::string& text)
{
    const auto& cueSheet = item.GetCueSheet();
    if (cueSheet == nullptr) {
        return -1;
    }
    std::vector<KfTomStringValue*> strings = cueSheet->GetStringValues();
    for (std::size_t position = 0; position < strings.size(); ++position) {
        if (strings[position] != nullptr && strings[position]->GetStringValue() == text) {
            return static_cast<std::int32_t>(position);
        }
    }
    auto* value = item.NewBuildObject<KfTomStringValue>();
    if (value == nullptr) {
        return -1;
    }
    value->SetStringValue(text);
    const auto position = static_cast<std::int32_t>(strings.size());
    strings.push_back(value);
    cueSheet->SetStringValues(std::move(strings));
    return position;
}

KfTomGraph* KfMakeTomGraph::MakeTomGraphInRange(const KfOoTavenGraph& graph, double start, double end,
                                                KfTomPoints::List& carry, const std::shared_ptr<KfTomConfig>& config,
                                                bool configuration, bool global, bool report)
{
    if (CollectPoints(graph).empty()) {
        if (report) {
            ReportWarningWithArgs(KfLocalize::KfLocalizeBuilds::BuildMessage::TavenWithoutGraph,
                                  {graph.GetToolObjectPath()});
        }
        return nullptr;
    }
    KfTomGraph* result = nullptr;
    if (const auto* automation = dynamic_cast<const KfOoPluginAutomationGraph*>(&graph)) {
        auto* parameter = NewBuildObject<KfTomInstrumentPluginParameter>();
        if (parameter == nullptr) {
            return nullptr;
        }
        parameter->SetParameterIndex(static_cast<std::int32_t>(automation->GetParameterIndex()));
        parameter->SetParameterType(automation->GetPluginGraphType() == PluginGraphType::PluginParameter ? 1 : 0);
        result = parameter;
    } else {
        result = NewBuildObject<KfTomGraph>();
        if (result == nullptr) {
            return nullptr;
        }
        result->SetType(ConvertControlDestinationType(static_cast<std::int32_t>(graph.GetControlDestinationType())));
        if (configuration || !global) {
            const std::int32_t type = result->GetType();
            if (type >= kBusSendFirst && type <= kBusSendLast) {
                const auto* taven = dynamic_cast<const KfOoTaven*>(graph.GetParent());
                const std::string busName = taven != nullptr ? taven->GetBusMapBusName(type - kBusSendFirst) : "";
                std::int32_t position = -1;
                if (config != nullptr) {
                    const auto& names = config->GetBusNames();
                    for (std::size_t i = 0; i < names.size(); ++i) {
                        const std::string entry = names[i] != nullptr ? names[i]->GetStringValue() : "";
                        if ((names[i] != nullptr || busName.empty()) && entry == busName) {
                            position = static_cast<std::int32_t>(i);
                            break;
                        }
                    }
                }
                if (position < 0) {
                    if (report) {
                        ReportMessageWithArgs(
                            KfLocalize::KfLocalizeBuilds::BuildMessage::SendBusNameNotFound,
                            {taven != nullptr ? taven->GetName() : "",
                             DestinationTypeText(graph.GetControlDestinationType()), busName,
                             taven != nullptr ? taven->GetToolObjectPath() : ""});
                    }
                    return nullptr;
                }
                result->SetTypeValue(configuration ? position : FindOrAddCueSheetString(*this, busName));
                result->SetType(kBusSendByIndex);
            } else if (type >= kTavenControlFirst && type <= kTavenControlLast) {
                std::int32_t value = -1;
                if (config != nullptr) {
                    const auto& controls = config->GetTavenControlsByName();
                    for (std::size_t i = 0; i < controls.size(); ++i) {
                        if (static_cast<std::uint16_t>(controls[i]->GetControlId() + kTavenControlFirst) ==
                            static_cast<std::uint16_t>(type)) {
                            value = configuration ? static_cast<std::int32_t>(i)
                                                  : FindOrAddCueSheetString(*this, controls[i]->GetName());
                            break;
                        }
                    }
                }
                result->SetTypeValue(value);
                result->SetType(kTavenControlByIndex);
            }
        }
    }
    KfTomPoints::List points;
    if (!ConvertPoints(*this, graph, start, end, carry, points)) {
        return nullptr;
    }
    result->SetPoints(std::move(points));
    return result;
}

KfTomGraph* KfMakeTomGraph::MakeTomGraph(const KfOoTavenGraph& graph, const std::shared_ptr<KfTomConfig>& config,
                                         bool configuration, bool global)
{
    KfTomPoints::List carry;
    return MakeTomGraphInRange(graph, 0.0, 0.0, carry, config, configuration, global, false);
}

} // namespace ConfigItem

namespace KcfItem {

KfTomMixerTavenGraph* KfMakeKcfTomMixerTavenGraph::MakeTomMixerTavenGraph(const KfOoMixerTavenGraph& graph)
{
    const std::vector<const KfOoTavenPoint*> sources = CollectPoints(graph);
    if (sources.empty()) {
        ReportWarningWithArgs(KfLocalize::KfLocalizeBuilds::BuildMessage::TavenWithoutGraph,
                              {graph.GetToolObjectPath()});
        return nullptr;
    }
    const auto* owner = dynamic_cast<const KfOoBase*>(graph.GetParent());
    const std::string ownerName = owner != nullptr ? owner->GetDisplayName() : "";
    auto fail = [&](const char* what) -> KfTomMixerTavenGraph* {
        ReportMessage("ERR#The graph of mixer TAVEN \"" + ownerName + "\" " + what +
                      " This graph is not exported.(" + graph.GetToolObjectPath() + ")");
        if (GetProperties() != nullptr) {
            GetProperties()->Succeeded = 0;
        }
        return nullptr;
    };
    const int busIndex = graph.GetBus() != nullptr ? graph.GetBus()->GetIndexAmongSiblings() : -1;
    if (busIndex < 0) {
        return fail("acts on no bus of its mixer.");
    }
    const bool sendLevel = graph.GetMixerTavenGraphType() == MixerTavenGraphType::SendLevel;
    int sendIndex = -1;
    if (sendLevel) {
        const KfOoDspBusLink* link = graph.GetBusLink();
        sendIndex = link != nullptr && link->GetBusSend() != nullptr ? link->GetBusSend()->GetIndexAmongSiblings() : -1;
        if (sendIndex < 0) {
            return fail("drives a send whose destination bus is not in its mixer.");
        }
    }

    auto* result = NewBuildObject<KfTomMixerTavenGraph>();
    if (result == nullptr) {
        return nullptr;
    }
    switch (graph.GetMixerTavenGraphType()) {
    case MixerTavenGraphType::Volume:
        result->SetType(0);
        break;
    case MixerTavenGraphType::PanAngle:
        result->SetType(1);
        break;
    case MixerTavenGraphType::SendLevel:
        result->SetType(2);
        break;
    case MixerTavenGraphType::PanWideness:
        result->SetType(3);
        break;
    case MixerTavenGraphType::PanSpread:
        result->SetType(4);
        break;
    default:
        ReportMessageWithArgs(KfLocalize::KfLocalizeBuilds::BuildMessage::MixerTavenGraphTypeInvalid, {ownerName});
        result->SetType(0);
        break;
    }
    KfTomPoints::List points;
    for (const KfOoTavenPoint* source : sources) {
        if (KfTomPoints* point = MakePoint(*this, graph.GetOoUniqId(), 0.0, *source)) {
            points.push_back(point);
        }
    }
    result->SetPoints(std::move(points));
    result->SetBusNo(static_cast<std::uint16_t>(busIndex));
    if (sendLevel) {
        result->SetBusSendNo(static_cast<std::uint16_t>(sendIndex));
    }
    return result;
}

} // namespace KcfItem

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
