#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

// The VST 3 interface layer that this project builds against: the reference
// counted interfaces, their result codes and identifiers. Plug-ins load only
// when they were built against these declarations; the layout of every
// interface is this project's own, so a module built elsewhere does not fit.
namespace Qivx::Vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
using TBool = uint8;
using TChar = char16_t;
using char16 = char16_t;
// Texts that a plug-in or the host writes for the other: 128 UTF-16 units.
using String128 = TChar[128];
using CString = const char*;
using FIDString = const char*;
// Class and interface ids: 16 bytes.
using TUID = uint8[16];

constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);

inline bool IidEquals(const uint8* a, const uint8* b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

// Every interface: a count of references, and the way to another interface
// of the same object. queryInterface adds a reference to what it stores.
class FUnknown {
public:
    virtual tresult queryInterface(const TUID iid, void** object) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;

    static constexpr TUID iid = {0xA3, 0xE0, 0x8C, 0x40, 0xB0, 0x94, 0xD2, 0x9B,
                                 0xEF, 0xA1, 0x29, 0x3D, 0x30, 0x6E, 0x62, 0x75};

protected:
    // Objects go with their last reference, never through an interface.
    ~FUnknown() = default;
};

// Initialised with the host's context and terminated before release.
class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

    static constexpr TUID iid = {0x80, 0x84, 0xB1, 0x93, 0xFB, 0x5A, 0x37, 0x78,
                                 0x84, 0xAA, 0x26, 0x1E, 0xF8, 0x13, 0x67, 0x92};

protected:
    ~IPluginBase() = default;
};

// Told of changes of an object it watches.
class IDependent : public FUnknown {
public:
    virtual void update(FUnknown* changedUnknown, int32 message) = 0;

    static constexpr TUID iid = {0xE9, 0x25, 0x1F, 0x15, 0xDC, 0x1D, 0x5E, 0x24,
                                 0xF5, 0xF4, 0xE6, 0xE9, 0x6C, 0xF9, 0x0D, 0x80};

protected:
    ~IDependent() = default;
};

// A byte stream that states travel in, written and read from the position.
class IBStream : public FUnknown {
public:
    enum SeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 position, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* position) = 0;

    static constexpr TUID iid = {0x0B, 0xC7, 0x75, 0x92, 0x47, 0x73, 0x3B, 0xC2,
                                 0x70, 0x26, 0x6A, 0xE8, 0x88, 0x4A, 0x67, 0x3E};

protected:
    ~IBStream() = default;
};

// One counted reference to an interface.
template <class T>
class IPtr {
public:
    IPtr() = default;
    // Shares the object: adds a reference.
    explicit IPtr(T* object) : object_(object)
    {
        if (object_)
            object_->addRef();
    }
    // Takes over a reference that the caller already holds.
    static IPtr Adopt(T* object)
    {
        IPtr ptr;
        ptr.object_ = object;
        return ptr;
    }
    IPtr(const IPtr& other) : IPtr(other.object_) {}
    IPtr(IPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    IPtr& operator=(IPtr other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~IPtr() { reset(); }

    void reset()
    {
        if (T* object = std::exchange(object_, nullptr))
            object->release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    friend bool operator==(const IPtr& a, const IPtr& b) { return a.object_ == b.object_; }

private:
    T* object_ = nullptr;
};

// The object's interface T, or null; `result` receives the query's code.
template <class T>
IPtr<T> QueryInterface(FUnknown* object, tresult* result = nullptr)
{
    void* found = nullptr;
    const tresult code = object ? object->queryInterface(T::iid, &found) : kNoInterface;
    if (result)
        *result = code;
    if (code != kResultOk)
        return {};
    return IPtr<T>::Adopt(static_cast<T*>(found));
}

} // namespace Qivx::Vst3
