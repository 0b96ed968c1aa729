// Relink of selector labels, default labels, selector action tracks,
// switch variables and the selectors of cues.

#include "framework/objects/Selka2Text.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/operations/KfReLinkResolvers.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;
using SynthType = KfOoCueSynth::SynthType;

namespace {

std::string PathOf(Selka2Object* folder)
{
    return folder ? folder->GetPath() : std::string();
}

// Where a stored path below a folder points now: the part below the
// folder's stored path, cut by length, put under the folder's current path.
std::string SearchPathBelow(const std::string& folderPath, const Selka2Object* placeholder, std::string& key)
{
    key = DropFront(StoredPathTail(placeholder), folderPath.size());
    return DropFront(folderPath + "/" + key, 1);
}

} // namespace

bool KfProjectReLink::ReLinkDefaultSelectorLabel()
{
    auto* folder = GlobalChild<KfOoSelectorFolder>(*this);
    const std::string folderPath = PathOf(folder);
    bool result = true;
    for (Selka2Object* child = folder ? folder->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        auto* selector = dynamic_cast<KfOoSelector*>(child);
        KfOoSelectorLabel* current = selector ? selector->GetDefaultSelectorLabel() : nullptr;
        if (!current)
            continue;
        const std::string path = IsPlaceholder(current) ? current->GetName() : current->GetPath();
        auto* found = dynamic_cast<KfOoSelectorLabel*>(
            FindByPath(selector, DropFront(path, folderPath.size() + 1)));
        if (!found) {
            AddLog(KfLogError,
                   FillArguments(Tr("[ReLink] Not found Default SelectorLabel. Selector : %1"), {selector->GetName()}));
            result = false;
            continue;
        }
        if (found == current)
            continue;
        selector->SetDefaultSelectorLabel(found);
        if (IsPlaceholder(current))
            Selka::DeleteTree(current);
    }
    return result;
}

bool KfProjectReLink::ReLinkSelectorActionTrackTarget(Object* workUnit)
{
    auto* folder = GlobalChild<KfOoSelectorFolder>(*this);
    if (!folder) {
        AddLog(KfLogError, "[ReLink] Not found SelectorFolder");
        return false;
    }
    const std::string folderPath = folder->GetPath();
    auto* cueSheets = Selka::FindChildOf<KfOoCueSheetFolder>(workUnit);
    bool result = true;
    for (auto* track : FindBelow<KfOoCueSynthSelectorActionTrack>(cueSheets, true)) {
        KfOoSelector* reference = track->GetTargetObject();
        const Held held = Classify(reference);
        if (held == Held::Unnamed) {
            AddLog(KfLogError, Tr("[ReLink] Not found Target of SelectorActionTrack ") + "\"");
            result = false;
        }
        if (held != Held::Placeholder || reference->GetName().compare(0, folderPath.size(), folderPath) != 0)
            continue;
        const std::string joined =
            Selka::JoinPath(folder->GetName(), RemoveThroughFirst(reference->GetName(), folderPath));
        if (auto* found = dynamic_cast<KfOoSelector*>(FindByPath(folder, joined))) {
            StoreAndFree(reference, found, [track](KfOoSelector* selector) { track->SetTargetObject(selector); });
            continue;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not found Target of SelectorActionTrack ", joined) + " SerachPath:" +
                               Quoted(reference->GetName()));
        result = false;
    }
    return result;
}

bool KfProjectReLink::ReLinkSelectorLabel(Object* workUnit)
{
    auto* folder = GlobalChild<KfOoSelectorFolder>(*this);
    if (!folder) {
        AddLog(KfLogError, Tr("[ReLink] Not found SelectorFolder"));
        return false;
    }
    if (!MayHold({"SelectorLabel", "DefaultSelectorLabel"}))
        return true;
    const std::string folderPath = folder->GetPath();
    Selka::NodeList holders;
    std::size_t begin = 0;
    std::size_t end = 0;
    const SubtreeIndex* index = ActiveSubtreeIndex();
    if (index && index->RangeBelow(workUnit, begin, end))
        holders = index->CollectIf(begin, end, IsSelectorLabelHolder, IsSelectorLabelCandidate);
    else
        Selka::CollectDescendantsIf(workUnit, holders, IsSelectorLabelHolder, true);
    bool result = true;
    for (Selka2Object* holder : holders) {
        auto* synth = static_cast<KfOoCueSynth*>(holder);
        const bool track = synth->GetSynthType() == SynthType::Track;
        KfOoSelectorLabel* reference = track ? synth->GetSelectorLabel() : synth->GetDefaultSelectorLabel();
        KfOoSelectorLabel* found = ResolveSelectorLabelReference(*this, result, folderPath, reference, synth->GetPath());
        if (!found)
            continue;
        StoreAndFree(reference, found, [synth, track](KfOoSelectorLabel* label) {
            if (track)
                synth->SetSelectorLabel(label);
            else
                synth->SetDefaultSelectorLabel(label);
        });
    }
    return result;
}

bool KfProjectReLink::ReLinkSwitchVariable(Object*)
{
    auto* variables = GlobalChild<KfOoGameVariableFolder>(*this);
    if (!variables) {
        AddLog(KfLogError, Tr("[ReLink] Not found GameVariableFolder"));
        return false;
    }
    if (!MayHold({"SwitchVariable"}))
        return true;
    const std::string selectorsPath = PathOf(GlobalChild<KfOoSelectorFolder>(*this));
    const std::string variablesPath = variables->GetPath();
    bool result = true;
    for (KfOoCueSynth* synth : cueSynths) {
        KfOoSwitchVariable* reference = synth ? synth->GetSwitchVariable() : nullptr;
        const Held held = Classify(reference);
        if (held == Held::Unnamed)
            result = false;
        if (held != Held::Placeholder)
            continue;
        const bool selector = !selectorsPath.empty() && reference->GetName().find(selectorsPath) != std::string::npos;
        if (!selector && reference->GetName().find(variablesPath) == std::string::npos)
            continue;
        std::string key;
        const std::string search = SearchPathBelow(selector ? selectorsPath : variablesPath, reference, key);
        Selka2Object* found = ResolveFromRoot<Selka2Object>(*this, search);
        // Below the selector folder anything found is taken, an object of
        // another class as no variable at all.
        if (found && (selector || dynamic_cast<KfOoSwitchVariable*>(found))) {
            StoreAndFree(reference, dynamic_cast<KfOoSwitchVariable*>(found),
                         [synth](KfOoSwitchVariable* variable) { synth->SetSwitchVariable(variable); });
            continue;
        }
        AddLog(KfLogError, TrQuoted(selector ? "[ReLink] Not found SwitchVariable destination (selector)  "
                                             : "[ReLink] Not found GameVariable destination (GameVariable)  ",
                                    key));
        const SynthType type = synth->GetSynthType();
        if (type == SynthType::SynthSwitch || type == SynthType::SynthPolyphonic)
            result = false;
    }
    return result;
}

bool KfProjectReLink::ReLinkSelectorReferences(Object* workUnit)
{
    bool result = true;
    if (!MayHold({"SelectorLabel", "StartMarkerSelector"}))
        return result;
    if (auto* folder = GlobalChild<KfOoSelectorFolder>(*this)) {
        const std::string folderPath = folder->GetPath();
        for (KfOoEventOn* event : FindBelow<KfOoEventOn>(workUnit, true)) {
            KfOoSelectorLabel* reference = event->GetSelectorLabel();
            if (MakeRelativeReferencePath(folder, reference).empty())
                continue;
            if (auto* found = ResolveSelectorLabelReference(*this, result, folderPath, reference, event->GetPath()))
                StoreAndFree(reference, found, [event](KfOoSelectorLabel* label) { event->SetSelectorLabel(label); });
        }
    }
    for (KfOoCueSynth* synth : cueSynths) {
        auto* cue = dynamic_cast<KfOoCueSynthCue*>(synth);
        KfOoSelector* reference = cue ? cue->GetStartMarkerSelector() : nullptr;
        if (!IsPlaceholder(reference))
            continue;
        const SelectorReference resolved = ResolveSelectorReference(GetRootObject(), reference);
        if (resolved.selector) {
            StoreAndFree(reference, resolved.selector,
                         [cue](KfOoSelector* selector) { cue->SetStartMarkerSelector(selector); });
            continue;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not found Selector ", resolved.path.empty() ? StoredPathTail(reference)
                                                                                          : resolved.path) +
                               " " + Quoted(cue->GetPath()));
        result = false;
    }
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
