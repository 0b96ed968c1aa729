// Relink of TAVEN controls, game variables, global TAVENs and mixer TAVENs.

#include "framework/objects/Selka2Text.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

bool KfProjectReLink::ReLinkGlobalTavenControl(Object* object)
{
    auto* controls = GlobalChild<KfOoTavenControlFolder>(*this);
    for (KfOoTavenControl* control : FindChildObjects<KfOoTavenControl>(controls, true, false))
        tavenControlsByName.emplace(control->GetName(), control);
    tavens = FindExactBelow<KfOoTaven>(object, true);
    return ReLinkTavenControl();
}

bool KfProjectReLink::ReLinkTavenControl()
{
    auto* controls = GlobalChild<KfOoTavenControlFolder>(*this);
    if (!controls) {
        AddLog(KfLogError, "[ReLink] Error Not Found TavenControlFolder");
        return false;
    }
    auto* variables = GlobalChild<KfOoGameVariableFolder>(*this);
    if (!variables) {
        AddLog(KfLogError, Tr("[ReLink] Not found GameVariableFolder"));
        return false;
    }
    const std::string controlsPath = controls->GetPath();
    const std::string variablesPath = variables->GetPath();
    bool result = true;
    for (KfOoTaven* taven : tavens) {
        KfOoTavenControl* reference = taven ? taven->GetTavenControl() : nullptr;
        if (!IsPlaceholder(reference))
            continue;
        const std::string key = Selka::GetLastPathComponent(reference->GetName());
        if (auto it = tavenControlsByName.find(key); it != tavenControlsByName.end()) {
            StoreAndFree(reference, it->second, [taven](KfOoTavenControl* control) { taven->SetTavenControl(control); });
            continue;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not found TAVEN-Controls ", controlsPath + "/" + key) + " " +
                               Quoted(taven->GetPath()));
        result = false;
    }
    // A game variable is found under the folder's current path; one that is
    // gone keeps its placeholder without a line.
    for (KfOoTaven* taven : tavens) {
        KfOoGameVariable* reference = taven ? taven->GetGlobalTavenControl() : nullptr;
        if (!IsPlaceholder(reference) || reference->GetName().find(variablesPath) == std::string::npos)
            continue;
        const std::string below = DropFront(StoredPathTail(reference), variablesPath.size());
        if (auto* found = ResolveFromRoot<KfOoGameVariable>(*this, DropFront(variablesPath + "/" + below, 1)))
            StoreAndFree(reference, found, [taven](KfOoGameVariable* variable) { taven->SetGlobalTavenControl(variable); });
    }
    return result;
}

bool KfProjectReLink::ReLinkGlobalTaven(Object*)
{
    bool result = true;
    for (KfOoTavenLink* link : tavenLinks) {
        KfOoTaven* reference = link ? link->GetLinkTaven() : nullptr;
        const Held held = Classify(reference);
        if (held == Held::Unnamed)
            result = false;
        if (held != Held::Placeholder)
            continue;
        // Only the name counts: a TAVEN moved to another sub-folder is still found.
        const std::string key = Selka::GetLastPathComponent(reference->GetName());
        if (auto it = globalTavensByName.find(key); it != globalTavensByName.end()) {
            StoreAndFree(reference, it->second, [link](KfOoTaven* taven) { link->SetLinkTaven(taven); });
            continue;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not found TAVEN ", key) + " " + Quoted(link->GetPath()));
        result = false;
    }
    return result;
}

bool KfProjectReLink::ReLinkMixerTavenGraph()
{
    auto* folder = GlobalChild<KfOoDspSettingFolder>(*this);
    bool result = true;
    auto note = [&result](Outcome outcome) {
        if (outcome == Outcome::Unnamed || outcome == Outcome::Missing)
            result = false;
    };
    for (KfOoMixerTaven* taven : FindBelow<KfOoMixerTaven>(folder, true))
        note(ReLinkFromRoot(*this, taven->GetTavenControl(), "[ReLink] Not found Taven Control of Mixer Taven ",
                            [taven](KfOoTavenControl* control) { taven->SetTavenControl(control); }));
    for (KfOoMixerTavenGraph* graph : FindBelow<KfOoMixerTavenGraph>(folder, true)) {
        note(ReLinkFromRoot(*this, graph->GetBus(), "[ReLink] Not found Bus of Mixer Taven Graph ",
                            [graph](KfOoDspBus* bus) { graph->SetBus(bus); }));
        note(ReLinkFromRoot(*this, graph->GetBusLink(), "[ReLink] Not found BusLink of Mixer Taven Graph ",
                            [graph](KfOoDspBusLink* link) { graph->SetBusLink(link); }));
        note(ReLinkFromRoot(*this, graph->GetEffect(), "[ReLink] Not found Effect of Mixer Taven Graph ",
                            [graph](KfOoDspFxBase* effect) { graph->SetEffect(effect); }));
    }
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
