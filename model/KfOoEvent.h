#pragma once

#include <string>

#include "model/KfOoBase.h"

// Events: the markers of a cue's sequence timeline.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoSelectorLabel;

enum class EventTypes : int {
    Loop = 0,
    EventStart = 1,
    EventEnd = 2,
    Callback = 3,
    SequenceEndForKavun = 4,
};

// Times are milliseconds from the start of the sequence. The colour is fixed
// by the kind of event.
class KfOoEventBase : public KfOoBase, public IKfOoColor, public IKfOoOwnerBlock {
    QIV_SELKA_OBJECT(KfOoEventBase, "Qivx.QivKestoForge.KfCore.KfOoEventBase")
public:
    KfOoEventBase();

    bool CanDelete() const override { return true; }
    bool CanDuplicate() const override { return true; }
    bool CanCopy() const override { return true; }
    bool CanRename() const override { return true; }

    virtual const EventTypes& GetEventType() const { return mEventType; }
    virtual void SetEventType(EventTypes type) { mEventType = type; }
    virtual const double& GetEventStartTime() const { return mEventStartTime; }
    virtual void SetEventStartTime(double milliseconds) { mEventStartTime = milliseconds; }
    // The end of a loop region.
    virtual const double& GetEventEndTime() const { return mEventEndTime; }
    virtual void SetEventEndTime(double milliseconds) { mEventEndTime = milliseconds; }
    virtual const bool& GetEventEnableFlag() const { return mEventEnableFlag; }
    virtual void SetEventEnableFlag(bool enable) { mEventEnableFlag = enable; }
    // End minus start for a loop (negative when the end lies first), 0 for
    // every other event.
    virtual const double& GetEventLength() const;

protected:
    // The concrete classes set their kind, start time and colour through the
    // virtual setters, as they would be set from outside.
    void InitEvent(EventTypes type, const QivColor& color);

private:
    // A bare base made by the factory is a loop.
    EventTypes mEventType = EventTypes::Loop;
    double mEventStartTime = 0.0;
    double mEventEndTime = 0.0;
    bool mEventEnableFlag = true;
    mutable double mEventLength = 0.0;
};

class KfOoEventLoop : public KfOoEventBase {
    QIV_SELKA_OBJECT(KfOoEventLoop, "Qivx.QivKestoForge.KfCore.KfOoEventLoop")
public:
    KfOoEventLoop();

    const unsigned int& GetLoopCount() const { return mLoopCount; }
    void SetLoopCount(unsigned int count) { mLoopCount = count; }
    const bool& GetInfinityLoopFlag() const { return mInfinityLoopFlag; }
    void SetInfinityLoopFlag(bool infinite) { mInfinityLoopFlag = infinite; }

private:
    unsigned int mLoopCount = 3;
    bool mInfinityLoopFlag = false;
};

// Sequence start marker.
class KfOoEventOn : public KfOoEventBase {
    QIV_SELKA_OBJECT(KfOoEventOn, "Qivx.QivKestoForge.KfCore.KfOoEventOn")
public:
    KfOoEventOn();

    KfOoSelectorLabel* const& GetSelectorLabel() const { return mSelectorLabel; }
    void SetSelectorLabel(KfOoSelectorLabel* label) { mSelectorLabel = label; }

private:
    KfOoSelectorLabel* mSelectorLabel = nullptr;
};

// Sequence end marker.
class KfOoEventOff : public KfOoEventBase {
    QIV_SELKA_OBJECT(KfOoEventOff, "Qivx.QivKestoForge.KfCore.KfOoEventOff")
public:
    KfOoEventOff();
};

class KfOoEventCallback : public KfOoEventBase {
    QIV_SELKA_OBJECT(KfOoEventCallback, "Qivx.QivKestoForge.KfCore.KfOoEventCallback")
public:
    KfOoEventCallback();

    const int& GetCallbackId() const { return mCallbackId; }
    void SetCallbackId(int id) { mCallbackId = id; }
    const std::string& GetCallbackTag() const { return mCallbackTag; }
    void SetCallbackTag(std::string tag) { mCallbackTag = std::move(tag); }

private:
    int mCallbackId = 0;
    std::string mCallbackTag;
};

class KfOoEventSequenceEndForKavun : public KfOoEventBase {
    QIV_SELKA_OBJECT(KfOoEventSequenceEndForKavun, "Qivx.QivKestoForge.KfCore.KfOoEventSequenceEndForKavun")
public:
    KfOoEventSequenceEndForKavun();
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
