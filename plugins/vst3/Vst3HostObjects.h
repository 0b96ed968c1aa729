#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "runtime/plugin/Vst3Controller.h"

// The host's own reference-counted objects that plug-ins are given.
namespace Qivx::SprockQt {

using FClassID = const char*;

// The base of the host's objects: a count of references from 1, destroyed
// when the last one is given back. Asked for FUnknown, IDependent or its
// own identity it answers itself.
class FObject : public Vst3::IDependent {
public:
    FObject() = default;
    FObject(const FObject&) = delete;
    FObject& operator=(const FObject&) = delete;
    virtual ~FObject() = default;

    // The identity asked for by queryInterface.
    static constexpr Vst3::TUID iid = {0x28, 0x0F, 0xC8, 0x55, 0x7E, 0x61, 0xC3, 0xB0,
                                       0x86, 0xE1, 0xDD, 0x24, 0xB1, 0xF0, 0x26, 0x8E};

    // The class name and the name of its base, for class identification.
    virtual FClassID isA() const { return "FObject"; }
    virtual FClassID baseClass() const { return nullptr; }
    // The object is of that class, or (when asked) derives from it.
    bool isTypeOf(FClassID name, bool askBaseClass = true) const;

    Vst3::uint32 getRefCount() const { return refCount_.load(); }

    Vst3::tresult queryInterface(const Vst3::TUID iid, void** object) override;
    Vst3::uint32 addRef() override;
    Vst3::uint32 release() override;
    void update(Vst3::FUnknown*, Vst3::int32) override {}

    // The object as its one FUnknown.
    Vst3::FUnknown* unknownCast() { return static_cast<Vst3::IDependent*>(this); }

private:
    std::atomic<Vst3::uint32> refCount_{1};
};

// What queryInterface does for an interface the object has: one more
// reference, and the interface stored.
template <class Interface>
Vst3::tresult AnswerInterface(Interface* interface, void** object)
{
    interface->addRef();
    *object = interface;
    return Vst3::kResultOk;
}

// An FObject with further interfaces, all counted by the FObject.
template <class... Interfaces>
class FObjectWith : public FObject, public Interfaces... {
public:
    Vst3::uint32 addRef() override { return FObject::addRef(); }
    Vst3::uint32 release() override { return FObject::release(); }
};

// A growing block of bytes that states are written into and read from.
class MemoryStream : public FObjectWith<Vst3::IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}

    const std::vector<std::uint8_t>& GetData() const { return data_; }
    void Rewind() { cursor_ = 0; }

    Vst3::tresult read(void* buffer, Vst3::int32 numBytes, Vst3::int32* numBytesRead) override;
    Vst3::tresult write(void* buffer, Vst3::int32 numBytes, Vst3::int32* numBytesWritten) override;
    Vst3::tresult seek(Vst3::int64 position, Vst3::int32 mode, Vst3::int64* result) override;
    Vst3::tresult tell(Vst3::int64* position) override;

    Vst3::tresult queryInterface(const Vst3::TUID iid, void** object) override;
    FClassID isA() const override { return "MemoryStream"; }
    FClassID baseClass() const override { return "FObject"; }

private:
    std::vector<std::uint8_t> data_;
    std::int64_t cursor_ = 0;
};

class HostAttributeList : public FObjectWith<Vst3::IAttributeList> {
public:
    Vst3::tresult setInt(Vst3::AttrID id, Vst3::int64 value) override;
    Vst3::tresult getInt(Vst3::AttrID id, Vst3::int64& value) override;
    Vst3::tresult setFloat(Vst3::AttrID id, double value) override;
    Vst3::tresult getFloat(Vst3::AttrID id, double& value) override;
    Vst3::tresult setString(Vst3::AttrID id, const Vst3::TChar* string) override;
    Vst3::tresult getString(Vst3::AttrID id, Vst3::TChar* string, Vst3::uint32 sizeInBytes) override;
    Vst3::tresult setBinary(Vst3::AttrID id, const void* data, Vst3::uint32 sizeInBytes) override;
    Vst3::tresult getBinary(Vst3::AttrID id, const void*& data, Vst3::uint32& sizeInBytes) override;

    Vst3::tresult queryInterface(const Vst3::TUID iid, void** object) override;
    FClassID isA() const override { return "HostAttributeList"; }
    FClassID baseClass() const override { return "FObject"; }

private:
    using Value = std::variant<Vst3::int64, double, std::u16string, std::vector<std::uint8_t>>;
    template <class T>
    const T* Find(Vst3::AttrID id) const;
    Vst3::tresult Store(Vst3::AttrID id, Value value);
    template <class T>
    Vst3::tresult Load(Vst3::AttrID id, T& value) const;

    std::map<std::string, Value> values_;
};

class HostMessage : public FObjectWith<Vst3::IMessage> {
public:
    HostMessage();
    ~HostMessage() override;

    Vst3::FIDString getMessageID() override { return messageId_.empty() ? nullptr : messageId_.c_str(); }
    void setMessageID(Vst3::FIDString id) override { messageId_ = id ? id : ""; }
    Vst3::IAttributeList* getAttributes() override { return attributes_; }

    Vst3::tresult queryInterface(const Vst3::TUID iid, void** object) override;
    FClassID isA() const override { return "HostMessage"; }
    FClassID baseClass() const override { return "FObject"; }

private:
    std::string messageId_;
    HostAttributeList* attributes_;
};

} // namespace Qivx::SprockQt
