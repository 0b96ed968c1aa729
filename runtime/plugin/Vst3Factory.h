#pragma once

#include "runtime/plugin/Vst3Base.h"

// What a VST 3 module exports: a factory that describes its classes and
// makes their objects.
namespace Qivx::Vst3 {

struct PFactoryInfo {
    char vendor[64];
    char url[256];
    char email[128];
    int32 flags;
};

struct PClassInfo {
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
};

struct PClassInfo2 {
    TUID cid;
    int32 cardinality;
    char category[32];
    char name[64];
    uint32 classFlags;
    // Sub-categories joined by "|".
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// As PClassInfo2, with the name, vendor and versions in UTF-16.
struct PClassInfoW {
    TUID cid;
    int32 cardinality;
    char category[32];
    char16 name[64];
    uint32 classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // A new object of the class, reached through the interface `iid`.
    virtual tresult createInstance(const TUID cid, const TUID iid, void** object) = 0;

    static constexpr TUID iid = {0x02, 0x22, 0x9D, 0xCF, 0x8A, 0x62, 0xF2, 0x9A,
                                 0xB7, 0xEF, 0x66, 0xCC, 0x23, 0x2A, 0x21, 0x61};

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;

    static constexpr TUID iid = {0x3E, 0x1B, 0xCF, 0x29, 0x9D, 0x21, 0xEC, 0xE6,
                                 0x4B, 0x5F, 0x01, 0x45, 0x62, 0x8E, 0xAA, 0xAF};

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;

    static constexpr TUID iid = {0x53, 0xB0, 0x17, 0x1B, 0x0C, 0xD1, 0x74, 0xE2,
                                 0xB3, 0xC8, 0xEF, 0x6B, 0x0F, 0xF3, 0x73, 0xBC};

protected:
    ~IPluginFactory3() = default;
};

// The one function a module exports, under kModuleEntryName: its factory,
// with one reference that the host gives back before it unloads the module.
using ModuleEntryFunction = IPluginFactory* (*)();
constexpr char kModuleEntryName[] = "QivVst3ModuleMain";

} // namespace Qivx::Vst3
