#pragma once

#include <memory>
#include <vector>

#include "runtime/plugin/Vst3Processing.h"

// The parameter-change and event lists that a host hands to a process call.
// Each is owned by whoever made it: the references that a plug-in takes and
// gives back are counted but never end the object.
namespace Qivx::Vst3 {

class ParamValueQueue final : public IParamValueQueue {
public:
    ParamValueQueue() = default;

    // Empties the queue and gives it to another parameter.
    void Reset(ParamID id);

    ParamID getParameterId() override { return id_; }
    int32 getPointCount() override { return static_cast<int32>(points_.size()); }
    tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    // Points stay ordered by offset; a second point at an offset replaces
    // the first one's value.
    tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) override;

    tresult queryInterface(const TUID iid, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

private:
    struct Point {
        int32 sampleOffset;
        ParamValue value;
    };
    ParamID id_ = 0;
    std::vector<Point> points_;
};

class ParameterChanges final : public IParameterChanges {
public:
    explicit ParameterChanges(int32 maxParameters = 0);

    // Queues made ahead, so that adding as many parameters needs no memory.
    void setMaxParameters(int32 maxParameters);
    // No parameter changed; the queues stay for reuse.
    void clearQueue() { used_ = 0; }

    int32 getParameterCount() override { return used_; }
    IParamValueQueue* getParameterData(int32 index) override;
    IParamValueQueue* addParameterData(const ParamID& id, int32& index) override;

    tresult queryInterface(const TUID iid, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues_;
    int32 used_ = 0;
};

class EventList final : public IEventList {
public:
    explicit EventList(int32 maxSize = 50);

    // At most this many events; more are refused.
    void setMaxSize(int32 maxSize);
    void clear() { events_.clear(); }

    int32 getEventCount() override { return static_cast<int32>(events_.size()); }
    tresult getEvent(int32 index, Event& event) override;
    tresult addEvent(Event& event) override;

    tresult queryInterface(const TUID iid, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

private:
    std::vector<Event> events_;
    int32 maxSize_ = 0;
};

} // namespace Qivx::Vst3
