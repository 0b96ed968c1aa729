#include "editing/KfCreationShared.h"

#include <QFileInfo>

#include "editing/KfCueCreation.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfMidiCueCreation.h"
#include "editing/KfObjectCreation.h"
#include "framework/objects/Selka2Placeholders.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/Field.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfObjectQueryUtility.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfNameValidation.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

// A reference that a template holds as a stored path would otherwise be
// owned twice once copied; the copy gets a placeholder of its own.
void DuplicateSharedPlaceholders(Selka2Object* object)
{
    bool found = false;
    const ClassTypeInfo& record = GetClassTypeInfo(object->GetTypeInfo(), found);
    if (!found)
        return;
    for (const std::string& key : record.GetFieldNames(true)) {
        const Reflection::Field& field = record.GetField(key);
        if (!field.GetTypeInfo().IsPointer() || !field.HasGetter() || !field.HasSetter())
            continue;
        Selka2Object* target = Selka::GetReferencedObject(object, field);
        if (!target || target->GetParent() || target->HasChildren() || !Selka::IsNameAbsolutePath(target))
            continue;
        Selka2Object* copy = Selka::CreateNamedObject(target->GetTypeName(), target->GetName());
        if (!copy || !Selka::SetReferencedObject(object, field, copy)) {
            Selka::DeleteTree(copy);
            Selka::SetReferencedObject(object, field, nullptr);
        }
    }
}

Selka2Object* FindTemplateOf(KfCoreManager* coreManager, const TypeInfo& type)
{
    Selka2Object* root = coreManager ? coreManager->GetRootObject() : nullptr;
    auto* folder = Selka::FindChildOf<KfOoBasePresetFolder>(root);
    auto* preset = folder ? dynamic_cast<KfOoDefaultValuePreset*>(folder->GetFirstChild()) : nullptr;
    return preset ? Selka::FindChildByClassExact(preset, type, false) : nullptr;
}

template <class T>
T* ApplyTemplate(KfCoreManager* coreManager, T* object)
{
    if (!object)
        return object;
    Selka2Object* values = FindTemplateOf(coreManager, object->GetTypeInfo());
    if (!values)
        return object;
    const qiv_uuid id = object->GetOoUniqId();
    const std::string name = object->GetName();
    const std::string comment = object->GetComment();
    unsigned int cueId = 0;
    if constexpr (std::is_same_v<T, KfOoCueSynthCue>)
        cueId = object->GetCueID();
    if (!object->CopyValues(values))
        return object;
    DuplicateSharedPlaceholders(object);
    object->SetOoUniqId(id);
    object->SetName(name);
    object->SetComment(comment);
    if constexpr (std::is_same_v<T, KfOoCueSynthCue>)
        object->SetCueID(cueId);
    return object;
}

enum class TreeKind { CueFolder, CueSheetSubFolder, CueSheet };

Selka2Object* CreateTreeFromWaveformFolder(KfCoreManager* coreManager, Selka2Object* parent,
                                           KfOoWaveformFolder* source, Core::ComponentBase* sender,
                                           const std::string& name, TreeKind kind)
{
    if (!source)
        return nullptr;
    const std::string topName = name.empty() ? source->GetName() : name;
    const TypeInfo type = kind == TreeKind::CueFolder           ? TypeInfoOf<KfOoCueFolder>()
                          : kind == TreeKind::CueSheetSubFolder ? TypeInfoOf<KfOoCueSheetSubFolder>()
                                                                : TypeInfoOf<KfOoCueSheet>();
    Selka2Object* top = CreateObjectUtility(coreManager, parent, type, QString::fromStdString(topName), -1, 0.0,
                                            sender, nullptr);
    if (!top)
        return nullptr;
    if (kind == TreeKind::CueSheet)
        UpdateKwbHash(static_cast<KfOoCueSheet*>(top), true);
    for (Selka2Object* child = source->GetFirstChild(); child; child = child->GetNextSibling()) {
        Selka2Object* made = nullptr;
        if (IsExactly<KfOoWaveformSubFolder>(child)) {
            auto* folder = static_cast<KfOoWaveformFolder*>(child);
            made = kind == TreeKind::CueSheetSubFolder
                       ? Utils::CreateCueSheetSubFolderFromWaveformFolder(coreManager, top, folder, sender, {})
                       : Utils::CreateCueFolderFromWaveformFolder(coreManager, top, folder, sender, {});
        } else if (IsExactly<KfOoWaveform>(child)) {
            auto* waveform = static_cast<KfOoWaveform*>(child);
            const QFileInfo file(QString::fromStdString(waveform->GetSrcFileAbsolutePath()));
            made = kind == TreeKind::CueSheetSubFolder
                       ? Utils::CreateCueSheetFromWaveform(coreManager, top, waveform, file, 0.0, sender, {})
                       : Utils::CreateCueFromWaveform(coreManager, top, waveform, file, 0.0, sender, {});
        } else if (IsExactly<KfOoMIDI>(child)) {
            made = Utils::CreateCueFromMidi(coreManager, top, static_cast<KfOoMIDI*>(child), child->GetName(), sender);
        } else {
            continue;
        }
        if (!made)
            return nullptr;
    }
    return top;
}

} // namespace

ObjectPointerFieldChange::ObjectPointerFieldChange(Selka2Object* owner, std::string key, KfOoBase* newValue,
                                                   KfOoBase* previous)
    : UpdateObjectData(owner, std::move(key), TypeInfoOf<KfOoBase*>(), Selka::Selka2Variant(newValue),
                       Selka::Selka2Variant(previous))
{
}

BusMapPointerFieldChange::BusMapPointerFieldChange(Selka2Object* owner, std::string key, KfOoBusMap* newValue,
                                                   KfOoBusMap* previous)
    : UpdateObjectData(owner, std::move(key), TypeInfoOf<KfOoBusMap*>(), Selka::Selka2Variant(newValue),
                       Selka::Selka2Variant(previous))
{
}

bool IsCategory(const Selka2Object* object) { return dynamic_cast<const KfOoCategory*>(object) != nullptr; }

bool CanAddTrimmerToRegion(const KfOoCueSynthWaveform* region)
{
    return region && region->GetLanguageName().empty() && !region->GetEncodeJob();
}

std::string SanitizeImportedName(const std::string& text)
{
    QString name = QString::fromStdString(text);
    name.replace(':', '_').replace('/', '_');
    if (name.size() > kMaxNameLength) {
        name.truncate(kMaxNameLength);
        // Never leave half of a surrogate pair behind.
        if (name.at(name.size() - 1).isHighSurrogate())
            name.chop(1);
    }
    return name.toStdString();
}

namespace Utils {

KfOoCueSynthCue* ApplyDefaultValuePreset(KfCoreManager* coreManager, KfOoCueSynthCue* cue)
{
    return ApplyTemplate(coreManager, cue);
}

KfOoCueSynthTrack* ApplyDefaultValuePreset(KfCoreManager* coreManager, KfOoCueSynthTrack* track)
{
    return ApplyTemplate(coreManager, track);
}

KfOoCueSynthWaveform* ApplyDefaultValuePreset(KfCoreManager* coreManager, KfOoCueSynthWaveform* region)
{
    return ApplyTemplate(coreManager, region);
}

KfOoEventLoop* GetDefaultLoopEvent(KfCoreManager* coreManager)
{
    return static_cast<KfOoEventLoop*>(FindTemplateOf(coreManager, TypeInfoOf<KfOoEventLoop>()));
}

Selka2Object* CreateCueFolderFromWaveformFolder(KfCoreManager* coreManager, Selka2Object* parent,
                                                KfOoWaveformFolder* source, Core::ComponentBase* sender,
                                                const std::string& name)
{
    return CreateTreeFromWaveformFolder(coreManager, parent, source, sender, name, TreeKind::CueFolder);
}

Selka2Object* CreateCueSheetSubFolderFromWaveformFolder(KfCoreManager* coreManager, Selka2Object* parent,
                                                        KfOoWaveformFolder* source, Core::ComponentBase* sender,
                                                        const std::string& name)
{
    return CreateTreeFromWaveformFolder(coreManager, parent, source, sender, name, TreeKind::CueSheetSubFolder);
}

Selka2Object* CreateCueSheetFromWaveformFolder(KfCoreManager* coreManager, Selka2Object* parent,
                                               KfOoWaveformFolder* source, Core::ComponentBase* sender,
                                               const std::string& name)
{
    return CreateTreeFromWaveformFolder(coreManager, parent, source, sender, name, TreeKind::CueSheet);
}

KfOoCueSynthExternalSynthLink* CreateObject_KfOoCueSynthExternalSynthLink(const std::string& name,
                                                                          unsigned int linkedCueId)
{
    auto* link = dynamic_cast<KfOoCueSynthExternalSynthLink*>(
        Selka::CreateObjectByTypeName(KfOoCueSynthExternalSynthLink::kTypeName));
    if (link) {
        link->SetName(name);
        link->SetExternalLinkCueId(linkedCueId);
    }
    return link;
}

Selka2Object* FindCounterpartInCueSheet(Selka2Object* context, Selka2Object* referenced)
{
    if (!referenced)
        return nullptr;
    auto* contextSheet = Selka::FindAncestorOf<KfOoCueSheet>(context, false, false);
    auto* referencedSheet = Selka::FindAncestorOf<KfOoCueSheet>(referenced, false, false);
    if (contextSheet == referencedSheet)
        return referenced;
    if (!contextSheet || !referencedSheet)
        return nullptr;
    const std::string referencedPath = referenced->GetPath();
    const std::string sheetPath = referencedSheet->GetPath();
    const std::string path = contextSheet->GetPath() + referencedPath.substr(sheetPath.size());
    Selka2Object* root = referenced;
    while (root->GetParent())
        root = root->GetParent();
    return dynamic_cast<KfOoKestoForgeV2Root*>(root) ? Selka::FindObjectByPath(root, path) : nullptr;
}

std::vector<Selka2Object*> CollectChildObjects(Selka2Object* object, ChildKind kind, bool recursive)
{
    std::vector<Selka2Object*> found;
    if (!object)
        return found;
    for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling()) {
        const bool wanted = kind == ChildKind::All ? dynamic_cast<KfOoBase*>(child) != nullptr
                                                   : IsExactly<KfOoCueSynthWaveform>(child);
        if (wanted)
            found.push_back(child);
        if (recursive && child->HasChildren()) {
            std::vector<Selka2Object*> below = CollectChildObjects(child, kind, true);
            found.insert(found.end(), below.begin(), below.end());
        }
    }
    return found;
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
