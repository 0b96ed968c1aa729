#include "project/operations/KfIdUtility.h"

#include <algorithm>

#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "model/KfOoVoiceParam.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;

// Every T below the container, children in order, each before its own
// children; a T is not searched into.
template <class T>
std::vector<T*> CollectCounted(const Selka2Object* container)
{
    Selka::NodeList found;
    Selka::CollectDescendantsIf(
        const_cast<Selka2Object*>(container), found,
        [](Selka2Object* object, bool& descend) {
            if (!dynamic_cast<T*>(object))
                return false;
            descend = false;
            return true;
        },
        true);
    std::vector<T*> counted;
    counted.reserve(found.size());
    for (Selka2Object* object : found)
        counted.push_back(dynamic_cast<T*>(object));
    return counted;
}

// The ids in use below the container, without those of the excluded
// objects; duplicates stay.
template <class T, class Id, class GetId>
std::vector<Id> GetRegisterdIds(const Selka2Object* container, GetId getId, const std::vector<T*>& excluded,
                                bool sort)
{
    std::vector<Id> ids;
    for (T* object : CollectCounted<T>(container))
        if (std::find(excluded.begin(), excluded.end(), object) == excluded.end())
            ids.push_back(static_cast<Id>(getId(*object)));
    if (sort)
        std::sort(ids.begin(), ids.end());
    return ids;
}

template <class T, class Id, class GetId>
std::vector<Id> GetRegisterdIds(const Selka2Object* container, GetId getId)
{
    return GetRegisterdIds<T, Id>(container, getId, std::vector<T*>{}, false);
}

// The smallest value from `start` up that is not in `ids`; gaps below
// `start` are never filled.
template <class Id>
Id SmallestFreeFrom(std::vector<Id> ids, Id start)
{
    std::sort(ids.begin(), ids.end());
    long long candidate = start;
    for (Id id : ids)
        if (static_cast<long long>(id) == candidate)
            ++candidate;
    return static_cast<Id>(candidate);
}

// One more than the largest id, at least `start`, in 32-bit unsigned
// arithmetic (an id of 0xFFFFFFFF adds nothing); above kMaxId, the
// smallest free id from `start`.
unsigned int NextAfterLargest(const std::vector<unsigned int>& ids, unsigned int start)
{
    unsigned int next = start;
    for (unsigned int id : ids)
        next = std::max(next, id + 1u);
    return next > KfIdUtility::kMaxId ? SmallestFreeFrom(ids, start) : next;
}

unsigned int CueIdOf(const KfOoCueSynthCue& cue) { return cue.GetCueID(); }

// Whether the project of the object's tree wants cue ids unique across
// every cue sheet.
bool IsCueIdUniqueInProject(const Selka2Object* object)
{
    const KfOoProjectV2* project = FindChildObject<KfOoProjectV2>(TopOfTree(object), false, false);
    return project && project->GetCueIdUniqType() == KfOoProjectV2::CueIdUniqType::Global;
}

// The cue sheets below a work-unit folder, outside reference folders and
// material information.
std::vector<KfOoCueSheet*> GetAllCueSheet(const KfOoWorkUnitFolder* folder)
{
    Selka::NodeList found;
    Selka::CollectDescendantsIf(
        const_cast<KfOoWorkUnitFolder*>(folder), found,
        [](Selka2Object* object, bool& descend) {
            if (dynamic_cast<KfOoCueSheet*>(object)) {
                descend = false;
                return true;
            }
            if (dynamic_cast<KfOoReferenceFolder*>(object) || dynamic_cast<KfOoMaterialInfoFile*>(object))
                descend = false;
            return false;
        },
        true);
    std::vector<KfOoCueSheet*> sheets;
    for (Selka2Object* object : found)
        sheets.push_back(static_cast<KfOoCueSheet*>(object));
    return sheets;
}

// The other cue sheets whose cue ids must differ from the sheet's: none
// unless the project asks for project-wide ids.
std::vector<KfOoCueSheet*> OtherSheetsInScope(const KfOoCueSheet* cueSheet)
{
    std::vector<KfOoCueSheet*> others;
    if (!cueSheet || !IsCueIdUniqueInProject(cueSheet))
        return others;
    for (KfOoCueSheet* sheet : GetAllCueSheet(FindParentObject<KfOoWorkUnitFolder>(cueSheet, false, false)))
        if (sheet != cueSheet)
            others.push_back(sheet);
    return others;
}

template <class Id>
bool Contains(const std::vector<Id>& ids, Id id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

unsigned int KfIdUtility::GetUniqueTavenControlId(const KfOoTavenControlFolder* folder, unsigned int start)
{
    return SmallestFreeFrom(
        GetRegisterdIds<KfOoTavenControl, unsigned int>(folder, [](const KfOoTavenControl& control) {
            return control.GetControlId();
        }),
        start);
}

std::vector<unsigned int> KfIdUtility::GetUniqueCategoryIds(const KfOoCategoryFolder* folder, int count,
                                                            unsigned int start)
{
    const std::vector<unsigned int> used = GetRegisterdIds<KfOoCategory, unsigned int>(
        folder, [](const KfOoCategory& category) { return category.GetCategoryId(); },
        std::vector<KfOoCategory*>{}, true);
    std::vector<unsigned int> ids;
    const auto wanted = static_cast<std::size_t>(std::max(count, 0));
    // 64-bit, so that a used id of 0xFFFFFFFF does not wrap the candidate.
    unsigned long long candidate = start;
    for (unsigned int id : used) {
        while (candidate < id && ids.size() < wanted)
            ids.push_back(static_cast<unsigned int>(candidate++));
        if (ids.size() == wanted)
            return ids;
        candidate = std::max(candidate, static_cast<unsigned long long>(id) + 1);
    }
    while (ids.size() < wanted)
        ids.push_back(static_cast<unsigned int>(candidate++));
    return ids;
}

unsigned int KfIdUtility::GetUniqueCategoryId(const KfOoCategoryFolder* folder, unsigned int start)
{
    return GetUniqueCategoryIds(folder, 1, start).front();
}

unsigned int KfIdUtility::GetUniqueCueId(const KfOoCueSheet* cueSheet, unsigned int start)
{
    std::vector<unsigned int> ids = GetRegisterdIds<KfOoCueSynthCue, unsigned int>(cueSheet, CueIdOf);
    for (KfOoCueSheet* sheet : OtherSheetsInScope(cueSheet)) {
        const std::vector<unsigned int> more = GetRegisterdIds<KfOoCueSynthCue, unsigned int>(sheet, CueIdOf);
        ids.insert(ids.end(), more.begin(), more.end());
    }
    return NextAfterLargest(ids, start);
}

unsigned int KfIdUtility::GetUniqueCueIdInRange(const KfOoCueSheet* cueSheet, unsigned int start)
{
    const unsigned int id = GetUniqueCueId(cueSheet, start);
    return id > kMaxId ? GetUniqueCueId(cueSheet, 0) : id;
}

int KfIdUtility::GetUniqueGameVariableId(const KfOoGameVariableFolder* folder, int start)
{
    return SmallestFreeFrom(GetRegisterdIds<KfOoGameVariable, int>(
                                folder, [](const KfOoGameVariable& variable) { return variable.GetVariableId(); }),
                            start);
}

unsigned int KfIdUtility::GetUniqueSoundProgramIndex(const KfOoSoundProgramBank* bank)
{
    return NextAfterLargest(GetRegisterdIds<KfOoSoundProgram, unsigned int>(
                                bank, [](const KfOoSoundProgram& program) { return program.GetProgramIndex(); }),
                            0u);
}

unsigned int KfIdUtility::GetUniqueBankIndex(const KfOoSoundInstrumentFolder* folder)
{
    return NextAfterLargest(GetRegisterdIds<KfOoSoundProgramBank, unsigned int>(
                                folder, [](const KfOoSoundProgramBank& bank) { return bank.GetBankIndex(); }),
                            0u);
}

bool KfIdUtility::IsUniqueCategoryId(const KfOoCategoryFolder* folder, unsigned int id,
                                     const std::vector<KfOoCategory*>& excluded)
{
    return !Contains(GetRegisterdIds<KfOoCategory, unsigned int>(
                         folder, [](const KfOoCategory& category) { return category.GetCategoryId(); }, excluded,
                         false),
                     id);
}

bool KfIdUtility::IsUniqueGameVariableId(const KfOoGameVariableFolder* folder, int id,
                                         const std::vector<KfOoGameVariable*>& excluded)
{
    return !Contains(GetRegisterdIds<KfOoGameVariable, int>(
                         folder, [](const KfOoGameVariable& variable) { return variable.GetVariableId(); },
                         excluded, false),
                     id);
}

bool KfIdUtility::IsUniqueCueId(const KfOoCueSheet* cueSheet, unsigned int id,
                                const std::vector<KfOoCueSynthCue*>& excluded)
{
    if (Contains(GetRegisterdIds<KfOoCueSynthCue, unsigned int>(cueSheet, CueIdOf, excluded, false), id))
        return false;
    for (KfOoCueSheet* sheet : OtherSheetsInScope(cueSheet))
        if (Contains(GetRegisterdIds<KfOoCueSynthCue, unsigned int>(sheet, CueIdOf, excluded, false), id))
            return false;
    return true;
}

bool KfIdUtility::IsUniqueSoundProgramIndex(const KfOoSoundProgramBank* bank, const KfOoSoundProgram* program,
                                            int index)
{
    for (KfOoSoundProgram* other : FindChildObjects<KfOoSoundProgram>(bank, true, false))
        if (other->GetProgramIndex() == index)
            return other == program;
    return true;
}

bool KfIdUtility::IsUniqueBankIndex(const KfOoSoundInstrumentFolder* folder, const KfOoSoundProgramBank* bank,
                                    int index)
{
    for (KfOoSoundProgramBank* other : FindChildObjects<KfOoSoundProgramBank>(folder, false, false))
        if (other != bank && other->GetBankIndex() == index)
            return false;
    return true;
}

unsigned int KfIdUtility::GetStartCueId(const Object* container)
{
    if (auto* sheet = dynamic_cast<const KfOoCueSheet*>(container))
        return sheet->GetStartCueId();
    if (auto* folder = dynamic_cast<const KfOoCueFolder*>(container))
        return folder->GetStartCueId();
    return 0;
}

KfIdUtility::CueIdMap KfIdUtility::GetDuplicatedCueIds(const std::vector<KfOoCueSheet*>& cueSheets)
{
    std::vector<KfOoCueSynthCue*> cues;
    for (KfOoCueSheet* sheet : cueSheets)
        FindChildObjects<KfOoCueSynthCue>(sheet, cues, true, false);
    CueIdMap duplicates;
    if (cues.size() < 2)
        return duplicates;
    // Stable, so that the cues of one id keep the order of the sheets.
    std::stable_sort(cues.begin(), cues.end(), [](const KfOoCueSynthCue* a, const KfOoCueSynthCue* b) {
        return a->GetCueID() < b->GetCueID();
    });
    for (std::size_t first = 0; first < cues.size();) {
        std::size_t end = first + 1;
        while (end < cues.size() && cues[end]->GetCueID() == cues[first]->GetCueID())
            ++end;
        if (end - first >= 2)
            duplicates.emplace(cues[first]->GetCueID(),
                               std::vector<KfOoCueSynthCue*>(cues.begin() + first, cues.begin() + end));
        first = end;
    }
    return duplicates;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
