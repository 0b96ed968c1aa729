#include "project/KfProjectDspSettingsUtility.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <future>

#include "framework/components/UpdateObjectData.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/FrameworkError.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfObjectQueryUtility.h"
#include "project/operations/KfUniqueNames.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using PluginStateXml::Document;
using PluginStateXml::Node;
using Selka::Selka2Object;
using Selka::Selka2Variant;

namespace {

constexpr char kMagic[4] = {'Q', 'I', 'V', '!'};
constexpr std::size_t kHeaderSize = 8;
constexpr const char* kPluginState = "PluginState";
constexpr const char* kIrList = "IRList";
constexpr const char* kProcessorState = "ProcessorState";
constexpr const char* kIrIndex = "IrIndex";
constexpr bool kCurrentProgram = false;

// The instance's current state, parsed; false when it holds no "PluginState".
bool ReadInstanceState(KfCoreManager* core, const KfOoDspFxIRReverb* effect, PluginChunk& state, Document& document)
{
    EffectPluginManager* manager = core ? core->GetEffectPluginManager() : nullptr;
    if (!manager || !effect)
        return false;
    state = manager->GetPluginState(LiveInstanceOf(*manager, effect), kCurrentProgram);
    return document.Parse(KfProjectDspSettingsUtility::ReadPluginStateText(state.componentState)) &&
           document.FindElement(kPluginState);
}

// An attribute's value; empty when absent.
std::string AttributeOf(const Node& element, std::string_view name)
{
    const std::string* value = element.FindAttribute(name);
    return value ? *value : std::string();
}

// The document that an attribute holds; empty when absent or unreadable.
Document ParseAttributeDocument(const Node& element, std::string_view name)
{
    Document document;
    document.Parse(AttributeOf(element, name));
    return document;
}

// The object names of every IR reverb item below the IR folder of the
// effect's project, sorted byte-wise.
std::vector<std::string> SortedIRNames(const KfOoDspFxIRReverb* effect)
{
    std::vector<std::string> names;
    Selka2Object* root = nullptr;
    for (Selka2Object* up = effect ? effect->GetParent() : nullptr; up && !root; up = up->GetParent())
        if (up->GetTypeInfo() == TypeInfoOf<KfOoKestoForgeV2Root>())
            root = up;
    for (KfOoIRReverbItem* item : FindChildObjects<KfOoIRReverbItem>(FindChildObject<KfOoIRReverbItemFolder>(root, false, false), true, true))
        names.push_back(item->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

// A numeric field's value as a 32-bit float; false for a field of another
// kind or one that cannot be read.
bool ReadFloatField(const Reflection::Field& field, const Selka2Object* object, float& value)
{
    if (!field.HasGetter())
        return false;
    Selka2Variant read;
    try {
        read = Selka2Variant(field.GetTypeInfo(), field.GetTypedValue(object, field.GetTypeInfo()));
    } catch (const Qivx::FrameworkError&) {
        return false;
    }
    long long integer = 0;
    switch (read.GetKind()) {
    case Selka2Variant::KindFloat:
        value = *static_cast<const float*>(read.ValuePtr());
        return true;
    case Selka2Variant::KindDouble:
    case Selka2Variant::KindLongDouble:
        value = static_cast<float>(*static_cast<const double*>(read.ValuePtr()));
        return true;
    default:
        if (!ReadProposedInteger(read, integer))
            return false;
        value = static_cast<float>(integer);
        return true;
    }
}

void AppendLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// An "Impulse" attribute read as a number: 0 when missing or unreadable.
double ImpulseDouble(const Node& impulse, std::string_view name)
{
    return PluginStateXml::ParseDouble(AttributeOf(impulse, name));
}

int ImpulseInt(const Node& impulse, std::string_view name)
{
    const long long value = PluginStateXml::ParseInteger(AttributeOf(impulse, name));
    return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}

// A record that sets the field to `newValue`, the field's current value as
// its old value.
void AddRecord(Core::UpdateObjectList& records, Selka2Object* object, const char* key, Selka2Variant newValue)
{
    const Reflection::Field& field = GetClassTypeInfo(object->GetTypeInfo()).GetField(key);
    Selka2Variant current(field.GetTypeInfo(), field.GetTypedValue(object, field.GetTypeInfo()));
    records.emplace_back(object, key, field.GetTypeInfo(), std::move(newValue), std::move(current));
}

template <class T>
T* NewByTypeName(const std::string& name)
{
    auto* object = dynamic_cast<T*>(Selka::CreateObjectByTypeName(T::kTypeName));
    if (object)
        object->SetName(name);
    return object;
}

} // namespace

PluginChunk KfProjectDspSettingsUtility::CopyPluginChunk(const PluginChunk& chunk)
{
    PluginChunk copy;
    if (chunk.type == kEffectPluginVst2) {
        copy.type = kEffectPluginVst2;
        copy.chunk = chunk.chunk;
    } else {
        copy.type = kEffectPluginVst3;
        copy.componentState = chunk.componentState;
        copy.controllerState = chunk.controllerState;
    }
    return copy;
}

std::string KfProjectDspSettingsUtility::ReadPluginStateText(const std::vector<std::uint8_t>& componentState)
{
    std::size_t begin = 0;
    std::size_t end = componentState.size();
    // What this program wrote: the magic, the text's length, the text.
    if (end >= sizeof kMagic && std::memcmp(componentState.data(), kMagic, sizeof kMagic) == 0) {
        if (end < kHeaderSize)
            return std::string();
        const std::uint32_t length = static_cast<std::uint32_t>(componentState[4]) |
                                     static_cast<std::uint32_t>(componentState[5]) << 8 |
                                     static_cast<std::uint32_t>(componentState[6]) << 16 |
                                     static_cast<std::uint32_t>(componentState[7]) << 24;
        if (length > end - kHeaderSize)
            return std::string();
        begin = kHeaderSize;
        end = kHeaderSize + length;
    }
    const auto first = componentState.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto zero = std::find(first, componentState.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t{0});
    return std::string(first, zero);
}

PluginChunk KfProjectDspSettingsUtility::WritePluginStateChunk(const Document& document, const PluginChunk& base)
{
    PluginChunk copy = CopyPluginChunk(base);
    std::string text = document.ToString(1);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }), text.end());
    if (text.size() > UINT32_MAX - kHeaderSize - 1)
        return copy;
    std::vector<std::uint8_t>& state = copy.componentState;
    state.clear();
    state.reserve(text.size() + kHeaderSize + 1);
    for (const char c : kMagic) // a loop: g++ 12 warns wrongly on a range insert into an empty vector
        state.push_back(static_cast<std::uint8_t>(c));
    AppendLe32(state, static_cast<std::uint32_t>(text.size()));
    state.insert(state.end(), text.begin(), text.end());
    state.push_back(0);
    return copy;
}

Document KfProjectDspSettingsUtility::BuildIRListDocument(KfCoreManager* core)
{
    Document document;
    document.nodes.push_back({Node::Kind::ProcessingInstruction, "xml", "version=\"1.0\" encoding=\"utf-8\"", {}, {}});
    Node& global = document.nodes.emplace_back();
    global.name = "Global";
    auto* folder = FindChildObject<KfOoIRReverbItemFolder>(core ? core->GetRootObject() : nullptr, false, false);
    if (!folder)
        return document;
    global.SetAttribute("FFTBlockSize", std::to_string(folder->GetBlockSize()));
    global.SetAttribute("IRFilePath", folder->GetIRFolderAbsolutePath());
    for (Selka2Object* child = folder->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* item = dynamic_cast<KfOoIRReverbItem*>(child);
        if (!item)
            continue;
        Node& impulse = global.AppendElement("Impulse");
        if (auto* trim = FindChildObject<KfOoCueSynthWaveformTrimmer>(item, false, false))
            impulse.SetAttribute("trimTimeSample", PluginStateXml::FormatDouble(trim->GetTrimmingEndPosition()));
        if (auto* fade = FindChildObject<KfOoCueSynthWaveformFade>(item, false, false)) {
            impulse.SetAttribute("fadeOutCurveType", std::to_string(static_cast<int>(fade->GetFadeOutCurveType())));
            impulse.SetAttribute("fadeOutStrength", PluginStateXml::FormatDouble(fade->GetFadeOutCurveStrength()));
            impulse.SetAttribute("fadeOutTimeRatio", PluginStateXml::FormatDouble(fade->GetFadeOutTime()));
        }
        impulse.SetAttribute("path", folder->GetIRFolderAbsolutePath() + "/" + item->GetIRWaveName());
    }
    return document;
}

Document KfProjectDspSettingsUtility::UpdateProcessorState(const Node& pluginState, const KfOoDspFxIRReverb* effect,
                                                           const std::string& irName)
{
    Document parameters = ParseAttributeDocument(pluginState, kProcessorState);
    if (!effect)
        return parameters;
    const std::vector<std::string> names = SortedIRNames(effect);
    const ClassTypeInfo& reverbClass = GetClassTypeInfo(TypeInfoOf<KfOoDspFxIRReverb>());
    const std::vector<Node*> elements = parameters.FindElements("PARAM");
    for (Node* element : elements) {
        bool found = false;
        const Reflection::Field& field = reverbClass.FindField(AttributeOf(*element, "id"), found);
        float value = 0.0f;
        if (found && ReadFloatField(field, effect, value))
            element->SetAttribute("value", PluginStateXml::FormatFloat(value));
    }
    for (Node* element : elements) {
        if (AttributeOf(*element, "id") != kIrIndex)
            continue;
        const float count = static_cast<float>(names.size());
        float index = 0.0f;
        if (!irName.empty())
            index = static_cast<float>(std::find(names.begin(), names.end(), irName) - names.begin());
        else
            index = (names.empty() ? 1.0f : count - 1.0f) * effect->GetIrIndex();
        element->SetAttribute("value", PluginStateXml::FormatFloat(index));
        break;
    }
    return parameters;
}

PluginChunk KfProjectDspSettingsUtility::CreateIRReverbXMLState(KfCoreManager* core, KfOoDspFxIRReverb* effect)
{
    PluginChunk state;
    Document document;
    if (!ReadInstanceState(core, effect, state, document))
        return state;
    Node* element = document.FindElement(kPluginState);
    // The two documents share nothing and only read the project.
    std::future<Document> irList =
        std::async(std::launch::async | std::launch::deferred, [core] { return BuildIRListDocument(core); });
    const Document parameters = UpdateProcessorState(*element, effect, std::string());
    element->SetAttribute(kIrList, irList.get().ToString(1));
    element->SetAttribute(kProcessorState, parameters.ToString(1));
    return WritePluginStateChunk(document, state);
}

PluginChunk KfProjectDspSettingsUtility::ApplyIRReverbParametersToState(KfCoreManager*, KfOoDspFxIRReverb* effect,
                                                                        const PluginChunk& base,
                                                                        const std::string& irName)
{
    PluginChunk copy = CopyPluginChunk(base);
    Document document;
    Node* element = document.Parse(ReadPluginStateText(base.componentState)) ? document.FindElement(kPluginState)
                                                                             : nullptr;
    if (!element)
        return copy;
    element->SetAttribute(kProcessorState, UpdateProcessorState(*element, effect, irName).ToString(1));
    return WritePluginStateChunk(document, copy);
}

std::string KfProjectDspSettingsUtility::GetSelectedIRName(KfCoreManager* core, KfOoDspFxIRReverb* effect,
                                                           const std::vector<std::string>& sortedNames)
{
    PluginChunk state;
    Document document;
    if (sortedNames.empty() || !ReadInstanceState(core, effect, state, document))
        return std::string();
    const float last = static_cast<float>(sortedNames.size() - 1);
    float position = std::round(last * effect->GetIrIndex());
    // A value that is not a number selects the first name.
    if (std::isnan(position) || position < 1.0f)
        position = 0.0f;
    if (position >= static_cast<float>(sortedNames.size()))
        return std::string();
    return sortedNames[static_cast<std::size_t>(position)];
}

void KfProjectDspSettingsUtility::UpdateIRListFromPluginState(KfCoreManager* core, KfOoDspFxIRReverb* effect,
                                                              std::vector<std::string>& names)
{
    PluginChunk state;
    Document document;
    if (!ReadInstanceState(core, effect, state, document))
        return;
    Document irList = ParseAttributeDocument(*document.FindElement(kPluginState), kIrList);

    // Impulses whose file name can become an item's name and a file name.
    std::vector<std::pair<const Node*, std::string>> impulses;
    for (const Node* impulse : irList.FindElements("Impulse")) {
        const std::string path = AttributeOf(*impulse, "path");
        std::string name = SprockQt::FileUtility::GetFileName(path);
        if (!IsValidFileObjectName(name)) {
            core->SendLogs(nullptr, KfLogWarning,
                           DescribeFileObjectNameProblem("impulse response", name) + " Skipped " + Quoted(path));
            continue;
        }
        impulses.emplace_back(impulse, std::move(name));
    }

    Selka2Object* root = core->GetRootObject();
    auto* folder = FindChildObject<KfOoIRReverbItemFolder>(root, false, false);
    core->BeginUpdate("Update IR List");
    Core::ObjectList created;
    if (!folder) {
        folder = KfProjectGenerator::CreateIRReverbItemFolder(root);
        if (folder)
            created.push_back(folder);
    }
    Core::UpdateObjectList records;
    if (const Node* global = irList.FindElement("Global"); global && folder) {
        const int blockSize = ImpulseInt(*global, "FFTBlockSize");
        if (blockSize != folder->GetBlockSize())
            AddRecord(records, folder, "BlockSize", Selka2Variant(blockSize));
    }
    std::vector<std::string> listed;
    for (const auto& impulse : impulses)
        listed.push_back(impulse.second);
    names.insert(names.end(), listed.begin(), listed.end());

    std::vector<KfOoIRReverbItem*> items;
    for (Selka2Object* child = folder ? folder->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (auto* item = dynamic_cast<KfOoIRReverbItem*>(child))
            items.push_back(item);
    Core::ObjectList deleted;
    for (KfOoIRReverbItem* item : items)
        if (std::find(listed.begin(), listed.end(), item->GetName()) == listed.end())
            deleted.push_back(item);

    for (std::size_t i = 0; folder && i < impulses.size(); ++i) {
        const Node* impulse = impulses[i].first;
        const std::string& name = impulses[i].second;
        auto existing = std::find_if(items.begin(), items.end(),
                                     [&](KfOoIRReverbItem* item) { return item->GetName() == name; });
        if (existing != items.end()) {
            if (auto* trim = FindChildObject<KfOoCueSynthWaveformTrimmer>(*existing, false, false))
                AddRecord(records, trim, "TrimmingEndPosition", ImpulseDouble(*impulse, "trimTimeSample"));
            if (auto* fade = FindChildObject<KfOoCueSynthWaveformFade>(*existing, false, false)) {
                AddRecord(records, fade, "FadeOutTime", ImpulseDouble(*impulse, "fadeOutTimeRatio"));
                AddRecord(records, fade, "FadeOutCurveType", ImpulseInt(*impulse, "fadeOutCurveType"));
                AddRecord(records, fade, "FadeOutCurveStrength", ImpulseDouble(*impulse, "fadeOutStrength"));
            }
            continue;
        }
        auto* item = NewByTypeName<KfOoIRReverbItem>(MakeUniqueName(folder, name, 0, StaticTypeInfoOf<KfOoIRReverbItem>()));
        auto* trim = NewByTypeName<KfOoCueSynthWaveformTrimmer>("Trim");
        auto* fade = NewByTypeName<KfOoCueSynthWaveformFade>("Fade");
        if (!item || !trim || !fade) {
            for (Selka2Object* object : std::initializer_list<Selka2Object*>{item, trim, fade})
                Selka::DeleteTree(object);
            continue;
        }
        item->SetIRWaveName(name);
        Selka::AppendChild(item, trim);
        Selka::AppendChild(item, fade);
        trim->SetTrimmingEndPosition(ImpulseDouble(*impulse, "trimTimeSample"));
        fade->SetFadeOutTime(ImpulseDouble(*impulse, "fadeOutTimeRatio"));
        fade->SetFadeOutCurveType(static_cast<CurveType>(ImpulseInt(*impulse, "fadeOutCurveType")));
        fade->SetFadeOutCurveStrength(ImpulseDouble(*impulse, "fadeOutStrength"));
        // Recorded, so that undoing the update takes the new items away; the
        // components hear of them below, with their children.
        if (!core->GetSelka2Manager()->AddObject(folder, item)) {
            Selka::DeleteTree(item);
            continue;
        }
        created.insert(created.end(), {item, trim, fade});
    }

    if (!created.empty())
        core->NotifyCreateObjects(nullptr, created);
    if (!deleted.empty())
        core->DeleteObjects(deleted, nullptr);
    if (!records.empty())
        core->SetFieldValues(std::move(records), nullptr);
    core->EndUpdate();
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
