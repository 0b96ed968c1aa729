// Relink of the TAVEN controls of cues, reference TAVENs, track output
// ports and KAVUN settings.

#include <map>
#include <typeinfo>

#include "framework/objects/Selka2Text.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectReLink.h"
#include "project/operations/KfReLinkSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using namespace ReLink;

namespace {

using ControlGetter = KfOoTavenControl* const& (KfOoCueSynthCue::*)() const;
using ControlSetter = void (KfOoCueSynthCue::*)(KfOoTavenControl*);

struct CueControl {
    ControlGetter get;
    ControlSetter set;
};

constexpr CueControl kCueControls[] = {
    {&KfOoCueSynthCue::GetPos3dDistanceTavenControl, &KfOoCueSynthCue::SetPos3dDistanceTavenControl},
    {&KfOoCueSynthCue::GetPos3dListenerBasedAzimuthAngleTavenControl,
     &KfOoCueSynthCue::SetPos3dListenerBasedAzimuthAngleTavenControl},
    {&KfOoCueSynthCue::GetPos3dSoundSourceBasedAzimuthAngleTavenControl,
     &KfOoCueSynthCue::SetPos3dSoundSourceBasedAzimuthAngleTavenControl},
    {&KfOoCueSynthCue::GetPos3dListenerBasedElevationAngleTavenControl,
     &KfOoCueSynthCue::SetPos3dListenerBasedElevationAngleTavenControl},
    {&KfOoCueSynthCue::GetPos3dSoundSourceBasedElevationAngleTavenControl,
     &KfOoCueSynthCue::SetPos3dSoundSourceBasedElevationAngleTavenControl},
};

// What became of one category of a KAVUN setting.
enum class KavunStep { GoOn, Stop };

template <class Store>
KavunStep ReLinkKavunCategory(KfProjectReLink& relink, KfOoCategory* reference, const char* head, bool& result,
                              Store&& store)
{
    switch (Classify(reference)) {
    case Held::Nothing:
        return KavunStep::GoOn;
    case Held::Unnamed:
        result = false;
        return KavunStep::Stop;
    case Held::Object:
        return KavunStep::Stop;
    case Held::Placeholder:
        break;
    }
    // A missing category is reported without failing the pass.
    ReLinkFromRoot(relink, reference, head, store);
    return KavunStep::GoOn;
}

// The TAVEN at the path below the reference TAVEN folder; null when the path
// names nothing there (it may not leave the folder).
KfOoTaven* ReferenceTavenAt(Selka2Object* folder, const std::string& path)
{
    if (!folder || path.empty() || path.find("..") != std::string::npos)
        return nullptr;
    auto* found = dynamic_cast<KfOoTaven*>(Selka::ResolvePath(folder, path));
    return found && typeid(*found) == typeid(KfOoTaven) ? found : nullptr;
}

// The only TAVEN of that name at any depth below the folder; null when there
// is none or more than one.
KfOoTaven* OnlyReferenceTavenNamed(Selka2Object* folder, const std::string& name)
{
    KfOoTaven* only = nullptr;
    for (KfOoTaven* taven : FindExactBelow<KfOoTaven>(folder, true)) {
        if (taven->GetName() != name)
            continue;
        if (only)
            return nullptr;
        only = taven;
    }
    return only;
}

} // namespace

bool KfProjectReLink::ReLinkReferenceTaven(Object* workUnit)
{
    if (!workUnit)
        return true;
    const std::string prefix = "/" + workUnit->GetName() + "/" + KfOoReferenceFolder::GetDefaultName() + "/" +
                               KfOoReferenceTavenFolder::GetDefaultName() + "/";
    Selka2Object* folder = FindChildObject<KfOoReferenceTavenFolder>(
        FindChildObject<KfOoReferenceFolder>(workUnit, false, false), false, false);
    bool result = true;
    for (KfOoTavenLink* link : tavenLinks) {
        KfOoTaven* reference = link ? link->GetLinkTaven() : nullptr;
        const Held held = Classify(reference);
        if (held == Held::Unnamed)
            result = false;
        if (held != Held::Placeholder || reference->GetName().find(prefix) == std::string::npos)
            continue;
        // A link into the global folder is the global TAVEN pass's. The path
        // below the folder names the TAVEN, sub-folders included.
        const std::string below = RemoveThroughFirst(reference->GetName(), prefix);
        KfOoTaven* found = ReferenceTavenAt(folder, below);
        if (!found) {
            // Its sub-folder was renamed or moved: the one TAVEN of its name
            // is taken, and the next save stores where it is now.
            found = OnlyReferenceTavenNamed(folder, Selka::GetLastPathComponent(below));
            if (found)
                AddLog(KfLogWarning,
                       FillArguments(Tr("[ReLink] Nothing is at %1, the TAVEN of %2: linked to %3, the only "
                                        "TAVEN of that name."),
                                     {Quoted(reference->GetName()), Quoted(link->GetPath()), Quoted(found->GetPath())}));
        }
        if (found)
            StoreAndFree(reference, found, [link](KfOoTaven* taven) { link->SetLinkTaven(taven); });
    }
    return result;
}

bool KfProjectReLink::ReLinkCueTavenControls()
{
    auto* folder = GlobalChild<KfOoTavenControlFolder>(*this);
    if (!folder) {
        AddLog(KfLogError, "[ReLink] Not found TavenControlFolder");
        return false;
    }
    if (!MayHold({"Pos3dDistanceTavenControl", "Pos3dListenerBasedAzimuthAngleTavenControl",
                  "Pos3dSoundSourceBasedAzimuthAngleTavenControl", "Pos3dListenerBasedElevationAngleTavenControl",
                  "Pos3dSoundSourceBasedElevationAngleTavenControl"}))
        return true;
    const std::string folderPath = folder->GetPath();
    bool result = true;
    for (KfOoCueSynth* synth : cueSynths) {
        auto* cue = dynamic_cast<KfOoCueSynthCue*>(synth);
        if (!cue)
            continue;
        for (const CueControl& control : kCueControls) {
            KfOoTavenControl* reference = (cue->*control.get)();
            const Held held = Classify(reference);
            if (held == Held::Unnamed)
                result = false;
            if (held != Held::Placeholder || reference->GetName().find(folderPath) == std::string::npos)
                continue;
            const std::string key = DropFront(StoredPathTail(reference), folderPath.size());
            const std::string search = DropFront(folderPath + "/" + key, 1);
            if (auto* found = ResolveFromRoot<KfOoTavenControl>(*this, search)) {
                StoreAndFree(reference, found, [cue, &control](KfOoTavenControl* target) { (cue->*control.set)(target); });
                continue;
            }
            AddLog(KfLogError, TrQuoted("[ReLink] Not found TAVEN-Controls ", key) + " SerachPath:" + Quoted(search));
            result = false;
        }
    }
    return result;
}

bool KfProjectReLink::ReLinkOutputPort(Object* workUnit)
{
    auto* folder = GlobalChild<KfOoOutputPortFolder>(*this);
    if (!folder) {
        AddLog(KfLogError, Tr("[ReLink] Not found OutputPort"));
        return false;
    }
    if (!MayHold({"OutputPort"}))
        return true;
    const std::string folderPath = folder->GetPath();
    std::map<std::string, KfOoOutputPort*> ports;
    for (KfOoOutputPort* port : FindBelow<KfOoOutputPort>(folder, true))
        ports.emplace(DropFront(port->GetPath(), folderPath.size() + 1), port);
    bool result = true;
    for (KfOoCueSynthTrack* track : FindBelow<KfOoCueSynthTrack>(workUnit, true)) {
        KfOoOutputPort* reference = track->GetOutputPort();
        const Held held = Classify(reference);
        if (held == Held::Unnamed)
            result = false;
        if (held != Held::Placeholder)
            continue;
        const std::string key = DropFront(StoredPathTail(reference), folderPath.size());
        if (auto it = ports.find(key); it != ports.end() && it->second) {
            StoreAndFree(reference, it->second, [track](KfOoOutputPort* port) { track->SetOutputPort(port); });
            continue;
        }
        AddLog(KfLogError, TrQuoted("[ReLink] Not found OutputPort ", key) + " " + Quoted(track->GetPath()));
        result = false;
    }
    return result;
}

bool KfProjectReLink::ReLinkKavun()
{
    auto* folder = GlobalChild<KfOoKavunFolder>(*this);
    bool result = true;
    for (KfOoKavun* kavun : FindChildObjects<KfOoKavun>(folder, true, false)) {
        if (ReLinkKavunCategory(*this, kavun->GetSourceCategory(), "[ReLink] Not found SourceCategory ", result,
                                [kavun](KfOoCategory* category) { kavun->SetSourceCategory(category); }) ==
            KavunStep::Stop)
            continue;
        if (ReLinkKavunCategory(*this, kavun->GetDestCategory(), "[ReLink] Not found DestCategory ", result,
                                [kavun](KfOoCategory* category) { kavun->SetDestCategory(category); }) ==
            KavunStep::Stop)
            continue;
        // Whatever the path names now, a TAVEN control or nothing.
        KfOoTavenControl* parameter = kavun->GetChangeParameter();
        if (IsPlaceholder(parameter)) {
            kavun->SetChangeParameter(ResolveFromRoot<KfOoTavenControl>(*this, parameter->GetName()));
            Selka::DeleteTree(parameter);
        }
    }
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
