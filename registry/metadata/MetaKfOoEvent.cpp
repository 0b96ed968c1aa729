#include "registry/metadata/MetaKfOoEvent.h"

#include "model/KfOoCueSynth.h"
#include "model/KfOoEvent.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "registry/KfClassAttributes.h"
#include "registry/KfClassRegistration.h"
#include "registry/KfDisplayAttributes.h"
#include "registry/KfPreviewUpdateAttributes.h"

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

using namespace KfCore;
using namespace KfAttributes;

namespace {

constexpr int kMarkerCategory = 23;
constexpr int kMarkerTime = 79;

// What every marker shares: its start time shown its own way, a colour that
// can be read but is fixed by the marker's kind, its bases and its class
// attributes. The marker's own fields come between the two rows.
template <class C>
void AddMarkerStartTime(KfClassRegistration<C>& meta, KfText name, KfText description)
{
    meta.Field("EventStartTime", &KfOoEventBase::GetEventStartTime, &KfOoEventBase::SetEventStartTime, Saved,
               Category(kMarkerCategory), Display(10, 120, kMarkerTime, name, description));
}

template <class C>
void RegisterMarker(KfClassRegistration<C>& meta, KfText className, int displayNumber)
{
    meta.Getter("ObjectColor", &IKfOoColor::GetObjectColor);
    meta.template Bases<KfOoEventBase, KfOoBase, IKfOoColor, IKfOoOwnerBlock>();
    meta.ClassAttributes(LocalizeText(className),
                         ObjectDisplay(displayNumber, 100, className, ""),
                         new KfCategoryDisplayAttribute(kMarkerCategory),
                         new KfDragDropAttribute(90));
    meta.Register();
}

} // namespace

void MetaKfOoEventBase_Register()
{
    KfClassRegistration<KfOoEventBase> meta(MetaKfOoEventBase::kTranslationContext);
    meta.Enum<EventTypes>({{0, "Loop"}, {1, "EventStart"}, {2, "EventEnd"}, {3, "Callback"}, {4, "SequenceEndForKavun"}});

    meta.Getter("EventType", &KfOoEventBase::GetEventType);
    meta.Field("EventStartTime", &KfOoEventBase::GetEventStartTime, &KfOoEventBase::SetEventStartTime, Saved);
    meta.Field("EventEndTime", &KfOoEventBase::GetEventEndTime, &KfOoEventBase::SetEventEndTime, Saved);
    meta.Field("OwnerBlock", &IKfOoOwnerBlock::GetOwnerBlock, &IKfOoOwnerBlock::SetOwnerBlock, NotSaved);
    meta.Field("EventEnableFlag", &KfOoEventBase::GetEventEnableFlag, &KfOoEventBase::SetEventEnableFlag, Saved);
    meta.Field("ObjectColor", &IKfOoColor::GetObjectColor, &IKfOoColor::SetObjectColor, NotSaved);
    meta.Getter("CanEditColor", &IKfOoColor::GetCanEditColor);

    meta.Bases<KfOoBase, IKfOoColor, IKfOoOwnerBlock>();
    meta.ClassAttributes(new KfDragDropAttribute(0),
                         new KfPreviewUpdateObjectCreateProcessingAttribute(6),
                         new KfPreviewUpdateObjectDeleteProcessingAttribute(6),
                         new KfPreviewUpdateObjectMoveProcessingAttribute(6),
                         new KfPreviewUpdateObjectParameChangeProcessingAttribute(6));
    meta.Register();
}

void MetaKfOoEventCallback_Register()
{
    KfClassRegistration<KfOoEventCallback> meta(MetaKfOoEventCallback::kTranslationContext);
    AddMarkerStartTime(meta, "Marker Time", "Sequence Callback Time (0 - 3600000 [msec])");
    meta.Field("CallbackId", &KfOoEventCallback::GetCallbackId, &KfOoEventCallback::SetCallbackId, SavedOmitDefault,
               Category(kMarkerCategory), Display(100, 120, 53, "Callback ID", "Callback ID"));
    meta.Field("CallbackTag", &KfOoEventCallback::GetCallbackTag, &KfOoEventCallback::SetCallbackTag,
               SavedOmitDefault, Category(kMarkerCategory), Display(101, 120, 1, "Callback Tag", "Callback Tag"));
    RegisterMarker(meta, "SequenceCallbackMarker", 153);
}

void MetaKfOoEventLoop_Register()
{
    KfClassRegistration<KfOoEventLoop> meta(MetaKfOoEventLoop::kTranslationContext);
    AddMarkerStartTime(meta, "Marker Start Time", "Loop Start Time (0 - 3600000 [msec])");
    meta.Field("EventEndTime", &KfOoEventBase::GetEventEndTime, &KfOoEventBase::SetEventEndTime, Saved,
               Category(kMarkerCategory),
               Display(20, 120, kMarkerTime, "Marker End Time", "Loop End Time (0 - 3600000 [msec])"));
    meta.Field("LoopCount", &KfOoEventLoop::GetLoopCount, &KfOoEventLoop::SetLoopCount, SavedOmitDefault,
               Category(kMarkerCategory), Display(100, 120, 41, "Loop Count", "Loop Count (1 - 32767)"),
               NumericEditor("{0}", true, 32767, 1, 1, 0, 32767, 1, 1, false));
    meta.Field("InfinityLoopFlag", &KfOoEventLoop::GetInfinityLoopFlag, &KfOoEventLoop::SetInfinityLoopFlag,
               SavedOmitDefault,
               Category(kMarkerCategory), Display(101, 120, 6, "Infinity Loop Flag",
                                                  "This flag indicates if the loop should be infinite."));
    RegisterMarker(meta, "SequenceLoopMarker", 154);
}

void MetaKfOoEventOff_Register()
{
    KfClassRegistration<KfOoEventOff> meta(MetaKfOoEventOff::kTranslationContext);
    AddMarkerStartTime(meta, "Marker Time", "Sequence Stop Time (0 - 3600000 [msec])");
    RegisterMarker(meta, "Sequence End Marker", 155);
}

void MetaKfOoEventOn_Register()
{
    KfClassRegistration<KfOoEventOn> meta(MetaKfOoEventOn::kTranslationContext);
    AddMarkerStartTime(meta, "Marker Time", "Sequence Start Time (0 - 3600000 [msec])");
    meta.Field("SelectorLabel", &KfOoEventOn::GetSelectorLabel, &KfOoEventOn::SetSelectorLabel, SavedOmitDefault,
               Category(kMarkerCategory), Display(11, 120, 117, "SelectorLabel", ""), Editor(8, "", false));
    RegisterMarker(meta, "Sequence Start Marker", 156);
}

void MetaKfOoEventSequenceEndForKavun_Register()
{
    KfClassRegistration<KfOoEventSequenceEndForKavun> meta(MetaKfOoEventSequenceEndForKavun::kTranslationContext);
    AddMarkerStartTime(meta, "Marker Time", "KAVUN Stop Time (0 - 3600000 [msec])");
    RegisterMarker(meta, "Sequence End Marker for KAVUN", 157);
}

void MetaKfOoInstrumentNoteEvent_Register()
{
    constexpr int kInstrument = 42;
    KfClassRegistration<KfOoInstrumentNoteEvent> meta(MetaKfOoInstrumentNoteEvent::kTranslationContext);
    meta.Field("DelayTimeMS", &KfOoInstrumentNoteEvent::GetDelayTimeMS, &KfOoInstrumentNoteEvent::SetDelayTimeMS,
               SavedOmitDefault,
               Category(kInstrument), Display(10, 100, 79, "Start Time", "Start Time of Action (0 - 3600000 [msec])"));
    meta.Field("NoteOffTimeMs", &KfOoInstrumentNoteEvent::GetNoteOffTimeMs, &KfOoInstrumentNoteEvent::SetNoteOffTimeMs,
               SavedOmitDefault,
               Category(kInstrument), Display(20, 100, 79, "End Time", "End Time of Action (0 - 3600000 [msec])"));
    meta.Field("NoteNo", &KfOoInstrumentNoteEvent::GetNoteNo, &KfOoInstrumentNoteEvent::SetNoteNo, SavedOmitDefault,
               Category(kInstrument), Display(30, 100, 19, "Note No.", "Note Number"));
    meta.Field("NoteChannel", &KfOoInstrumentNoteEvent::GetNoteChannel, &KfOoInstrumentNoteEvent::SetNoteChannel,
               SavedOmitDefault, Category(kInstrument), Display(40, 100, 19, "Note Ch.", "Note Channel"));
    meta.Field("NoteVelocity", &KfOoInstrumentNoteEvent::GetNoteVelocity, &KfOoInstrumentNoteEvent::SetNoteVelocity,
               SavedOmitDefault, Category(kInstrument), Display(50, 100, 19, "Note Vel.", "Note Velocity"));
    meta.Field("WithoutNoteOff", &KfOoInstrumentNoteEvent::GetWithoutNoteOff,
               &KfOoInstrumentNoteEvent::SetWithoutNoteOff, SavedOmitDefault,
               Category(kInstrument), Display(60, 100, 6, "Without Note Off",
                                             "Does not output note-off events. It will continue to sounds until the "
                                             "cue stops."));

    // Its omitable part is not a registered base: "Omit" is not one of its keys.
    meta.Bases<KfOoBase>();
    meta.ClassAttributes(LocalizeText("Note Event"),
                         ObjectDisplay(145, 100, "Note Event", ""),
                         new KfCategoryDisplayAttribute(kInstrument));
    meta.Register();
}

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
