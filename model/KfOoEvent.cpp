#include "model/KfOoEvent.h"

#include "model/KfCachedValue.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

// Every event colour is drawn with the same translucency.
QivColor EventColor(int red, int green, int blue)
{
    return QivColor(192, red, green, blue);
}

} // namespace

KfOoEventBase::KfOoEventBase()
{
    mCanEditColor = false;
}

const double& KfOoEventBase::GetEventLength() const
{
    return StoreCachedValue(mEventLength,
                            GetEventType() == EventTypes::Loop ? GetEventEndTime() - GetEventStartTime() : 0.0);
}

void KfOoEventBase::InitEvent(EventTypes type, const QivColor& color)
{
    SetEventType(type);
    SetEventStartTime(0.0);
    SetObjectColor(color);
}

KfOoEventLoop::KfOoEventLoop()
{
    InitEvent(EventTypes::Loop, EventColor(108, 200, 72));
    SetEventEndTime(0.0);
}

KfOoEventOn::KfOoEventOn()
{
    InitEvent(EventTypes::EventStart, EventColor(201, 62, 62));
}

KfOoEventOff::KfOoEventOff()
{
    InitEvent(EventTypes::EventEnd, EventColor(201, 62, 62));
}

KfOoEventCallback::KfOoEventCallback()
{
    InitEvent(EventTypes::Callback, EventColor(201, 62, 62));
}

KfOoEventSequenceEndForKavun::KfOoEventSequenceEndForKavun()
{
    InitEvent(EventTypes::SequenceEndForKavun, EventColor(225, 212, 64));
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
