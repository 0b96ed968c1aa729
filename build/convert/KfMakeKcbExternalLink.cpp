#include <algorithm>
#include <vector>

#include "build/convert/KfMakeKcbCue.h"
#include "build/convert/KfMakeKcbSynth.h"
#include "build/convert/KfMakeKcbTreeWalk.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"

// Links to cues of other cue sheets.
namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using namespace KfTomObjects;
using namespace KfCore;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

bool HasText(const KfTomStringValue* value, const std::string& text)
{
    return value != nullptr && value->GetStringValue() == text;
}

// The cues of a cue sheet, looking into its cue folders.
void CollectCues(const Selka::Selka2Object* parent, std::vector<KfOoCueSynthCue*>& cues)
{
    for (Selka::Selka2Object* child = parent->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (auto* cue = dynamic_cast<KfOoCueSynthCue*>(child)) {
            cues.push_back(cue);
        } else if (dynamic_cast<KfOoCueFolder*>(child) != nullptr) {
            CollectCues(child, cues);
        }
    }
}

// The path from the root without the part up to the work units folder.
std::string EmbeddedName(const KfOoCueSynthCue& cue)
{
    std::vector<std::string> names;
    for (const Selka::Selka2Object* object = &cue; object != nullptr; object = object->GetParent()) {
        names.push_back(object->GetName());
    }
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        path += (path.empty() ? "" : "/") + *name;
    }
    constexpr std::string_view kUnits = "WorkUnits";
    const std::size_t found = path.find(kUnits);
    if (found != std::string::npos) {
        path.erase(0, std::min(path.size(), found + kUnits.size() + 1));
    }
    return path;
}

} // namespace

KfTomOutsideLink* KfMakeKcbTomSynth::ConvertExternalLink(KfOoCueSynthExternalSynthLink* link)
{
    if (link == nullptr) {
        return nullptr;
    }
    std::vector<KfTomOutsideLink*> links = GetCueSheet()->GetOutsideLinks();
    const KfOoCueSheet* targetSheet = link->GetLinkCueSheet();
    const std::string sheetName = targetSheet != nullptr ? targetSheet->GetName() : std::string();
    const bool byName = GetProperties()->IdentifyLinksByName != 0;
    const auto id = static_cast<std::int32_t>(link->GetExternalLinkCueId());
    const auto sameSheet = [&](const KfTomOutsideLink* candidate) {
        return targetSheet == nullptr ? candidate->GetKcbNameString() == nullptr
                                      : HasText(candidate->GetKcbNameString(), sheetName);
    };
    for (KfTomOutsideLink* candidate : links) {
        const bool sameCue = byName ? HasText(candidate->GetCueNameString(), link->GetName())
                                    : candidate->GetId() == id;
        if (sameCue && sameSheet(candidate)) {
            return candidate;
        }
    }
    auto* outside = NewBuildObject<KfTomOutsideLink>();
    if (outside == nullptr) {
        return nullptr;
    }
    if (byName) {
        outside->SetCueNameString(FindOrAddStringValue(link->GetName()));
    } else {
        outside->SetId(id);
    }
    if (targetSheet != nullptr) {
        outside->SetKcbNameString(FindOrAddStringValue(sheetName));
    }
    links = GetCueSheet()->GetOutsideLinks();
    links.push_back(outside);
    GetCueSheet()->SetOutsideLinks(std::move(links));
    return outside;
}

KfTomObjectBase* KfMakeKcbTomSynth::EmbedExternalLink(KfOoCueSynthExternalSynthLink* link, KfTomSynth& synth,
                                                      std::int64_t& length)
{
    const KfOoCueSheet* targetSheet = link->GetLinkCueSheet();
    if (targetSheet == nullptr) {
        Fail(BuildMessage::EmbedCueSheetMissing);
        return nullptr;
    }
    if (!targetSheet->GetName().empty() && targetSheet->GetName().front() == '/') {
        const auto* cue = TreeWalk::AncestorOf<KfOoCueSynthCue>(link);
        Fail(BuildMessage::EmbedCueSheetNotFound,
             {cue != nullptr ? cue->GetName() : std::string(), targetSheet->GetName()});
        return nullptr;
    }
    std::vector<KfOoCueSynthCue*> cues;
    CollectCues(targetSheet, cues);
    const bool byName = GetProperties()->IdentifyLinksByName != 0;
    const auto found = std::find_if(cues.begin(), cues.end(), [&](const KfOoCueSynthCue* cue) {
        return byName ? cue->GetName() == link->GetExternalLinkCueName()
                      : cue->GetCueID() == link->GetExternalLinkCueId();
    });
    if (found == cues.end()) {
        if (byName) {
            Fail(BuildMessage::EmbedCueNameNotFound, {link->GetExternalLinkCueName()});
        } else {
            Fail(BuildMessage::EmbedCueIdNotFound, {std::to_string(link->GetExternalLinkCueId())});
        }
        return nullptr;
    }
    KfOoCueSynthCue* target = *found;
    if (target->GetOmit()) {
        Fail(BuildMessage::LinkCueMissing, {target->GetToolObjectPath()});
        return nullptr;
    }
    ConvertPropertys& state = *GetProperties();
    state.SynthCreated = true;
    const std::string name = EmbeddedName(*target);
    synth.SetLinkName(name);

    // The nested cue starts its own sums; the cue being converted keeps its.
    const ByteVector outerMap = state.ControlMapAccumulator;
    const std::int32_t outerWorkSize = state.WorkSizeSum;
    KfTomCue* cue = KfMakeKcbTomCue(*this).ConvertCue(target, name);
    const bool created = state.SynthCreated;
    state.ControlMapAccumulator = outerMap;
    state.WorkSizeSum = outerWorkSize;
    if (cue == nullptr) {
        state.Succeeded = false;
        return nullptr;
    }
    cue->SetHeaderVisibility(0);

    std::vector<std::uint32_t> owned;
    if (const auto* holder = TreeWalk::AncestorOf<KfOoCueSheet>(link)) {
        for (const KfOoCueSynthCue* own : TreeWalk::DescendantsOf<KfOoCueSynthCue>(holder)) {
            owned.push_back(own->GetCueID());
        }
    }
    auto& extra = state.ExtraCues;
    const auto madeHere = [&extra](std::uint32_t id) {
        return std::any_of(extra.begin(), extra.end(),
                           [id](const KfTomCue* other) { return static_cast<std::uint32_t>(other->GetCueId()) == id; });
    };
    std::uint32_t id = (owned.empty() ? 0u : *std::max_element(owned.begin(), owned.end())) + 1;
    while (madeHere(id)) {
        ++id;
    }
    // From the conversion's own cue id up, a row would be left out of a
    // game's binary or read as negative: the smallest free id instead.
    if (id >= static_cast<std::uint32_t>(KfTomCue::kInternalCueId)) {
        std::sort(owned.begin(), owned.end());
        id = 0;
        while (madeHere(id) || std::binary_search(owned.begin(), owned.end(), id)) {
            ++id;
        }
    }
    cue->SetCueId(static_cast<std::int32_t>(id));
    extra.push_back(cue);
    if (!created && ContainsGuid(cue->GetTarget(), synth.GetGuid())) {
        Fail(BuildMessage::CueCyclicStructure, {link->GetToolObjectPath()});
        return nullptr;
    }
    return ConvertLinkedCueSynth(target, synth, length);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
