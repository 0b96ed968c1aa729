#include "build/convert/KfMakeKcbItemBase.h"

#include <sstream>
#include <unordered_set>

#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"
#include "model/KfLanguageMaterialResolver.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoProject.h"
#include "model/KfOoTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem {

using KfTomObjects::KfTomKcfReference;
using KfTomObjects::KfTomStringValue;
namespace BuildMessage = KfLocalize::KfLocalizeBuilds::BuildMessage;

namespace {

using StringValues = std::vector<KfTomStringValue*>;

KfTomStringValue* FindText(const StringValues& values, const std::string& text)
{
    for (KfTomStringValue* value : values) {
        if (value != nullptr && value->GetStringValue() == text) {
            return value;
        }
    }
    return nullptr;
}

} // namespace

KfMakeKcbItemBase::KfMakeKcbItemBase(const ConfigItem::KfMakeBinaryItemBase& configItem)
    : ConfigItem::KfMakeBinaryItemBase(configItem)
{
}

KfMakeKcbItemBase::~KfMakeKcbItemBase() = default;

void KfMakeKcbItemBase::SetLanguageSettings(KfCore::KfOoLanguageSetting* languageSetting,
                                            LanguageSettings languageSettings)
{
    mLanguageSetting = languageSetting;
    mLanguageSettings = std::move(languageSettings);
}

std::uint16_t KfMakeKcbItemBase::FindOrAddKcfReference(KfTomObjects::KfTomCueSheet& cueSheet, std::int32_t type,
                                                       std::optional<std::string_view> name,
                                                       std::optional<std::int32_t> id,
                                                       std::optional<std::string_view> name2) const
{
    KfTomKcfReference::List references = cueSheet.GetKcfReferences();
    for (std::size_t position = 0; position < references.size(); ++position) {
        const KfTomKcfReference& reference = *references[position];
        if (reference.GetType() == type && (!name || reference.GetName() == *name) &&
            (!id || reference.GetId() == *id) && (!name2 || reference.GetName2() == *name2)) {
            return static_cast<std::uint16_t>(position);
        }
    }
    auto* reference = NewBuildObject<KfTomKcfReference>();
    if (reference == nullptr) {
        return KfTomObjects::kNoIndex16;
    }
    reference->SetType(type);
    if (name) {
        reference->SetName(std::string(*name));
    }
    if (name2) {
        reference->SetName2(std::string(*name2));
    }
    if (id) {
        reference->SetId(*id);
    }
    const auto position = static_cast<std::uint16_t>(references.size());
    references.push_back(reference);
    cueSheet.SetKcfReferences(std::move(references));
    return position;
}

std::uint16_t KfMakeKcbItemBase::RecordKcfReference(const std::shared_ptr<KfTomObjects::KfTomCueSheet>& cueSheet,
                                                    std::int32_t type, std::optional<std::string_view> name,
                                                    std::optional<std::int32_t> id,
                                                    std::optional<std::string_view> name2) const
{
    if (!cueSheet) {
        return KfTomObjects::kNoIndex16;
    }
    return FindOrAddKcfReference(*cueSheet, type, name, id, name2);
}

KfTomObjects::KfTomCueSheet* KfMakeKcbItemBase::BaseCueSheet() const
{
    KfTomObjects::KfTomCueSheet* cueSheet = GetCueSheet().get();
    if (cueSheet != nullptr && cueSheet->GetSourceCueSheet() != nullptr) {
        return cueSheet->GetSourceCueSheet();
    }
    return cueSheet;
}

namespace {

// The value of the text in `searched`, else a new value stored as `stored`'s
// list := `extended`'s list + the value.
KfTomStringValue* FindOrAddIn(const KfMakeKcbItemBase& item, KfTomObjects::KfTomCueSheet* searched,
                              KfTomObjects::KfTomCueSheet* extended, KfTomObjects::KfTomCueSheet* stored,
                              const std::string& text)
{
    if (searched == nullptr || extended == nullptr || stored == nullptr) {
        return nullptr;
    }
    if (KfTomStringValue* found = FindText(searched->GetStringValues(), text)) {
        return found;
    }
    auto* value = item.NewBuildObject<KfTomStringValue>();
    if (value == nullptr) {
        return nullptr;
    }
    value->SetStringValue(text);
    StringValues values = extended->GetStringValues();
    values.push_back(value);
    stored->SetStringValues(std::move(values));
    return value;
}

void SetRefIndex(std::uint16_t* refIndex, std::uint16_t index)
{
    if (refIndex != nullptr) {
        *refIndex = index;
    }
}

} // namespace

KfTomStringValue* KfMakeKcbItemBase::FindOrAddStringValue(const std::string& text) const
{
    KfTomObjects::KfTomCueSheet* own = GetCueSheet().get();
    return FindOrAddIn(*this, own, own, own, text);
}

KfTomStringValue* KfMakeKcbItemBase::FindOrAddStringValueWithReference(const std::string& text,
                                                                       std::uint16_t* refIndex) const
{
    SetRefIndex(refIndex, RecordKcfReference(GetCueSheet(), 9, text));
    return FindOrAddStringValue(text);
}

KfTomStringValue* KfMakeKcbItemBase::FindOrAddSnapshotValue(const std::string& text, const std::string& name,
                                                            std::uint16_t* refIndex) const
{
    SetRefIndex(refIndex, RecordKcfReference(GetCueSheet(), 12, name, std::nullopt, text));
    return FindOrAddIn(*this, BaseCueSheet(), BaseCueSheet(), GetCueSheet().get(), text);
}

KfTomStringValue* KfMakeKcbItemBase::FindOrAddDspSettingValue(const std::string& text, std::uint16_t* refIndex) const
{
    SetRefIndex(refIndex, RecordKcfReference(GetCueSheet(), 11, text));
    return FindOrAddIn(*this, BaseCueSheet(), BaseCueSheet(), GetCueSheet().get(), text);
}

KfTomStringValue* KfMakeKcbItemBase::FindOrAddStringValueInBase(const std::string& text) const
{
    return FindOrAddIn(*this, BaseCueSheet(), BaseCueSheet(), BaseCueSheet(), text);
}

KfTomStringValue* KfMakeKcbItemBase::FindOrAddStringValueFromBase(const std::string& text) const
{
    return FindOrAddIn(*this, BaseCueSheet(), BaseCueSheet(), GetCueSheet().get(), text);
}

KfTomStringValue* KfMakeKcbItemBase::FindOrAddLabelValue(const std::string& text, const std::string& name2,
                                                         std::uint16_t* refIndex) const
{
    if (KfTomObjects::KfTomCueSheet* base = BaseCueSheet()) {
        SetRefIndex(refIndex, FindOrAddKcfReference(*base, 7, text, std::nullopt, name2));
    }
    return FindOrAddStringValueInBase(text);
}

std::int32_t KfMakeKcbItemBase::GetStringValueIndex(const std::string& text) const
{
    KfTomObjects::KfTomCueSheet* base = BaseCueSheet();
    if (base == nullptr) {
        return -1;
    }
    const StringValues& values = base->GetStringValues();
    for (std::size_t position = 0; position < values.size(); ++position) {
        if (values[position] != nullptr && !values[position]->GetStringValue().empty() &&
            values[position]->GetStringValue() == text) {
            return static_cast<std::int32_t>(position);
        }
    }
    if (FindOrAddStringValueInBase(text) == nullptr) {
        return -1;
    }
    return static_cast<std::int32_t>(base->GetStringValues().size()) - 1;
}

std::int32_t KfMakeKcbItemBase::GetSequenceType(const KfCore::KfOoCueSynth* object) const
{
    using SynthType = KfCore::KfOoCueSynth::SynthType;
    if (object == nullptr) {
        return 0;
    }
    switch (object->GetSynthType()) {
    case SynthType::SynthSequential: return 1;
    case SynthType::SynthShuffle: return 2;
    case SynthType::SynthRandom: return 3;
    case SynthType::SynthRandomNoRepeat: return 4;
    case SynthType::ComboSequential: return 6;
    case SynthType::TrackTransition: return 8;
    case SynthType::SynthSwitch: {
        const KfCore::KfOoSwitchVariable* variable = object->GetSwitchVariable();
        if (variable == nullptr) {
            return 0;
        }
        if (GetCueSheet()) {
            GetCueSheet()->SetUsesKcfData(1);
        }
        switch (variable->GetSwitchType()) {
        case KfCore::SwitchTypes::Range: return 5;
        case KfCore::SwitchTypes::Label: return 7;
        default: return 0;
        }
    }
    default: return 0;
    }
}

std::int32_t KfMakeKcbItemBase::GetSequenceWorkSize(std::int32_t type, std::int32_t count,
                                                    const KfCore::KfOoCueSynth* object) const
{
    switch (type) {
    case 1:
    case 4: return 16;
    case 2: return 16 + 4 * count;
    case 6:
        if (object != nullptr && object->GetComboLoopBack() >= count) {
            Fail(BuildMessage::ComboLoopBackOutOfRange);
        }
        return 16;
    default: return 0;
    }
}

namespace {

// The objects a build object plays that the cycle search walks: the items
// of a synth, the children of a sequence.
const KfTomObjects::KfTomObjectBase::List* SearchedChildren(const KfTomObjects::KfTomObjectBase* object)
{
    if (const auto* synth = dynamic_cast<const KfTomObjects::KfTomSynth*>(object)) {
        return &synth->GetReferenceItems();
    }
    if (const auto* sequence = dynamic_cast<const KfTomObjects::KfTomSequence*>(object)) {
        return &sequence->GetChildren();
    }
    if (const auto* blocks = dynamic_cast<const KfTomObjects::KfTomBlockSequence*>(object)) {
        return &blocks->GetChildren();
    }
    return nullptr;
}

const KfTomObjects::Guid* GuidOf(const KfTomObjects::KfTomObjectBase* object)
{
    if (const auto* synth = dynamic_cast<const KfTomObjects::KfTomSynth*>(object)) {
        return &synth->GetGuid();
    }
    if (const auto* sequence = dynamic_cast<const KfTomObjects::KfTomSequence*>(object)) {
        return &sequence->GetGuid();
    }
    if (const auto* blocks = dynamic_cast<const KfTomObjects::KfTomBlockSequence*>(object)) {
        return &blocks->GetGuid();
    }
    return nullptr;
}

bool SearchGuid(const KfTomObjects::KfTomObjectBase* object, const KfTomObjects::Guid& guid,
                std::unordered_set<const KfTomObjects::KfTomObjectBase*>& visited)
{
    if (!visited.insert(object).second) {
        return false;
    }
    const KfTomObjects::KfTomObjectBase::List* children = SearchedChildren(object);
    if (children == nullptr) {
        return false;
    }
    for (const KfTomObjects::KfTomObjectBase* child : *children) {
        const KfTomObjects::Guid* id = GuidOf(child);
        if (id != nullptr && *id == guid) {
            return true;
        }
    }
    for (const KfTomObjects::KfTomObjectBase* child : *children) {
        if (GuidOf(child) != nullptr && SearchGuid(child, guid, visited)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool KfMakeKcbItemBase::ContainsGuid(const KfTomObjects::KfTomObjectBase* buildObject,
                                     const KfTomObjects::Guid& guid) const
{
    if (buildObject == nullptr || !Succeeded()) {
        return false;
    }
    std::unordered_set<const KfTomObjects::KfTomObjectBase*> visited;
    return SearchGuid(buildObject, guid, visited);
}

std::vector<KfCore::KfOoTaven*> KfMakeKcbItemBase::CollectTavens(Selka::Selka2Object* object,
                                                                 Selka::Selka2Object* linkOwner)
{
    std::vector<KfCore::KfOoTaven*> tavens;
    if (object != nullptr) {
        for (Selka::Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (auto* taven = dynamic_cast<KfCore::KfOoTaven*>(child)) {
                tavens.push_back(taven);
            }
        }
    }
    if (linkOwner != nullptr) {
        for (Selka::Selka2Object* child = linkOwner->GetFirstChild(); child; child = child->GetNextSibling()) {
            auto* link = dynamic_cast<KfCore::KfOoTavenLink*>(child);
            KfCore::KfOoTaven* linked = link != nullptr ? link->GetLinkTaven() : nullptr;
            if (linked != nullptr && std::find(tavens.begin(), tavens.end(), linked) == tavens.end()) {
                tavens.push_back(linked);
            }
        }
    }
    return tavens;
}

std::vector<KfCore::KfOoParamPallet*> KfMakeKcbItemBase::CollectParamPallets(Selka::Selka2Object* object,
                                                                             bool withAncestors) const
{
    std::vector<Selka::Selka2Object*> chain;
    for (Selka::Selka2Object* member = object; member != nullptr; member = member->GetParent()) {
        if (dynamic_cast<KfCore::KfOoCueSheet*>(member) != nullptr) {
            break;
        }
        chain.push_back(member);
        if (!withAncestors) {
            break;
        }
    }
    const auto palletsAmong = [](const Selka::Selka2Object* member) {
        std::vector<KfCore::KfOoParamPallet*> found;
        for (Selka::Selka2Object* child = member->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (auto* pallet = dynamic_cast<KfCore::KfOoParamPallet*>(child)) {
                found.push_back(pallet);
            }
        }
        return found;
    };
    std::vector<KfCore::KfOoParamPallet*> pallets;
    for (auto member = chain.rbegin(); member != chain.rend(); ++member) {
        if (*member == object || !GetHashTables()) {
            const std::vector<KfCore::KfOoParamPallet*> own = palletsAmong(*member);
            pallets.insert(pallets.end(), own.begin(), own.end());
            continue;
        }
        auto& known = GetHashTables()->PalletsOfAncestor;
        auto at = known.find(*member);
        if (at == known.end()) {
            at = known.emplace(*member, palletsAmong(*member)).first;
        }
        pallets.insert(pallets.end(), at->second.begin(), at->second.end());
    }
    return pallets;
}

bool KfMakeKcbItemBase::IsForLanguage(const KfCore::KfOoCueSynth* object,
                                      const KfCore::KfOoLanguageSetting* languageSetting)
{
    if (object == nullptr || object->GetLanguageName().empty()) {
        return true;
    }
    if (languageSetting == nullptr) {
        return false;
    }
    std::istringstream words(object->GetLanguageName());
    std::string word;
    while (std::getline(words, word, ' ')) {
        if (word == languageSetting->GetName()) {
            return true;
        }
    }
    return false;
}

void KfMakeKcbItemBase::SetTrackSelectionValue(std::int32_t type, const KfCore::KfOoCueSynth* track,
                                               const Selka::Selka2Object* owner,
                                               KfTomObjects::KfTomObjectBase* buildObject, float& sum) const
{
    if (track == nullptr || buildObject == nullptr) {
        return;
    }
    const auto setLabel = [&] {
        const KfCore::KfOoSelectorLabel* label = track->GetSelectorLabel();
        const Selka::Selka2Object* selector = label->GetParent();
        buildObject->SetLabel(FindOrAddLabelValue(label->GetName(), selector ? selector->GetName() : std::string()));
    };
    switch (type) {
    case 0:
        if (track->GetSelectorLabel() != nullptr) {
            setLabel();
        }
        break;
    case 3:
    case 4: buildObject->SetWeight(track->GetRandomWeight()); break;
    case 5:
        buildObject->SetWeight(track->GetSwitchRange());
        sum += track->GetSwitchRange();
        break;
    case 7:
        if (track->GetSelectorLabel() != nullptr) {
            setLabel();
        } else {
            Fail(BuildMessage::SelectorLabelNotSet, {owner ? owner->GetName() : std::string()});
        }
        break;
    default: break;
    }
}

KfCore::KfOoWaveform* KfMakeKcbItemBase::ResolveWaveform(KfCore::KfOoWaveform* waveform) const
{
    if (waveform == nullptr || mLanguageSetting == nullptr) {
        return waveform;
    }
    const KfCore::KfLanguageMaterialResolver resolver(mLanguageSetting, mLanguageSettings);
    return resolver.ResolveWaveform(waveform);
}

void KfMakeKcbItemBase::Fail(ConfigItem::BuildMessageId id, std::vector<std::string>&& arguments) const
{
    if (mProperties) {
        mProperties->Succeeded = false;
    }
    ReportMessageWithArgs(id, std::move(arguments));
}

void KfMakeKcbItemBase::FailWithText(const std::string& text) const
{
    if (mProperties) {
        mProperties->Succeeded = false;
    }
    ReportMessage(text);
}

void KfMakeKcbItemBase::ReportDebug(const std::string& text) const
{
    if (GetDebugCallback()) {
        GetDebugCallback()(text);
    }
}

bool KfMakeKcbItemBase::Succeeded() const { return !mProperties || mProperties->Succeeded; }

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary::KcbItem
