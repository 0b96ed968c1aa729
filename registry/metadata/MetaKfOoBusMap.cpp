#include "registry/metadata/MetaKfOoBusMap.h"

#include <string>

#include "model/KfOoAction.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoTaven.h"
#include "model/KfOoUserSettings.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfCreateAttribute.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"
#include "registry/metadata/MetaKfOoInterfaceRows.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

// The bus map's own key of a bus-send index, the one its look-ups by key use.
std::string BusKey(int index)
{
    return KfOoBusMap::GetDspBusNameKey(index);
}

// A class whose fields named `field` refer to a bus map.
template <class Referrer>
KfLinkedFieldAttribute* BusMapReference(int linkKind, const char* field, int linkNumber)
{
    return new KfLinkedFieldAttribute(linkKind, TypeInfoOf<Referrer>(), false, {field}, linkNumber, 0);
}

template <class... Listed>
KfListDisplayAttribute* ListOf()
{
    return new KfListDisplayAttribute({TypeInfoOf<Listed>()...});
}

} // namespace

void MetaKfOoBookMarkFolder_Register()
{
    KfClassRegistration<KfOoBookMarkFolder> meta(MetaKfOoBookMarkFolder::kTranslationContext);
    AddFileInfoFields(meta);
    meta.Bases<KfOoBase, IKfOoFileInfo>();
    meta.ClassAttributes(LocalizeText(KfText::Verbatim("Bookmarks")),
                         ObjectDisplay(199, 100, "Bookmarks", ""),
                         ListOf<KfOoBase>());
    meta.Register();
}

void MetaKfOoBuildCueInfo_Register()
{
    using C = KfOoBuildCueInfo;
    KfClassRegistration<C> meta(MetaKfOoBuildCueInfo::kTranslationContext);
    meta.Enum<C::BuildCueStreamTypes>({{0, "Memory"}, {1, "Stream"}, {2, "Mixed"}, {3, "None"}});
    // Written also while it holds its default.
    meta.Field("BuildCueStreamType", &C::GetBuildCueStreamType, &C::SetBuildCueStreamType, Saved);
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("BuildCueInfo"));
    meta.Register();
}

void MetaKfOoBusMap_Register()
{
    using C = KfOoBusMap;
    constexpr auto kBusName = FieldType::BusNameOfBusMap;
    KfClassRegistration<C> meta(MetaKfOoBusMap::kTranslationContext);
    // Keys count from 0, display names from 1.
    meta.Field(BusKey(0).c_str(), &C::GetDspBusName0, &C::SetDspBusName0, SavedOmitDefault,
               Category(20), Display(100, 100, kBusName, "DspBusName1", "Set 1st DSP Bus name"));
    meta.Field(BusKey(1).c_str(), &C::GetDspBusName1, &C::SetDspBusName1, SavedOmitDefault,
               Category(20), Display(101, 100, kBusName, "DspBusName2", "Set 2nd DSP Bus name"));
    meta.Field(BusKey(2).c_str(), &C::GetDspBusName2, &C::SetDspBusName2, SavedOmitDefault,
               Category(20), Display(102, 100, kBusName, "DspBusName3", "Set 3rd DSP Bus name"));
    meta.Field(BusKey(3).c_str(), &C::GetDspBusName3, &C::SetDspBusName3, SavedOmitDefault,
               Category(20), Display(103, 100, kBusName, "DspBusName4", "Set 4th DSP Bus name"));
    meta.Field(BusKey(4).c_str(), &C::GetDspBusName4, &C::SetDspBusName4, SavedOmitDefault,
               Category(20), Display(104, 100, kBusName, "DspBusName5", "Set 5th DSP Bus name"));
    meta.Field(BusKey(5).c_str(), &C::GetDspBusName5, &C::SetDspBusName5, SavedOmitDefault,
               Category(20), Display(105, 100, kBusName, "DspBusName6", "Set 6th DSP Bus name"));
    meta.Field(BusKey(6).c_str(), &C::GetDspBusName6, &C::SetDspBusName6, SavedOmitDefault,
               Category(20), Display(106, 100, kBusName, "DspBusName7", "Set 7th DSP Bus name"));
    meta.Field(BusKey(7).c_str(), &C::GetDspBusName7, &C::SetDspBusName7, SavedOmitDefault,
               Category(20), Display(107, 100, kBusName, "DspBusName8", "Set 8th DSP Bus name"));
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("BusMap"),
                         ObjectDisplay(88, 100, "BusMap", ""),
                         new KfDragDropAttribute(66),
                         ListOf<KfOoCueSynthCue>(),
                         BusMapReference<KfOoCueSheet>(2, "BusMap", 1),
                         BusMapReference<KfOoCueSheetFolder>(2, "BusMap", 1),
                         BusMapReference<KfOoCueSheetSubFolder>(2, "BusMap", 1),
                         BusMapReference<KfOoCueFolder>(2, "BusMap", 1),
                         BusMapReference<KfOoCueFolderPrivate>(2, "BusMap", 1),
                         BusMapReference<KfOoCueSynthCue>(2, "BusMap", 1),
                         BusMapReference<KfOoUserSettings>(2, "CurrentBusMap", 1),
                         BusMapReference<KfOoTaven>(16, "BusMap", 3),
                         BusMapReference<KfOoActionPlaybackParam>(16, "BusMap", 3),
                         new KfCategoryDisplayAttribute(20),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(0),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(0));
    meta.Register();
}

void MetaKfOoBusMapTavenGraph_Register()
{
    KfClassRegistration<KfOoBusMapTavenGraph> meta(MetaKfOoBusMapTavenGraph::kTranslationContext);
    meta.Bases<KfOoBusMap, KfOoBase>();
    meta.ClassAttributes(LocalizeText("BusMapForTavenAndAutomation"),
                         ObjectDisplay(89, 100, "BusMapForTavenAndAutomation", ""),
                         new KfDragDropAttribute(37));
    meta.Register();
}

void MetaKfOoBusMapCustom_Register()
{
    KfClassRegistration<KfOoBusMapCustom> meta(MetaKfOoBusMapCustom::kTranslationContext);
    meta.Bases<KfOoBusMap, KfOoBase>();
    meta.ClassAttributes(ObjectDisplay(90, 100, "BusMapCustom", ""));
    meta.Register();
}

void MetaKfOoBusMapOld_Register()
{
    using C = KfOoBusMap;
    constexpr auto kShown = FieldType::PopOnly;
    KfClassRegistration<KfOoBusMapOld> meta(MetaKfOoBusMapOld::kTranslationContext);
    // The same keys as the bus map's, hiding them: shown only and never saved.
    meta.Field(BusKey(0).c_str(), &C::GetDspBusName0, &C::SetDspBusName0, OmitDefault,
               Display(100, 200, kShown, "DspBusName1", "DspBusName1"));
    meta.Field(BusKey(1).c_str(), &C::GetDspBusName1, &C::SetDspBusName1, OmitDefault,
               Display(101, 200, kShown, "DspBusName2", "DspBusName2"));
    meta.Field(BusKey(2).c_str(), &C::GetDspBusName2, &C::SetDspBusName2, OmitDefault,
               Display(102, 200, kShown, "DspBusName3", "DspBusName3"));
    meta.Field(BusKey(3).c_str(), &C::GetDspBusName3, &C::SetDspBusName3, OmitDefault,
               Display(103, 200, kShown, "DspBusName4", "DspBusName4"));
    meta.Field(BusKey(4).c_str(), &C::GetDspBusName4, &C::SetDspBusName4, OmitDefault,
               Display(104, 200, kShown, "DspBusName5", "DspBusName5"));
    meta.Field(BusKey(5).c_str(), &C::GetDspBusName5, &C::SetDspBusName5, OmitDefault,
               Display(105, 200, kShown, "DspBusName6", "DspBusName6"));
    meta.Field(BusKey(6).c_str(), &C::GetDspBusName6, &C::SetDspBusName6, OmitDefault,
               Display(106, 200, kShown, "DspBusName7", "DspBusName7"));
    meta.Field(BusKey(7).c_str(), &C::GetDspBusName7, &C::SetDspBusName7, OmitDefault,
               Display(107, 200, kShown, "DspBusName8", "DspBusName8"));
    meta.Bases<KfOoBusMap, KfOoBase>();
    meta.ClassAttributes(LocalizeText("BusMap"),
                         ObjectDisplay(91, 100, "BusMap", ""),
                         new KfDragDropAttribute(37),
                         ListOf<KfOoCueSynthCue>());
    meta.Register();
}

void MetaKfOoBusMapFolder_Register()
{
    KfClassRegistration<KfOoBusMapFolder> meta(MetaKfOoBusMapFolder::kTranslationContext);
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("BusMapforCue"),
                         ObjectDisplay(87, 100, "BusMapforCue", ""),
                         new KfDragDropAttribute(67),
                         ListOf<KfOoBusMap>(),
                         KfCreateAttribute::New(TypeInfoOf<KfOoBusMap>(), meta.Tr("Create BusMap"), 1, true, true),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
    meta.Register();
}

void MetaKfOoBusMapRootFolder_Register()
{
    KfClassRegistration<KfOoBusMapRootFolder> meta(MetaKfOoBusMapRootFolder::kTranslationContext);
    meta.Bases<KfOoBusMapFolder, KfOoBase>();
    meta.ClassAttributes(LocalizeText("BusMap"),
                         ObjectDisplay(92, 100, "BusMap", ""),
                         new KfDragDropAttribute(37),
                         ListOf<KfOoBusMap>());
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
