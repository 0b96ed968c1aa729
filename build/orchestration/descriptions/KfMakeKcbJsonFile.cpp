#include "build/orchestration/descriptions/KfMakeKcbJsonFile.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <QJsonArray>
#include <QString>

#include "build/convert/KfMakeKcbItemBase.h"
#include "build/orchestration/descriptions/KfJsonDescription.h"
#include "build/orchestration/descriptions/KfMakeKcbCHeader.h"
#include "build/tom/KfTomCueSheet.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;
using Writer = KfMakeKestoFile::KfMakeKcbJsonFile;

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

template <class T>
bool IsExactly(const Selka::Selka2Object* object)
{
    return object != nullptr && object->GetTypeInfo() == StaticTypeInfoOf<T>();
}

QString PriorityName(int type) { return type != 0 ? "First" : "Last"; }

QString CueTypeName(int index)
{
    static const std::array<const char*, 9> names = {"Polyphonic",     "Sequential",     "Shuffle",
                                                     "Random",         "RandomNoRepeat", "GameVariable",
                                                     "ComboSequential", "SwitchSelector", "MusicTransition"};
    return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(index)] : "";
}

// Only these cue types choose what plays by a selector label.
bool SelectorsApply(int cueTypeIndex)
{
    return cueTypeIndex == 0 || cueTypeIndex == 5 || cueTypeIndex == 7 || cueTypeIndex == 8;
}

struct BusSend {
    std::string name;
    bool enable;
    float level;
};

BusSend BusSendOf(const KfOoCueSynthCue& cue, int index)
{
    switch (index) {
    case 0: return {cue.GetBusSendExName0(), cue.GetBusSendExUseFlag0(), cue.GetBusSendEx0()};
    case 1: return {cue.GetBusSendExName1(), cue.GetBusSendExUseFlag1(), cue.GetBusSendEx1()};
    case 2: return {cue.GetBusSendExName2(), cue.GetBusSendExUseFlag2(), cue.GetBusSendEx2()};
    case 3: return {cue.GetBusSendExName3(), cue.GetBusSendExUseFlag3(), cue.GetBusSendEx3()};
    case 4: return {cue.GetBusSendExName4(), cue.GetBusSendExUseFlag4(), cue.GetBusSendEx4()};
    case 5: return {cue.GetBusSendExName5(), cue.GetBusSendExUseFlag5(), cue.GetBusSendEx5()};
    case 6: return {cue.GetBusSendExName6(), cue.GetBusSendExUseFlag6(), cue.GetBusSendEx6()};
    default: return {cue.GetBusSendExName7(), cue.GetBusSendExUseFlag7(), cue.GetBusSendEx7()};
    }
}

QJsonObject MarkerObject(const KfOoEventBase& event)
{
    const int type = static_cast<int>(event.GetEventType());
    QJsonObject marker{{"Type", type}};
    if (const auto* loop = dynamic_cast<const KfOoEventLoop*>(&event); type == 0 && loop != nullptr) {
        marker["StartPositionMs"] = event.GetEventStartTime();
        marker["EndPositionMs"] = event.GetEventEndTime();
        marker["NumLoop"] = loop->GetInfinityLoopFlag() ? -1.0 : static_cast<double>(loop->GetLoopCount());
        return marker;
    }
    marker["PositionMs"] = event.GetEventStartTime();
    if (const auto* callback = dynamic_cast<const KfOoEventCallback*>(&event); type == 3 && callback != nullptr) {
        marker["ID"] = callback->GetCallbackId();
        marker["Tag"] = Text(callback->GetCallbackTag());
    }
    return marker;
}

} // namespace

QJsonObject Writer::SelectorLabelObject(KfOoSelectorLabel* label, bool collect)
{
    if (!mSelectorsApply || label == nullptr)
        return QJsonObject{{"Name", ""}, {"Label", ""}};
    Selka::Selka2Object* selector = label->GetParent();
    if (auto* owner = dynamic_cast<KfOoSelector*>(selector); collect && owner != nullptr)
        mSelectors.push_back(owner);
    return QJsonObject{{"Name", Text(selector != nullptr ? selector->GetName() : std::string())},
                       {"Label", Text(label->GetName())}};
}

void Writer::OfferDependency(Selka::Selka2Object* object, const std::string& cueSheetName,
                             const std::string& languageName)
{
    if (const auto* track = FindParentObject<KfOoCueSynthTrack>(object, false, false);
        track != nullptr && !IsTrackForLanguage(track, languageName))
        return;
    std::string name;
    if (auto* actionTrack = dynamic_cast<KfOoCueSynthActionTrack*>(object);
        IsExactly<KfOoCueSynthActionTrack>(object) && actionTrack != nullptr) {
        if (static_cast<int>(actionTrack->GetTargetObjectType()) == 1)
            name = actionTrack->GetCueSheetName();
    } else if (auto* link = dynamic_cast<KfOoCueSynthExternalSynthLink*>(object);
               IsExactly<KfOoCueSynthExternalSynthLink>(object) && link != nullptr) {
        name = link->RefreshLinkedCueSheetName();
    }
    if (!name.empty() && name != cueSheetName)
        mDependencies.push_back(name);
}

QJsonObject Writer::CueObject(KfOoCueSynthCue* cue, const CueLengths* lengths,
                              const std::string& cueSheetName, const std::string& languageName)
{
    const int typeIndex = KcbItem::KfMakeKcbItemBase().GetSequenceType(cue);
    QJsonObject object{{"Name", Text(cue->GetName())}, {"Comment", Text(cue->GetComment())}};
    object["CueId"] = static_cast<double>(cue->GetCueID());
    object["CueTypeIndex"] = typeIndex;
    object["CueType"] = CueTypeName(typeIndex);
    object["Volume"] = Descriptions::TruncatedLevel(cue->GetVolume());
    object["Public"] = !IsExactly<KfOoCueFolderPrivate>(cue->GetParent());
    object["CategoryCuePriority"] = static_cast<double>(cue->GetCuePriority());
    const int categoryPriority = static_cast<int>(cue->GetCategoryPriorityType());
    object["CategoryCuePriorityType"] = PriorityName(categoryPriority);
    object["CategoryCuePriorityTypeIndex"] = categoryPriority;
    const int cuePriority = static_cast<int>(cue->GetCuePriorityType());
    object["CuePriorityType"] = PriorityName(cuePriority);
    object["CuePriorityTypeIndex"] = cuePriority;
    object["EnableCueLimit"] = cue->GetPlaybackLimitEnableFlag();
    object["NumCueLimits"] = static_cast<double>(cue->GetPlaybackLimits());
    object["Probability"] = static_cast<double>(cue->GetPlaybackProbability());

    mSelectorsApply = SelectorsApply(typeIndex);
    mSelectors.clear();

    if (lengths != nullptr) {
        if (auto length = lengths->find(cue->GetOoUniqId()); length != lengths->end())
            object["Length"] = length->second;
    }

    QJsonArray categories;
    for (const KfOoCategory* category : cue->GetCategoryObjects())
        if (category != nullptr)
            categories.append(QJsonObject{{"Name", Text(category->GetName())}});
    object["Category"] = categories;

    QJsonArray tracks;
    for (KfOoCueSynthTrack* track : FindChildObjects<KfOoCueSynthTrack>(cue, false, false)) {
        QJsonObject entry{{"Name", Text(track->GetName())}, {"Comment", Text(track->GetComment())}};
        entry["Volume"] = Descriptions::TruncatedLevel(track->GetVolume());
        entry["OutputPort"] = Text(track->GetOutputPort() != nullptr ? track->GetOutputPort()->GetName() : "");
        entry["Selector"] = SelectorLabelObject(track->GetSelectorLabel(), true);
        tracks.append(entry);
        for (KfOoCueSynthExternalSynthLink* link : FindChildObjects<KfOoCueSynthExternalSynthLink>(track, true))
            OfferDependency(link, cueSheetName, languageName);
    }
    for (KfOoCueSynthActionTrackBase* track : FindChildObjects<KfOoCueSynthActionTrackBase>(cue, true)) {
        QJsonObject entry{{"Name", Text(track->GetName())}, {"Comment", Text(track->GetComment())}};
        entry["Volume"] = Descriptions::TruncatedLevel(track->GetVolume());
        entry["Selector"] = SelectorLabelObject(track->GetSelectorLabel(), true);
        tracks.append(entry);
        OfferDependency(track, cueSheetName, languageName);
    }
    object["Track"] = tracks;

    QJsonArray sends;
    for (int index = 0; index < 8; ++index) {
        const BusSend send = BusSendOf(*cue, index);
        if (!send.name.empty())
            sends.append(QJsonObject{{"Name", Text(send.name)},
                                     {"Enable", send.enable},
                                     {"Level", Descriptions::TruncatedLevel(send.level)}});
    }
    object["BusSend"] = sends;

    QJsonArray blocks;
    // Summed at the durations' own width: single precision drops the
    // sub-millisecond part of a start past about 70 minutes.
    double start = 0.0;
    for (const KfOoBlock* block : FindChildObjects<KfOoBlock>(cue, true, false)) {
        blocks.append(QJsonObject{{"Name", Text(block->GetName())},
                                  {"StartPosition", start},
                                  {"Length", block->GetBlockDuration()}});
        start += block->GetBlockDuration();
    }
    object["Blocks"] = blocks;

    // First use order: any fixed order without repeats serves the tools.
    QJsonArray selectors;
    if (mSelectorsApply) {
        std::vector<KfOoSelector*> seen;
        for (KfOoSelector* selector : mSelectors) {
            if (std::find(seen.begin(), seen.end(), selector) != seen.end())
                continue;
            seen.push_back(selector);
            selectors.append(QJsonObject{{"Name", Text(selector->GetName())}});
        }
    }
    object["AttachedSelector"] = selectors;
    object["DefaultSelectorLabel"] = SelectorLabelObject(cue->GetDefaultSelectorLabel(), false);

    QJsonArray controls;
    for (const KfOoTavenControl* control : Descriptions::CollectUsedTavenControls({cue}))
        if (control != nullptr)
            controls.append(QJsonObject{{"Name", Text(control->GetName())},
                                        {"Id", static_cast<double>(control->GetControlId())}});
    object["AttachedTavenControl"] = controls;

    std::vector<KfOoEventBase*> events = FindChildObjects<KfOoEventBase>(cue, false);
    std::stable_sort(events.begin(), events.end(), [](const KfOoEventBase* a, const KfOoEventBase* b) {
        return a->GetEventStartTime() < b->GetEventStartTime();
    });
    QJsonArray markers;
    for (const KfOoEventBase* event : events)
        markers.append(MarkerObject(*event));
    object["Markers"] = markers;
    return object;
}

Writer::CueLengths Writer::CueLengthsOf(const KfTomObjects::KfTomCueSheet& built)
{
    CueLengths lengths;
    for (const KfTomObjects::KfTomCue* cue : built.GetCues()) {
        if (cue != nullptr)
            lengths.emplace(cue->GetGuid(),
                            cue->GetTarget() != nullptr
                                ? static_cast<double>(static_cast<std::uint32_t>(cue->GetTarget()->GetLength()))
                                : 0.0);
    }
    return lengths;
}

bool Writer::CreateKcbJsonFile(const std::string& path, KfOoCueSheet* cueSheet,
                               std::shared_ptr<KfTomObjects::KfTomCueSheet> tomCueSheet,
                               KfOoLanguageSetting* language)
{
    if (tomCueSheet == nullptr)
        return CreateKcbJsonFile(path, cueSheet, nullptr, language);
    const CueLengths lengths = CueLengthsOf(*tomCueSheet);
    return CreateKcbJsonFile(path, cueSheet, &lengths, language);
}

bool Writer::CreateKcbJsonFile(const std::string& path, KfOoCueSheet* cueSheet, const CueLengths* lengths,
                               KfOoLanguageSetting* language)
{
    mSelectorsApply = false;
    mDependencies.clear();
    const std::vector<KfOoCueSynthCue*>* cues = GetCuesOf(cueSheet);
    if (cues == nullptr)
        return false;

    QJsonObject sheet{{"Name", Text(cueSheet->GetName())}, {"Comment", Text(cueSheet->GetComment())}};
    sheet["BuildDate"] = Text(Descriptions::BuildDateText());
    if (const KfOoWorkUnit* unit = FindParentObject<KfOoWorkUnit>(cueSheet, false, false); unit != nullptr)
        sheet["WorkUnit"] = Text(unit->GetName());
    sheet["Volume"] = Descriptions::TruncatedLevel(cueSheet->GetVolume());
    sheet["EnableCueLimit"] = cueSheet->GetPlaybackLimitEnableFlag();
    sheet["NumCueLimits"] = static_cast<double>(cueSheet->GetPlaybackLimits());
    const int priority = static_cast<int>(cueSheet->GetCuePriorityType());
    sheet["PriorityType"] = PriorityName(priority);
    sheet["PriorityTypeIndex"] = priority;
    sheet["MarkerType"] = QJsonArray{QJsonObject{{"0", "Loop"}}, QJsonObject{{"1", "Start"}},
                                     QJsonObject{{"2", "End"}}, QJsonObject{{"3", "Callback"}},
                                     QJsonObject{{"4", "KAVUNEnd"}}};

    const std::string languageName = language != nullptr ? language->GetName() : std::string();
    std::string cueTexts;
    for (KfOoCueSynthCue* cue : *cues)
        Descriptions::AppendArrayElementText(cueTexts, CueObject(cue, lengths, cueSheet->GetName(), languageName));
    sheet["Cue"] = cueTexts.empty() ? QJsonArray{} : QJsonArray{QString::fromLatin1(Descriptions::ArrayMemberMark())};

    std::sort(mDependencies.begin(), mDependencies.end());
    mDependencies.erase(std::unique(mDependencies.begin(), mDependencies.end()), mDependencies.end());
    if (!mDependencies.empty()) {
        QJsonArray names;
        for (const std::string& name : mDependencies)
            names.append(Text(name));
        sheet["Dependencies"] = QJsonObject{{"CueSheet", names}};
    }

    std::string text = Descriptions::JsonDocumentText(sheet);
    if (!cueTexts.empty())
        Descriptions::FillArrayMember(text, "Cue", std::move(cueTexts));
    if (Descriptions::IsSameApartFromBuildDate(path, text))
        return true;
    return SaveFile(path, std::move(text));
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
