#include "registry/metadata/MetaKfOoSelector.h"

#include "model/KfOoAction.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoBeatSync.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoTaven.h"
#include "model/KfOoTrack.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// Classes whose objects the preview updates alike on every change.
template <class C>
void AddPreviewUpdates(KfClassRegistration<C>& meta, int create, int remove, int move, int change)
{
    meta.ClassAttributes(new KfPreviewUpdateObjectCreateProcessingAttribute(create),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(remove),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(move),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(change));
}

// A base of other actions that adds nothing to them.
template <class C>
void RegisterActionBase(const char* translationContext)
{
    KfClassRegistration<C> meta(translationContext);
    meta.template Bases<KfOoActionBase, KfOoBase, IKfOoColor>();
    meta.Register();
}

} // namespace

void MetaKfOoSwitchVariable_Register()
{
    KfClassRegistration<KfOoSwitchVariable> meta(MetaKfOoSwitchVariable::kTranslationContext);
    meta.Getter("SwitchType", &KfOoSwitchVariable::GetSwitchType);
    meta.Field("VariableId", &KfOoSwitchVariable::GetVariableId, &KfOoSwitchVariable::SetVariableId,
               SavedOmitDefault, Category(7), Display(101, 64, 51, "Variable ID", "Variable ID (0 - 65535)"),
               NumericEditor("", false, 65535, 0, 1, 0, false));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("Switch Variable"),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthCue>(), false, {"SwitchVariable"}, 3, 2),
                         new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthSubSynth>(), false, {"SwitchVariable"},
                                                    3, 2),
                         new KfCategoryDisplayAttribute(7));
    meta.Register();
}

void MetaKfOoSyncParam_Register()
{
    KfClassRegistration<KfOoSyncParam> meta(MetaKfOoSyncParam::kTranslationContext);
    meta.Enum<SyncParamTypes>({{0, "Beat", "Beat"}});
    meta.Getter("SyncType", &KfOoSyncParam::GetSyncType);

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(159, 100, "KfOoSyncParam", ""));
    meta.Register();
}

void MetaKfOoSelector_Register()
{
    KfClassRegistration<KfOoSelector> meta(MetaKfOoSelector::kTranslationContext);
    // Read from a file that holds it, never written: the project assigns ids.
    meta.Field("VariableId", &KfOoSwitchVariable::GetVariableId, &KfOoSwitchVariable::SetVariableId, OmitDefault,
               Display(101, 64, 0, KfText::Verbatim(""), KfText::Verbatim("")));
    meta.Getter("SwitchType", &KfOoSwitchVariable::GetSwitchType);
    meta.Field("DefaultSelectorLabel", &KfOoSelector::GetDefaultSelectorLabel, &KfOoSelector::SetDefaultSelectorLabel,
               SavedOmitDefault, Editor(8, "", false));
    // The same label, shown to the user and saved under the key above.
    meta.Field("GlobalLabel", &KfOoSelector::GetDefaultSelectorLabel, &KfOoSelector::SetDefaultSelectorLabel,
               NotSaved,
               Category(25), Display(80, 120, 117, "Global Reference Label",
                                     "Selector label to be applied by default when using selector."),
               Editor(8, "", false));

    meta.Bases<KfOoSwitchVariable, KfOoBase>();
    meta.ClassAttributes(
        LocalizeText("Selector"),
        ObjectDisplay(85, 100, "Selector", ""),
        new KfDragDropAttribute(60),
        new KfListDisplayAttribute({TypeInfoOf<KfOoSelectorLabel>()}),
        KfCreateAttribute::New(TypeInfoOf<KfOoSelectorLabel>(), meta.Tr("Create Selector Label"), 1, true, true),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthTrack>(), false, {"SelectorLabel"}, 3, 0),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthSelectorActionTrack>(), false, {"TargetObject"}, 3, 0),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthCue>(), false, {"StartMarkerSelector"}, 3, 0),
        new KfCategoryDisplayAttribute(25));
    AddPreviewUpdates(meta, 1, 1, 1, 1);
    meta.Register();
}

void MetaKfOoSelectorLabel_Register()
{
    KfClassRegistration<KfOoSelectorLabel> meta(MetaKfOoSelectorLabel::kTranslationContext);
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(
        LocalizeText("SelectorLabel"),
        ObjectDisplay(86, 100, "SelectorLabel", ""),
        new KfDragDropAttribute(61),
        new KfListDisplayAttribute({TypeInfoOf<KfOoSelectorLabel>()}),
        new KfLinkedFieldAttribute(1, TypeInfoOf<KfOoSelector>(), false, {"GlobalLabel"}, 3, 1),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoActionSetSelectorLabel>(), false, {"SelectorLabel"}, 2, 0),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoActionSetGlobalReferenceLabel>(), false, {"GlobalLabel"}, 2, 0),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthCue>(), false, {"DefaultSelectorLabel"}, 3, 0),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthSubSynth>(), false, {"SelectorLabel"}, 3, 0),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoCueSynthTrack>(), false, {"SelectorLabel"}, 3, 0),
        new KfLinkedFieldAttribute(2, TypeInfoOf<KfOoEventOn>(), false, {"SelectorLabel"}, 3, 0));
    AddPreviewUpdates(meta, 1, 1, 1, 1);
    meta.Register();
}

void MetaKfOoSelectorFolder_Register()
{
    KfClassRegistration<KfOoSelectorFolder> meta(MetaKfOoSelectorFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("Selector"),
                         ObjectDisplay(84, 100, "Selector", ""),
                         new KfDragDropAttribute(59),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoSelector>()}),
                         KfCreateAttribute::New(TypeInfoOf<KfOoSelector>(), meta.Tr("Create Selector"), 1, true, true));
    meta.Register();
}

void MetaKfOoActionSelectorBase_Register()
{
    RegisterActionBase<KfOoActionSelectorBase>(MetaKfOoActionSelectorBase::kTranslationContext);
}

void MetaKfOoActionMixerBase_Register()
{
    RegisterActionBase<KfOoActionMixerBase>(MetaKfOoActionMixerBase::kTranslationContext);
}

void MetaKfOoPlayerActionBase_Register()
{
    RegisterActionBase<KfOoPlayerActionBase>(MetaKfOoPlayerActionBase::kTranslationContext);
}

void MetaKfOoGameVariable_Register()
{
    KfClassRegistration<KfOoGameVariable> meta(MetaKfOoGameVariable::kTranslationContext);
    meta.Field("InitValue", &KfOoGameVariable::GetInitValue, &KfOoGameVariable::SetInitValue, SavedOmitDefault,
               Category(6), Display(102, 64, 28, "Initial Value", "Initial Value (0.000 - 1.000)"));
    meta.Getter("SwitchType", &KfOoSwitchVariable::GetSwitchType);
    // What the preview last sent to the runtime; never saved.
    meta.Field("PreviewWriteValue", &KfOoGameVariable::GetPreviewWriteValue, &KfOoGameVariable::SetPreviewWriteValue,
               NotSaved);

    meta.Bases<KfOoSwitchVariable, KfOoBase>();
    meta.ClassAttributes(LocalizeText("GameVariable"),
                         ObjectDisplay(83, 100, "GameVariable", ""),
                         new KfDragDropAttribute(51),
                         new KfListDisplayAttribute({TypeInfoOf<KfOoGameVariable>()}),
                         new KfLinkedFieldAttribute(3, TypeInfoOf<KfOoTaven>(), false, {"GlobalTavenControl"}, 1, 2),
                         new KfCategoryDisplayAttribute(6));
    AddPreviewUpdates(meta, 1, 3, 1, 1);
    meta.Register();
}

void MetaKfOoGameVariableFolder_Register()
{
    KfClassRegistration<KfOoGameVariableFolder> meta(MetaKfOoGameVariableFolder::kTranslationContext);
    meta.Bases<KfOoBaseFolder, KfOoBase>();
    meta.ClassAttributes(
        LocalizeText("GameVariables"),
        ObjectDisplay(82, 100, "GameVariables", ""),
        new KfDragDropAttribute(50),
        new KfListDisplayAttribute({TypeInfoOf<KfOoGameVariable>()}),
        KfCreateAttribute::New(TypeInfoOf<KfOoGameVariable>(), meta.Tr("Create Game Variable"), 1, true, true));
    AddPreviewUpdates(meta, 1, 3, 1, 1);
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
