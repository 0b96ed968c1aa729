#include "editing/KfObjectCreation.h"

#include "editing/FieldValueUtility.h"
#include "editing/KfCreationDialogInputs.h"
#include "editing/KfCreationDialogRunner.h"
#include "editing/KfCreationShared.h"
#include "editing/KfCueCreation.h"
#include "editing/KfDspFxCreation.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfProjectObjectCreators.h"
#include "editing/KfTavenCreation.h"
#include "editing/KfTimelineCreation.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/reflection/ObjectFactory.h"
#include "model/KfObjectQueryUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreManager.h"
#include "project/operations/KfIdUtility.h"
#include "project/operations/KfUniqueNames.h"
#include "registry/KfEnumDisplayAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;

namespace {

template <class T>
bool Is(const TypeInfo& type)
{
    return type == TypeInfoOf<T>();
}

template <class T>
bool Derives(const TypeInfo& type)
{
    return type.IsDerivedFrom(TypeInfoOf<T>());
}

// A free object of the class, or null (nothing left over) when the class's
// creator makes something else.
template <class T>
T* MakeFree(const std::string& className)
{
    Selka2Object* made = Selka::CreateObjectByTypeName(className);
    auto* typed = dynamic_cast<T*>(made);
    if (!typed)
        Selka::DeleteTree(made);
    return typed;
}

template <class T>
T* AddNamed(KfCoreManager* core, Selka2Object* parent, T* object, const std::string& name,
            Core::ComponentBase* sender)
{
    if (!object)
        return nullptr;
    object->SetName(name);
    return Utils::AddOrDiscard(core, parent, object, sender) ? object : nullptr;
}

// Actions, sub-synths and sound generators start at the position.
template <class T>
Selka2Object* CreateAtPosition(KfCoreManager* core, Selka2Object* parent, const std::string& className,
                               const std::string& name, double position, Core::ComponentBase* sender)
{
    T* object = MakeFree<T>(className);
    if (object)
        object->SetDelayTimeMS(position);
    return AddNamed(core, parent, object, name, sender);
}

// What the kind's dialog was accepted with, or without a dialog what the
// fallback gives (the values the dialog opens with); none for a rejected
// dialog or no fallback.
template <class Ask, class Fallback>
auto AskOrTake(KfCreationDialogs dialogs, Ask ask, Fallback fallback) -> decltype(ask())
{
    return dialogs == KfCreationDialogs::Show ? ask() : fallback();
}

template <class Choice>
std::optional<Choice> WhenMade(bool made, const Choice& choice)
{
    return made ? std::optional<Choice>(choice) : std::nullopt;
}

Selka2Object* CreateExternalLink(KfCoreManager* core, Selka2Object* parent, const std::string& name, double position,
                                 KfCreationDialogs dialogs, QObject* dialogParent, Core::ComponentBase* sender)
{
    Selka2Object* root = core->GetRootObject();
    KfExternalCueLinkChoice defaults;
    defaults.cueName = name;
    const std::optional<KfExternalCueLinkChoice> choice = AskOrTake(
        dialogs,
        [&] {
            return GetCreationDialogRunner().RunCreateExternalCueLink(
                {core, dialogParent}, {root ? FindChildObject<KfOoProjectV2>(root, false, false) : nullptr});
        },
        [&] { return std::optional(defaults); });
    if (!choice)
        return nullptr;
    // Siblings keep names of their own, so that paths find each.
    const std::string unique = MakeUniqueName(parent, choice->cueName, GetNameSuffixStartNumber(core->GetToolConfig()),
                                              TypeInfoOf<KfOoCueSynthExternalSynthLink>());
    KfOoCueSynthExternalSynthLink* link =
        Utils::CreateObject_KfOoCueSynthExternalSynthLink(unique, static_cast<unsigned int>(choice->cueId));
    if (!link)
        return nullptr;
    link->SetLinkCueSheet(choice->cueSheet);
    link->SetExternalLinkCueLengthMS(static_cast<double>(choice->lengthMs));
    link->SetDelayTimeMS(position);
    return Utils::AddOrDiscard(core, parent, link, sender) ? link : nullptr;
}

Selka2Object* CreateLanguageSetting(KfCoreManager* core, Selka2Object* parent, const std::string& name,
                                    KfCreationDialogs dialogs, QObject* dialogParent, Core::ComponentBase* sender)
{
    const std::optional<KfLanguageSettingChoice> choice = AskOrTake(
        dialogs,
        [&] {
            return GetCreationDialogRunner().RunAddLanguageSetting({core, dialogParent},
                                                                   MakeLanguageSettingDialogInput(parent, name));
        },
        [&] { return std::optional(KfLanguageSettingChoice{name, name, name}); });
    if (!choice)
        return nullptr;
    // The folder names name folders of the materials and of the outputs.
    for (const std::string* folder : {&choice->referenceFolderName, &choice->outputFolderName})
        if (!IsValidFileObjectName(*folder)) {
            core->SendLogs(sender, KfLogError, DescribeFileObjectNameProblem("language folder", *folder));
            return nullptr;
        }
    auto* setting = MakeFree<KfOoLanguageSetting>(KfOoLanguageSetting::kTypeName);
    if (!setting)
        return nullptr;
    setting->SetReferenceFolderName(choice->referenceFolderName);
    setting->SetLocaleBCP47(choice->referenceFolderName);
    setting->SetOutputFolderName(choice->outputFolderName);
    return AddNamed(core, parent, setting, choice->name, sender);
}

Selka2Object* CreateTavenByChoice(KfCoreManager* core, Selka2Object* parent, const ClassTypeInfo& classRecord,
                                  const std::string& name, KfCreationDialogs dialogs, QObject* dialogParent,
                                  Core::ComponentBase* sender)
{
    const KfTavenDialogInput input{parent, name};
    KfAddTavenChoice defaults;
    const std::optional<KfAddTavenChoice> choice = AskOrTake(
        dialogs, [&] { return GetCreationDialogRunner().RunAddTaven({core, dialogParent}, input); },
        [&] { return WhenMade(DefaultTavenChoice(core->GetRootObject(), input, defaults), defaults); });
    return choice ? Utils::CreateTavenFromChoice(core, classRecord, parent, *choice, sender) : nullptr;
}

// A mixer TAVEN of the class under a DSP setting, or one more graph of a
// mixer TAVEN (the class is then the graph's, which the choice makes).
Selka2Object* CreateMixerTavenByChoice(KfCoreManager* core, Selka2Object* parent, const ClassTypeInfo& classRecord,
                                       const std::string& name, bool graphMode, KfCreationDialogs dialogs,
                                       QObject* dialogParent, Core::ComponentBase* sender)
{
    const KfMixerTavenDialogInput input{parent, name, graphMode};
    KfAddMixerTavenChoice defaults;
    const std::optional<KfAddMixerTavenChoice> choice = AskOrTake(
        dialogs, [&] { return GetCreationDialogRunner().RunAddMixerTaven({core, dialogParent}, input); },
        [&] { return WhenMade(DefaultMixerTavenChoice(core->GetRootObject(), input, defaults), defaults); });
    if (!choice)
        return nullptr;
    if (graphMode)
        return Utils::CreateMixerTavenGraphFromChoice(core, dynamic_cast<KfOoMixerTaven*>(parent), *choice, sender);
    return Utils::CreateMixerTavenFromChoice(core, classRecord, parent, *choice, sender);
}

Selka2Object* CreateCategory(KfCoreManager* core, Selka2Object* parent, const std::string& className,
                             const std::string& name, Core::ComponentBase* sender)
{
    // The folder above the parent: a category stands in a group.
    auto* folder = parent ? Selka::FindAncestorOf<KfOoCategoryFolder>(parent, false, false) : nullptr;
    if (!folder)
        return nullptr;
    auto* category = MakeFree<KfOoCategory>(className);
    if (category)
        category->SetCategoryId(KfIdUtility::GetUniqueCategoryId(folder, 0));
    return AddNamed(core, parent, category, name, sender);
}

Selka2Object* CreateSoundProgram(KfCoreManager* core, Selka2Object* parent, const std::string& className,
                                 const std::string& name, Core::ComponentBase* sender)
{
    // Taken before the program joins the bank, whose new member would
    // otherwise count as using index 0.
    const unsigned int index = KfIdUtility::GetUniqueSoundProgramIndex(dynamic_cast<KfOoSoundProgramBank*>(parent));
    auto* program = dynamic_cast<KfOoSoundProgram*>(core->CreateObject(parent, className.c_str(), name, sender));
    if (program)
        program->SetProgramIndex(static_cast<int>(index));
    return program;
}

Selka2Object* CreateOther(KfCoreManager* core, Selka2Object* parent, const std::string& className,
                          const std::string& name, Core::ComponentBase* sender)
{
    Selka2Object* object = core->CreateObject(parent, className.c_str(), name, sender);
    if (auto* cueSheet = dynamic_cast<KfOoCueSheet*>(object))
        UpdateKwbHash(cueSheet, false);
    return object;
}

// Work units are named apart from letter case, since each names a folder.
Selka2Object* CreateWorkUnit(KfCoreManager* core, Selka2Object* parent, const std::string& name,
                             KfCreationDialogs dialogs, QObject* dialogParent, Core::ComponentBase* sender)
{
    const KfWorkUnitDialogInput input = MakeWorkUnitDialogInput(core, name);
    const std::optional<KfWorkUnitChoice> choice = AskOrTake(
        dialogs, [&] { return GetCreationDialogRunner().RunCreateWorkUnit({core, dialogParent}, input); },
        [&] {
            const std::string current = input.currentBusMap ? input.currentBusMap->GetPath() : std::string();
            return std::optional(KfWorkUnitChoice{input.name, current, true});
        });
    if (!choice)
        return nullptr;
    // A name that no offered bus map has leaves the user settings' own.
    return Utils::CreateObject_KfOoWorkUnit(core, parent, choice->name, choice->manageMaterialsLocally,
                                            FindChosenBusMap(input, choice->busMapPath), sender);
}

} // namespace

Selka2Object* CreateObjectUtility(KfCoreManager* coreManager, Selka2Object* parent, const TypeInfo& type,
                                  const QString& name, int argument, double position, Core::ComponentBase* sender,
                                  QObject* dialogParent, KfCreationDialogs dialogs)
{
    // Every kind needs a parent; the work-unit sub-folder's generator reports
    // the missing one itself.
    if (!coreManager || (!parent && !Is<KfOoWorkUnitSubFolder>(type)))
        return nullptr;
    bool registered = false;
    const ClassTypeInfo& classRecord = GetClassTypeInfo(type, registered);
    if (!registered)
        return nullptr;
    const std::string className = classRecord.GetName();
    const std::string unique = MakeUniqueName(parent, name.toStdString(),
                                              GetNameSuffixStartNumber(coreManager->GetToolConfig()), type);
    KfCoreManager* core = coreManager;
    KfProjectGenerator generator(core);

    // Rows in the order of their tests; the first match decides.
    if (Is<KfOoWorkUnit>(type))
        return CreateWorkUnit(core, parent, name.toStdString(), dialogs, dialogParent, sender);
    if (Is<KfOoWorkUnitSubFolder>(type))
        return generator.CreateWorkUnitSubFolder(dynamic_cast<KfOoWorkUnitFolder*>(parent), unique);
    if (Is<KfOoEventBase>(type)) {
        if (dialogs == KfCreationDialogs::Show)
            return Utils::CreateMarkerWithDialog(core, parent, position, sender, dialogParent);
        return Utils::CreateMarkerFromChoice(
            core, parent, DefaultMarkerChoice(MakeMarkerDialogInput(core, parent, position), unique), sender);
    }
    if (Is<KfOoCueSynthExternalSynthLink>(type))
        return CreateExternalLink(core, parent, unique, position, dialogs, dialogParent, sender);
    if (Is<KfOoTaven>(type))
        return CreateTavenByChoice(core, parent, classRecord, unique, dialogs, dialogParent, sender);
    if (Is<KfOoMixerTaven>(type) || Is<KfOoMixerTavenGraph>(type)) {
        const bool graphMode = Is<KfOoMixerTavenGraph>(type);
        const bool placed = graphMode ? dynamic_cast<KfOoMixerTaven*>(parent) != nullptr
                                      : dynamic_cast<KfOoDspSetting*>(parent) != nullptr;
        if (!placed)
            return nullptr;
        return CreateMixerTavenByChoice(core, parent, classRecord, unique, graphMode, dialogs, dialogParent, sender);
    }
    if (Is<KfOoLanguageSetting>(type))
        return CreateLanguageSetting(core, parent, unique, dialogs, dialogParent, sender);
    if (Is<KfOoDspSetting>(type)) {
        KfOoDspSetting* setting = KfProjectGenerator::CreateDspSetting(unique, core);
        return setting && Utils::AddOrDiscard(core, parent, setting, sender) ? setting : nullptr;
    }
    if (Is<KfOoCueSynthCue>(type))
        return Utils::CreateCueWithUniqueId(core, classRecord, unique, argument, parent, sender);
    if (Is<KfOoCueSynthTrack>(type)) {
        auto* track = MakeFree<KfOoCueSynthTrack>(className);
        return AddNamed(core, parent, Utils::ApplyDefaultValuePreset(core, track), unique, sender);
    }
    if (Is<KfOoCueSynthInstrumentPluginTrack>(type)) {
        auto* track = MakeFree<KfOoCueSynthInstrumentPluginTrack>(className);
        if (!track)
            return nullptr;
        track->SetDisplayName(unique);
        return Utils::AddOrDiscard(core, parent, track, sender) ? track : nullptr;
    }
    if (Is<KfOoCueSynthSubSynth>(type) || Is<KfOoCueSynthSoundGenerator>(type))
        return CreateAtPosition<KfOoCueSynth>(core, parent, className, unique, position, sender);
    if (Derives<KfOoActionBase>(type))
        return CreateAtPosition<KfOoActionBase>(core, parent, className, unique, position, sender);
    if (Is<KfOoTavenControl>(type)) {
        auto* control = MakeFree<KfOoTavenControl>(className);
        if (control)
            control->SetControlId(
                KfIdUtility::GetUniqueTavenControlId(dynamic_cast<KfOoTavenControlFolder*>(parent), 0));
        return AddNamed(core, parent, control, unique, sender);
    }
    if (Is<KfOoCategory>(type))
        return CreateCategory(core, parent, className, unique, sender);
    if (Is<KfOoGameVariable>(type)) {
        auto* variable = MakeFree<KfOoGameVariable>(className);
        if (variable)
            variable->SetVariableId(
                KfIdUtility::GetUniqueGameVariableId(dynamic_cast<KfOoGameVariableFolder*>(parent), 0));
        return AddNamed(core, parent, variable, unique, sender);
    }
    if (Is<KfOoWaveformSubFolder>(type))
        return generator.CreateWaveformSubFolder(parent, unique);
    if (Is<KfOoBlock>(type))
        return Utils::CreateBlocksToWaveformStarts(core, parent, sender);
    if (Is<KfOoSelectorLabel>(type))
        return Utils::CreateObject_KfOoSelectorLabel(core, parent, unique, dialogs == KfCreationDialogs::Show, sender,
                                                     dialogParent);
    if (Is<KfOoBlockDestFolder>(type))
        return Utils::CreateBlockDestFolder(core, parent, unique, sender);
    if (Is<KfOoBlockDest>(type))
        return Utils::CreateBlockDest(core, parent, unique, sender);
    if (Derives<KfOoDspFxBase>(type)) {
        KfOoDspFxBase* effect = Utils::MakeDspFx(core, className, unique, name.toStdString());
        // A plug-in effect is named after its plug-in, which a sibling may
        // carry already.
        if (effect && effect->GetName() != unique)
            effect->SetName(Utils::MakeUniqueChildName(parent, effect->GetName()));
        return effect && Utils::AddOrDiscard(core, parent, effect, sender) ? effect : nullptr;
    }
    if (Derives<KfOoTargetConfigBase>(type))
        return Utils::CreateObject_KfOoTargetConfig(core, parent, type, unique, dialogs == KfCreationDialogs::Show,
                                                    dialogParent, sender);
    if (Derives<KfOoParamBase>(type))
        return generator.CreateParam(parent, className, unique, argument, sender);
    if (Is<KfOoSoundProgram>(type))
        return CreateSoundProgram(core, parent, className, unique, sender);
    if (Is<KfOoBeatSyncParam>(type))
        return Utils::CreateObject_KfOoBeatSyncParam(core, parent, position, sender);
    if (Is<KfOoBeatSync>(type))
        return Utils::CreateBeatSyncWithParam(core, parent, nullptr, nullptr, sender);
    if (Is<KfOoSoundProgramBank>(type))
        return Utils::CreateObject_KfOoSoundProgramBank(core, parent, unique, kDefaultNumPrograms,
                                                        dialogs == KfCreationDialogs::Show, dialogParent, sender);
    if (Is<KfOoVoicePool>(type))
        return Utils::CreateObject_KfOoVoicePool(core, parent, unique, GetDefaultFieldValueInt(classRecord, "MinChannels"),
                                                 GetDefaultFieldValueInt(classRecord, "MaxChannels"), sender);
    if (Is<KfOoParameterActionCondition>(type))
        return AddNamed(core, parent, MakeFree<KfOoParameterActionCondition>(className), unique, sender);
    return CreateOther(core, parent, className, unique, sender);
}

int GetDefaultFieldValueInt(const ClassTypeInfo& classRecord, const std::string& fieldName)
{
    Selka2Object* prototype = classRecord.GetPrototype(classRecord.GetTypeInfo());
    return FieldValueUtility::GetFieldQVariant(prototype, classRecord, fieldName).toInt();
}

namespace Utils {

bool AddOrDiscard(KfCoreManager* coreManager, Selka2Object* parent, Selka2Object* object,
                  Core::ComponentBase* sender)
{
    if (!object)
        return false;
    if (coreManager && parent && coreManager->AddObject(parent, object, sender))
        return true;
    Selka::DeleteTree(object);
    return false;
}

std::string MakeUniqueChildName(const Selka2Object* parent, const std::string& baseName)
{
    return MakeUniqueName(parent, baseName, 0, KfAttributes::GetDefaultEnumTypeInfo());
}

QString MakeUniqueChildName(const Selka2Object* parent, const QString& baseName)
{
    return QString::fromStdString(MakeUniqueChildName(parent, baseName.toStdString()));
}

} // namespace Utils

} // namespace Qivx::Zel2::QivKestoForge::KfCore
