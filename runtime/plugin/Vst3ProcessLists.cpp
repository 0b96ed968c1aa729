#include "runtime/plugin/Vst3ProcessLists.h"

#include <algorithm>

namespace Qivx::Vst3 {

namespace {

// Answers FUnknown and the object's own interface.
template <class Interface>
tresult QueryOwnInterface(Interface* self, const TUID iid, void** object)
{
    if (IidEquals(iid, Interface::iid) || IidEquals(iid, FUnknown::iid)) {
        *object = self;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

} // namespace

void ParamValueQueue::Reset(ParamID id)
{
    id_ = id;
    points_.clear();
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= getPointCount())
        return kResultFalse;
    sampleOffset = points_[static_cast<std::size_t>(index)].sampleOffset;
    value = points_[static_cast<std::size_t>(index)].value;
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    auto place = std::lower_bound(points_.begin(), points_.end(), sampleOffset,
                                  [](const Point& point, int32 offset) { return point.sampleOffset < offset; });
    if (place != points_.end() && place->sampleOffset == sampleOffset)
        place->value = value;
    else
        place = points_.insert(place, {sampleOffset, value});
    index = static_cast<int32>(place - points_.begin());
    return kResultOk;
}

tresult ParamValueQueue::queryInterface(const TUID iid, void** object)
{
    return QueryOwnInterface<IParamValueQueue>(this, iid, object);
}

ParameterChanges::ParameterChanges(int32 maxParameters) { setMaxParameters(maxParameters); }

void ParameterChanges::setMaxParameters(int32 maxParameters)
{
    while (static_cast<int32>(queues_.size()) < maxParameters)
        queues_.push_back(std::make_unique<ParamValueQueue>());
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= used_)
        return nullptr;
    return queues_[static_cast<std::size_t>(index)].get();
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < used_; ++i) {
        if (queues_[static_cast<std::size_t>(i)]->getParameterId() == id) {
            index = i;
            return queues_[static_cast<std::size_t>(i)].get();
        }
    }
    if (used_ == static_cast<int32>(queues_.size()))
        queues_.push_back(std::make_unique<ParamValueQueue>());
    ParamValueQueue* queue = queues_[static_cast<std::size_t>(used_)].get();
    queue->Reset(id);
    index = used_++;
    return queue;
}

tresult ParameterChanges::queryInterface(const TUID iid, void** object)
{
    return QueryOwnInterface<IParameterChanges>(this, iid, object);
}

EventList::EventList(int32 maxSize) { setMaxSize(maxSize); }

void EventList::setMaxSize(int32 maxSize)
{
    maxSize_ = std::max<int32>(maxSize, 0);
    events_.reserve(static_cast<std::size_t>(maxSize_));
}

tresult EventList::getEvent(int32 index, Event& event)
{
    if (index < 0 || index >= getEventCount())
        return kResultFalse;
    event = events_[static_cast<std::size_t>(index)];
    return kResultOk;
}

tresult EventList::addEvent(Event& event)
{
    if (getEventCount() >= maxSize_)
        return kResultFalse;
    events_.push_back(event);
    return kResultOk;
}

tresult EventList::queryInterface(const TUID iid, void** object)
{
    return QueryOwnInterface<IEventList>(this, iid, object);
}

} // namespace Qivx::Vst3
