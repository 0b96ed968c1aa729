#include "plugins/vst3/Vst3HostObjects.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Qivx::SprockQt {

using namespace Vst3;

bool FObject::isTypeOf(FClassID name, bool askBaseClass) const
{
    if (!name)
        return false;
    if (std::strcmp(name, isA()) == 0)
        return true;
    if (!askBaseClass)
        return false;
    const FClassID base = baseClass();
    return (base && std::strcmp(name, base) == 0) || std::strcmp(name, "FObject") == 0;
}

tresult FObject::queryInterface(const TUID iid, void** object)
{
    if (IidEquals(iid, FObject::iid) || IidEquals(iid, FUnknown::iid) || IidEquals(iid, IDependent::iid))
        return AnswerInterface(static_cast<IDependent*>(this), object);
    *object = nullptr;
    return kNoInterface;
}

uint32 FObject::addRef() { return ++refCount_; }

uint32 FObject::release()
{
    const uint32 left = --refCount_;
    if (left == 0)
        delete this;
    return left;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0 || (!buffer && numBytes > 0))
        return kInvalidArgument;
    const std::int64_t available = std::max<std::int64_t>(static_cast<std::int64_t>(data_.size()) - cursor_, 0);
    const int32 count = static_cast<int32>(std::min<std::int64_t>(numBytes, available));
    if (count > 0)
        std::memcpy(buffer, data_.data() + cursor_, static_cast<std::size_t>(count));
    cursor_ += count;
    if (numBytesRead)
        *numBytesRead = count;
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0 || (!buffer && numBytes > 0))
        return kInvalidArgument;
    const std::size_t end = static_cast<std::size_t>(cursor_) + static_cast<std::size_t>(numBytes);
    if (end > data_.size())
        data_.resize(end);
    if (numBytes > 0)
        std::memcpy(data_.data() + cursor_, buffer, static_cast<std::size_t>(numBytes));
    cursor_ = static_cast<std::int64_t>(end);
    if (numBytesWritten)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 position, int32 mode, int64* result)
{
    std::int64_t base = 0;
    switch (mode) {
    case kIBSeekSet:
        break;
    case kIBSeekCur:
        base = cursor_;
        break;
    case kIBSeekEnd:
        base = static_cast<std::int64_t>(data_.size());
        break;
    default:
        return kInvalidArgument;
    }
    // Beyond the end is allowed (a write there fills the gap with zeros);
    // before the start, or out of the size a block can have, is not.
    if (position < -base || position > std::numeric_limits<int32>::max() - base)
        return kInvalidArgument;
    cursor_ = base + position;
    if (result)
        *result = cursor_;
    return kResultOk;
}

tresult MemoryStream::tell(int64* position)
{
    if (!position)
        return kInvalidArgument;
    *position = cursor_;
    return kResultOk;
}

tresult MemoryStream::queryInterface(const TUID iid, void** object)
{
    if (IidEquals(iid, IBStream::iid))
        return AnswerInterface(static_cast<IBStream*>(this), object);
    return FObject::queryInterface(iid, object);
}

template <class T>
const T* HostAttributeList::Find(AttrID id) const
{
    if (!id)
        return nullptr;
    auto found = values_.find(id);
    return found == values_.end() ? nullptr : std::get_if<T>(&found->second);
}

tresult HostAttributeList::Store(AttrID id, Value value)
{
    if (!id)
        return kInvalidArgument;
    values_[id] = std::move(value);
    return kResultOk;
}

template <class T>
tresult HostAttributeList::Load(AttrID id, T& value) const
{
    const T* found = Find<T>(id);
    if (!found)
        return kResultFalse;
    value = *found;
    return kResultOk;
}

tresult HostAttributeList::setInt(AttrID id, int64 value) { return Store(id, value); }

tresult HostAttributeList::getInt(AttrID id, int64& value) { return Load(id, value); }

tresult HostAttributeList::setFloat(AttrID id, double value) { return Store(id, value); }

tresult HostAttributeList::getFloat(AttrID id, double& value) { return Load(id, value); }

tresult HostAttributeList::setString(AttrID id, const TChar* string)
{
    if (!string)
        return kInvalidArgument;
    return Store(id, std::u16string(string));
}

tresult HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const std::u16string* found = Find<std::u16string>(id);
    if (!found)
        return kResultFalse;
    const std::size_t room = sizeInBytes / sizeof(TChar);
    if (!string || room == 0)
        return kInvalidArgument;
    const std::size_t units = std::min(found->size(), room - 1);
    std::copy_n(found->data(), units, string);
    string[units] = 0;
    return kResultOk;
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (!data && sizeInBytes > 0)
        return kInvalidArgument;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return Store(id, std::vector<std::uint8_t>(bytes, bytes + sizeInBytes));
}

tresult HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const std::vector<std::uint8_t>* found = Find<std::vector<std::uint8_t>>(id);
    if (!found)
        return kResultFalse;
    data = found->data();
    sizeInBytes = static_cast<uint32>(found->size());
    return kResultOk;
}

tresult HostAttributeList::queryInterface(const TUID iid, void** object)
{
    if (IidEquals(iid, IAttributeList::iid))
        return AnswerInterface(static_cast<IAttributeList*>(this), object);
    return FObject::queryInterface(iid, object);
}

HostMessage::HostMessage() : attributes_(new HostAttributeList) {}

HostMessage::~HostMessage() { attributes_->release(); }

tresult HostMessage::queryInterface(const TUID iid, void** object)
{
    if (IidEquals(iid, IMessage::iid))
        return AnswerInterface(static_cast<IMessage*>(this), object);
    return FObject::queryInterface(iid, object);
}

} // namespace Qivx::SprockQt
