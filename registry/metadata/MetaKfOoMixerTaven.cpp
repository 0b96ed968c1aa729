#include "registry/metadata/MetaKfOoMixerTaven.h"

#include "framework/reflection/QivColor.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoTaven.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/KfTavenGraphTypeAttribute.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

constexpr int kTavenCategory = 18;

// A mixer graph type with the range, rounding, step and preset of its points.
KfEnumMember GraphType(const KfClassRegistration<KfOoMixerTavenGraph>& meta, int value, const char* name,
                       const char* text, int red, int green, int blue, float maximum, float minimum, int decimals,
                       float step, float initial)
{
    return {value, name, text,
            {new KfTavenGraphTypeAttribute(meta.Tr(text), QString(), Graphics::QivColor(255, red, green, blue),
                                           maximum, minimum, decimals, step, initial)}};
}

} // namespace

void MetaKfOoMixerTaven_Register()
{
    KfClassRegistration<KfOoMixerTaven> meta(MetaKfOoMixerTaven::kTranslationContext);
    meta.Field("TavenControl", &KfOoMixerTaven::GetTavenControl, &KfOoMixerTaven::SetTavenControl, Saved);
    meta.Field("DefaultControlValue", &KfOoMixerTaven::GetDefaultControlValue, &KfOoMixerTaven::SetDefaultControlValue,
               SavedOmitDefault,
               Category(kTavenCategory), Display(80, 120, 27, "Default Control Value",
                                                 "Default TAVEN Control Value (0.00 - 1.00)"),
               NumericEditor("{0:F3}", false, 1.0, 0.0, 0.001f, 3, 1.0, 0.0, 0.0, false));

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(160, 100, "MixerTaven", KfText::Verbatim("")),
                         new KfDragDropAttribute(91),
                         new KfCategoryDisplayAttribute(kTavenCategory),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(128),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(128));
    meta.Register();
}

void MetaKfOoMixerTavenGraph_Register()
{
    KfClassRegistration<KfOoMixerTavenGraph> meta(MetaKfOoMixerTavenGraph::kTranslationContext);
    meta.Enum<MixerTavenGraphType>({
        {0, "None", "None"},
        GraphType(meta, 1, "Volume", "Volume", 255, 255, 0, 2.0f, 0.0f, 4, 0.01f, 1.0f),
        GraphType(meta, 2, "PanAngle", "Pan Angle", 0, 255, 127, 180.0f, -180.0f, 0, 1.0f, 0.0f),
        GraphType(meta, 3, "SendLevel", "Send Level", 255, 105, 180, 1.0f, 0.0f, 4, 0.01f, 1.0f),
        GraphType(meta, 4, "PanWideness", "Pan Wideness", 205, 92, 92, 1.0f, 0.0f, 4, 0.01f, 1.0f),
        GraphType(meta, 5, "PanSpread", "Pan Spread", 205, 119, 20, 1.0f, 0.0f, 4, 0.01f, 0.0f),
        {6, "EffectParameter", "Effect Parameter"},
    });

    meta.Field("Bus", &KfOoMixerTavenGraph::GetBus, &KfOoMixerTavenGraph::SetBus, SavedOmitDefault);
    // Chosen when the graph is made; edits are refused.
    meta.Field("MixerTavenGraphType", &KfOoMixerTavenGraph::GetMixerTavenGraphType,
               &KfOoMixerTavenGraph::SetMixerTavenGraphType, Saved,
               Category(kTavenCategory), Display(100, 200, 7, "Graph Type", "Control Destination Graph Type"),
               Editor(7, "", true));
    meta.Field("BusLink", &KfOoMixerTavenGraph::GetBusLink, &KfOoMixerTavenGraph::SetBusLink, SavedOmitDefault);
    // Follows the bus link.
    meta.Getter("DstBus", &KfOoMixerTavenGraph::GetDstBus);
    meta.Field("Effect", &KfOoMixerTavenGraph::GetEffect, &KfOoMixerTavenGraph::SetEffect, SavedOmitDefault);

    meta.Bases<KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(161, 100, "MixerTavenGraph", KfText::Verbatim("")),
                         new KfDragDropAttribute(42),
                         new KfCategoryDisplayAttribute(kTavenCategory),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(128),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(128));
    meta.Register();
}

void MetaKfOoPluginAutomationGraph_Register()
{
    KfClassRegistration<KfOoPluginAutomationGraph> meta(MetaKfOoPluginAutomationGraph::kTranslationContext);
    meta.Enum<PluginGraphType>({{0, "MIDICC", "MIDI CC"}, {1, "PluginParameter", "Plugin Parameter"}});
    // Written at any value, shown nowhere.
    meta.Field("PluginGraphType", &KfOoPluginAutomationGraph::GetPluginGraphType,
               &KfOoPluginAutomationGraph::SetPluginGraphType, Saved);
    meta.Field("ParameterIndex", &KfOoPluginAutomationGraph::GetParameterIndex,
               &KfOoPluginAutomationGraph::SetParameterIndex, Saved);

    meta.Bases<KfOoTavenGraph, KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(144, 100, "TavenGraph", ""),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(128),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(128));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
