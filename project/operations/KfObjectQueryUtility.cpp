#include "project/operations/KfObjectQueryUtility.h"

#include <algorithm>
#include <vector>

#include "framework/utilities/StringUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfObjectUtility.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/EffectPluginManager.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;
using Path = std::vector<const Selka2Object*>;

// Objects at depths 0 to 7 are examined: the target, then each link one
// step below what holds it and each linked cue one step below its link.
constexpr int kMaxLinkDepth = 8;

bool HasCircularLinkFrom(Selka2Object* object, Path path, int depth)
{
    if (depth >= kMaxLinkDepth || !object)
        return false;
    path.push_back(object);
    Selka2Object* linked = nullptr;
    bool isLink = true;
    if (auto* link = dynamic_cast<KfOoCueSynthLink*>(object))
        linked = link->GetLinkCueSynth();
    else if (auto* external = dynamic_cast<KfOoCueSynthExternalSynthLink*>(object))
        linked = KfSearchObjectUtility::GetExternalLinkTargetCue(external);
    else
        isLink = false;
    if (isLink) {
        if (linked && std::find(path.begin(), path.end(), linked) != path.end())
            return true;
        return HasCircularLinkFrom(linked, std::move(path), depth + 1);
    }
    for (KfOoCueSynthLink* link : FindChildObjects<KfOoCueSynthLink>(object, true, true))
        if (HasCircularLinkFrom(link, path, depth + 1))
            return true;
    for (KfOoCueSynthExternalSynthLink* link : FindChildObjects<KfOoCueSynthExternalSynthLink>(object, true, true))
        if (HasCircularLinkFrom(link, path, depth + 1))
            return true;
    return false;
}

} // namespace

bool IsLocalPreviewTarget(KfCoreManager* core, const KfOoTargetConfigBase* target)
{
    return SprockQt::StringUtility::StartsWith(KfObjectUtility::GetCurrentIpAddress(core, target), "127.");
}

bool IsConnectInteriorLibrary(KfCoreManager* core, const KfOoTargetConfigBase* target)
{
    return IsConnectInteriorLibrary(core ? core->GetRootObject() : nullptr, target);
}

bool HasCircularLink(Selka2Object* owner, Selka2Object* target)
{
    return HasCircularLinkFrom(target, Path{owner}, 0);
}

std::uint64_t LiveInstanceOf(const EffectPluginManager& manager, const KfOoDspFxCustomPlugin* effect)
{
    if (!effect || effect->GetFxInstanceID() <= 0)
        return 0;
    const auto instance = static_cast<std::uint64_t>(effect->GetFxInstanceID());
    return manager.GetPluginType(instance) != 0 ? instance : 0;
}

void ApplyPluginParameters(EffectPluginManager* manager, const KfOoDspFxCustomPlugin* effect)
{
    const std::uint64_t instance = manager ? LiveInstanceOf(*manager, effect) : 0;
    if (instance == 0)
        return;
    const FloatFieldValues parameters = effect->GetParameters();
    for (std::size_t index = 0; index < parameters.size(); ++index)
        manager->SetParameterValue(instance, static_cast<std::int32_t>(index), parameters[index].value);
}

void ReportCsvReadError(KfCoreManager* core, Core::ComponentBase* sender, int /*errorKind*/,
                        const std::string& message)
{
    if (core)
        core->SendLogs(sender, KfLogError, TranslateProjectText("Error: ") + Quoted(message));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
