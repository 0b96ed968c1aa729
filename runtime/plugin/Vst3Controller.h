#pragma once

#include "runtime/plugin/Vst3Processing.h"

// The edit side of a VST 3 plug-in: the controller with its parameters,
// units and programs, the host's handlers it calls back, and the messages
// that component and controller exchange.
namespace Qivx::Vst3 {

using UnitID = int32;
using ProgramListID = int32;

constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

struct ParameterInfo {
    enum ParameterFlags : int32 {
        kCanAutomate = 1 << 0,
        kIsReadOnly = 1 << 1,
        kIsWrapAround = 1 << 2,
        kIsList = 1 << 3,
        kIsProgramChange = 1 << 15,
        kIsBypass = 1 << 16,
    };

    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32 stepCount;
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32 flags;
};

// What the component asks of the host through restartComponent.
enum RestartFlags : int32 {
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
    kMidiCCAssignmentChanged = 1 << 5,
    kNoteExpressionChanged = 1 << 6,
    kIoTitlesChanged = 1 << 7,
    kPrefetchableSupportChanged = 1 << 8,
    kRoutingInfoChanged = 1 << 9,
};

class IComponentHandler : public FUnknown {
public:
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32 flags) = 0;

    static constexpr TUID iid = {0x58, 0x5B, 0x0E, 0x7C, 0xE3, 0x51, 0x5C, 0x88,
                                 0x78, 0x2F, 0x88, 0x1E, 0xA9, 0xCF, 0xCD, 0x98};

protected:
    ~IComponentHandler() = default;
};

class IComponentHandler2 : public FUnknown {
public:
    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(FIDString name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;

    static constexpr TUID iid = {0x77, 0x87, 0x90, 0x5E, 0x8A, 0xCC, 0x81, 0xE9,
                                 0xDE, 0x78, 0x33, 0xBE, 0xBF, 0xEA, 0x36, 0xE7};

protected:
    ~IComponentHandler2() = default;
};

class IUnitHandler : public FUnknown {
public:
    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;

    static constexpr TUID iid = {0xF6, 0x6D, 0x45, 0x5F, 0x06, 0x16, 0x7A, 0x99,
                                 0x2E, 0xD8, 0x3A, 0xA1, 0x49, 0xAB, 0xCD, 0xBD};

protected:
    ~IUnitHandler() = default;
};

class IUnitHandler2 : public FUnknown {
public:
    virtual tresult notifyUnitByBusChange() = 0;

    static constexpr TUID iid = {0x26, 0x27, 0xED, 0x65, 0x59, 0x65, 0xE5, 0x0B,
                                 0x00, 0xAA, 0x05, 0xED, 0x46, 0xF2, 0x9E, 0x31};

protected:
    ~IUnitHandler2() = default;
};

class IPlugView;

class IEditController : public IPluginBase {
public:
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32 getParameterCount() = 0;
    virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // A new view of the given type ("editor"), or null.
    virtual IPlugView* createView(FIDString name) = 0;

    static constexpr TUID iid = {0xE6, 0xA2, 0xA1, 0x1A, 0x1F, 0x2F, 0x5B, 0x61,
                                 0x94, 0x47, 0x4E, 0x24, 0x41, 0x32, 0x66, 0x36};

protected:
    ~IEditController() = default;
};

// Optional controller interfaces that the host only asks for and keeps.
class IEditController2 : public FUnknown {
public:
    static constexpr TUID iid = {0xF0, 0x4F, 0x75, 0x74, 0x94, 0xBE, 0x5C, 0x08,
                                 0xB2, 0x8F, 0x44, 0x09, 0x7B, 0x1E, 0x54, 0xE2};

protected:
    ~IEditController2() = default;
};

class IMidiMapping : public FUnknown {
public:
    static constexpr TUID iid = {0x46, 0x46, 0x4D, 0xDA, 0x18, 0xAE, 0x65, 0x46,
                                 0x25, 0xD2, 0x50, 0x0B, 0x6A, 0x6B, 0xBB, 0x44};

protected:
    ~IMidiMapping() = default;
};

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32 programCount;
};

// Attribute ids of IUnitInfo::getProgramInfo.
namespace PresetAttributes {
constexpr CString kPlugInName = "PlugInName";
constexpr CString kPlugInCategory = "PlugInCategory";
constexpr CString kInstrument = "MusicalInstrument";
constexpr CString kStyle = "MusicalStyle";
constexpr CString kCharacter = "MusicalCharacter";
constexpr CString kStateType = "StateType";
constexpr CString kFilePathStringType = "FilePathString";
constexpr CString kName = "FileName";
} // namespace PresetAttributes

class IUnitInfo : public FUnknown {
public:
    virtual int32 getUnitCount() = 0;
    virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
    virtual int32 getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
    virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                   String128 attributeValue) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection direction, int32 busIndex, int32 channel,
                                 UnitID& unitId) = 0;

    static constexpr TUID iid = {0xFE, 0xAF, 0x21, 0x76, 0x44, 0x75, 0x41, 0x27,
                                 0x1C, 0xC8, 0x35, 0xB8, 0xA2, 0x4F, 0xD2, 0xAB};

protected:
    ~IUnitInfo() = default;
};

using AttrID = const char*;

// Named values that travel in a message.
class IAttributeList : public FUnknown {
public:
    virtual tresult setInt(AttrID id, int64 value) = 0;
    virtual tresult getInt(AttrID id, int64& value) = 0;
    virtual tresult setFloat(AttrID id, double value) = 0;
    virtual tresult getFloat(AttrID id, double& value) = 0;
    // A zero-terminated UTF-16 text.
    virtual tresult setString(AttrID id, const TChar* string) = 0;
    // At most sizeInBytes bytes, always terminated.
    virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
    virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
    // The data stays owned by the list.
    virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;

    static constexpr TUID iid = {0x89, 0xF9, 0x8C, 0x47, 0x46, 0x8A, 0xBE, 0x50,
                                 0x19, 0x13, 0xF0, 0xAE, 0x45, 0x37, 0x8E, 0xF5};

protected:
    ~IAttributeList() = default;
};

class IMessage : public FUnknown {
public:
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    virtual IAttributeList* getAttributes() = 0;

    static constexpr TUID iid = {0xD0, 0xDE, 0x93, 0x26, 0x57, 0x2D, 0x58, 0x0F,
                                 0xB7, 0xF5, 0x4D, 0x79, 0xA8, 0x7A, 0xD7, 0x1B};

protected:
    ~IMessage() = default;
};

// How a component and its separate controller reach each other.
class IConnectionPoint : public FUnknown {
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;

    static constexpr TUID iid = {0x4A, 0x33, 0x49, 0x41, 0xA9, 0xE3, 0x0E, 0x18,
                                 0xC4, 0xA8, 0x8D, 0x0C, 0x3A, 0xA8, 0x7A, 0x8B};

protected:
    ~IConnectionPoint() = default;
};

// The host as the initialize context gives it.
class IHostApplication : public FUnknown {
public:
    virtual tresult getName(String128 name) = 0;
    // A new host object: cid IMessage::iid gives a message, IAttributeList::iid
    // an attribute list.
    virtual tresult createInstance(const TUID cid, const TUID iid, void** object) = 0;

    static constexpr TUID iid = {0xFB, 0x36, 0x1B, 0x71, 0x83, 0x44, 0xED, 0xAB,
                                 0xEB, 0xEE, 0xBD, 0x28, 0x24, 0x2B, 0xDB, 0x2A};

protected:
    ~IHostApplication() = default;
};

} // namespace Qivx::Vst3
