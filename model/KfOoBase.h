#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/objects/Selka2FieldValue.h"
#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Variant.h"
#include "framework/reflection/QivColor.h"
#include "framework/reflection/QivUuid.h"

// The base of every project object, the folder base and the mix-in
// interfaces that project classes combine with it.
namespace Qivx::Zel2::QivKestoForge::KfCore {

class KfOoBlock;
class KfOoBusMap;
class KfOoDspSetting;

using Graphics::QivColor;
using BoolFieldValues = std::vector<Selka::Selka2FieldValue<bool>>;
using UShortFieldValues = std::vector<Selka::Selka2FieldValue<unsigned short>>;
using DoubleFieldValues = std::vector<Selka::Selka2FieldValue<double>>;

// Time base of sequences and tempo-driven objects.
enum class TimeBaseType : int {
    Frame30 = 0,
    Frame2997 = 1,
    Frame5994 = 2,
    Frame6000 = 3,
    Bars = 4,
    TimeMS = 5,
};

// Sort key of object lists and of the material tree.
enum class SortType : int {
    SelkaIndex = 0,
    Name = 1,
    Create = 2,
    Edit = 3,
    CueId = 4,
};

// Curve shapes shared by envelopes, fades, transitions, TAVEN points, KAVUN
// curves and actions.
enum class CurveType : int {
    Linear = 0,
    SlowStartRapidEnd = 1,
    RapidStartSlowEnd = 2,
    SCurve = 3,
    InverseSCurve = 4,
    Square = 5,
    SquareReverse = 6,
    FlatAtHalf = 7,
};

// Kinds of global objects that other objects link to, one bit each.
enum class LinkObjectTypes : int {
    None = 0,
    Category = 1,
    VoiceLimitGroup = 2,
    Taven = 4,
    GlobalTaven = 8,
    Block = 16,
    ParameterPallet = 32,
};

// Answers of CheckFieldValue; the editing operations word each refusal.
enum FieldCheck : int {
    FieldCheckAccepted = 0,
    FieldCheckInvalidValue = 1,
    FieldCheckNotSettable = 2,
    FieldCheckConflict = 3,
};

// The proposed value of a CheckFieldValue call read as the field's type; null
// when the variant holds another kind of value. Enumerations travel as int.
template <class T>
const T* ReadProposedValue(const Selka::Selka2Variant& value)
{
    using Variant = Selka::Selka2Variant;
    int kind = Variant::KindEmpty;
    if constexpr (std::is_same_v<T, bool>)
        kind = Variant::KindBool;
    else if constexpr (std::is_same_v<T, unsigned char>)
        kind = Variant::KindUChar;
    else if constexpr (std::is_same_v<T, short>)
        kind = Variant::KindShort;
    else if constexpr (std::is_same_v<T, unsigned short>)
        kind = Variant::KindUShort;
    else if constexpr (std::is_same_v<T, int>)
        kind = Variant::KindInt;
    else if constexpr (std::is_same_v<T, unsigned int>)
        kind = Variant::KindUInt;
    else if constexpr (std::is_same_v<T, long>)
        kind = Variant::KindLong;
    else if constexpr (std::is_same_v<T, unsigned long>)
        kind = Variant::KindULong;
    else if constexpr (std::is_same_v<T, long long>)
        kind = Variant::KindInt64;
    else if constexpr (std::is_same_v<T, unsigned long long>)
        kind = Variant::KindUInt64;
    else if constexpr (std::is_same_v<T, float>)
        kind = Variant::KindFloat;
    else if constexpr (std::is_same_v<T, double>)
        kind = Variant::KindDouble;
    else if constexpr (std::is_same_v<T, std::string>)
        kind = Variant::KindString;
    else if constexpr (std::is_same_v<T, Selka::Selka2Object*>)
        kind = Variant::KindObject;
    else
        static_assert(sizeof(T) == 0, "no variant kind holds this type");
    if (value.GetKind() != kind)
        return nullptr;
    return static_cast<const T*>(value.ValuePtr());
}

// The proposed value of an integer, boolean or enumeration field, whatever
// integer kind carries it; false for a variant of any other kind.
bool ReadProposedInteger(const Selka::Selka2Variant& value, long long& out);

// The top of the object's tree (the object itself when it has no parent).
const Selka::Selka2Object* TopOfTree(const Selka::Selka2Object* object);

class KfOoBase : public Selka::Selka2Object {
    QIV_SELKA_OBJECT(KfOoBase, "Qivx.QivKestoForge.KfCore.KfOoBase")
public:
    // Every new object gets a new identity; copies keep their source's.
    KfOoBase();

    // Permission checks asked by the editing operations before they act.
    virtual bool CanDelete() const { return false; }
    virtual bool CanDuplicate() const { return false; }
    virtual bool CanCopy() const { return false; }
    virtual bool CanRename() const { return false; }

    virtual const qiv_uuid& GetOoUniqId() const { return mOoUniqId; }
    virtual void SetOoUniqId(qiv_uuid id) { mOoUniqId = id; }
    virtual const std::string& GetComment() const { return mComment; }
    virtual void SetComment(std::string comment) { mComment = std::move(comment); }
    virtual const std::string& GetDisplayName() const { return GetName(); }
    virtual void SetDisplayName(std::string name) { SetName(std::move(name)); }
    virtual const bool& GetExpand() const { return mExpand; }
    virtual void SetExpand(bool expand) { mExpand = expand; }
    virtual const BoolFieldValues& GetExpandMulti() const { return mExpandMulti; }
    virtual void SetExpandMulti(BoolFieldValues values) { mExpandMulti = std::move(values); }
    // The tool-path walk stops at the first object that answers true.
    virtual bool IsToolPathRoot() const { return mToolPathRoot; }
    // As GetToolObjectPath, from display names.
    virtual const std::string& GetDisplayToolObjectPath() const;
    // A FieldCheck value for setting `fieldName` to `value`.
    virtual int CheckFieldValue(const std::string& fieldName, const Selka::Selka2Variant& value) const;
    virtual bool IsEditable(const std::string& fieldName) const;
    virtual bool IsFieldVisible(const std::string& fieldName) const;

    // "/" and the names from the nearest path root (or the tree's top) down to
    // this object; a name that begins with "/" is itself the path.
    const std::string& GetToolObjectPath() const;

private:
    qiv_uuid mOoUniqId;
    std::string mComment;
    bool mExpand = false;
    BoolFieldValues mExpandMulti;
    bool mToolPathRoot = false;
    mutable std::string mToolObjectPathCache;
    mutable std::string mDisplayToolObjectPathCache;
};

// The common base of the project's folder classes.
class KfOoBaseFolder : public KfOoBase {
    QIV_SELKA_OBJECT(KfOoBaseFolder, "Qivx.QivKestoForge.KfCore.KfOoBaseFolder")
};

// A folder whose display name is a member of its own instead of the object's
// name. The access after it is private.
#define QIV_KF_OWN_DISPLAY_NAME()                                                         \
public:                                                                                   \
    const std::string& GetDisplayName() const override { return mDisplayName; }           \
    void SetDisplayName(std::string name) override { mDisplayName = std::move(name); }    \
                                                                                          \
private:                                                                                  \
    std::string mDisplayName;

// The identity of a mix-in interface. A class that implements it answers its
// own type description and name through the interface as well.
#define QIV_KF_INTERFACE(Interface, TypeNameText)                                          \
public:                                                                                    \
    static constexpr const char* kTypeName = TypeNameText;                                 \
    virtual ~Interface() = default;                                                        \
    virtual const ::Qivx::TypeInfo& GetTypeInfo() const = 0;                               \
    virtual const char* GetTypeName() const = 0;                                           \
    static ::Qivx::TypeInfo GetStaticTypeInfo() { return ::Qivx::TypeInfoOf<Interface>(); }

class IKfOoColor {
    QIV_KF_INTERFACE(IKfOoColor, "Qivx.QivKestoForge.KfCore.IKfOoColor")
public:
    virtual const QivColor& GetObjectColor() const { return mObjectColor; }
    virtual void SetObjectColor(QivColor color) { mObjectColor = color; }
    virtual const bool& GetCanEditColor() const { return mCanEditColor; }

protected:
    // Opaque black.
    QivColor mObjectColor;
    // Cleared by classes whose colour is fixed by their kind.
    bool mCanEditColor = true;
};

class IKfOoOmitable {
    QIV_KF_INTERFACE(IKfOoOmitable, "Qivx.QivKestoForge.KfCore.IKfOoOmitable")
public:
    // True leaves the object out of the build.
    virtual const bool& GetOmit() const { return mOmit; }
    virtual void SetOmit(bool omit) { mOmit = omit; }

private:
    bool mOmit = false;
};

class IKfOoTimebaseParam {
    QIV_KF_INTERFACE(IKfOoTimebaseParam, "Qivx.QivKestoForge.KfCore.IKfOoTimebaseParam")
public:
    virtual const TimeBaseType& GetTimebase() const { return mTimebase; }
    virtual void SetTimebase(TimeBaseType timebase) { mTimebase = timebase; }
    virtual const double& GetBpm() const { return mBpm; }
    virtual void SetBpm(double bpm) { mBpm = bpm; }
    virtual const int& GetBeatNumerator() const { return mBeatNumerator; }
    virtual void SetBeatNumerator(int numerator) { mBeatNumerator = numerator; }
    virtual const int& GetBeatDenominator() const { return mBeatDenominator; }
    virtual void SetBeatDenominator(int denominator) { mBeatDenominator = denominator; }

private:
    TimeBaseType mTimebase = TimeBaseType::TimeMS;
    double mBpm = 120.0;
    int mBeatNumerator = 4;
    int mBeatDenominator = 4;
};

class IKfOoBusMapReferenceObject {
    QIV_KF_INTERFACE(IKfOoBusMapReferenceObject, "Qivx.QivKestoForge.KfCore.IKfOoBusMapReferenceObject")
public:
    virtual KfOoBusMap* const& GetBusMap() const { return mBusMap; }
    virtual void SetBusMap(KfOoBusMap* busMap) { mBusMap = busMap; }
    // The bus map that applies from above the object; its own is not consulted.
    virtual KfOoBusMap* GetInheritedBusMap() const = 0;

protected:
    // The first bus map set on an ancestor that implements this interface,
    // from the parent up; null when there is none.
    static KfOoBusMap* FindInheritedBusMap(const Selka::Selka2Object& object);

private:
    KfOoBusMap* mBusMap = nullptr;
};

class IKfOoOwnerBlock {
    QIV_KF_INTERFACE(IKfOoOwnerBlock, "Qivx.QivKestoForge.KfCore.IKfOoOwnerBlock")
public:
    virtual KfOoBlock* const& GetOwnerBlock() const { return mOwnerBlock; }
    virtual void SetOwnerBlock(KfOoBlock* block) { mOwnerBlock = block; }

private:
    KfOoBlock* mOwnerBlock = nullptr;
};

class IKfOoDefaultDspSetting {
    QIV_KF_INTERFACE(IKfOoDefaultDspSetting, "Qivx.QivKestoForge.KfCore.IKfOoDefaultDspSetting")
public:
    // The DSP setting applied right after the configuration binary is loaded.
    virtual KfOoDspSetting* const& GetDefaultMixer() const { return mDefaultMixer; }
    virtual void SetDefaultMixer(KfOoDspSetting* mixer) { mDefaultMixer = mixer; }

private:
    KfOoDspSetting* mDefaultMixer = nullptr;
};

// Objects saved in a file of their own; the texts are "Ver." and a dotted
// version number of that file.
class IKfOoFileInfo {
    QIV_KF_INTERFACE(IKfOoFileInfo, "Qivx.QivKestoForge.KfCore.IKfOoFileInfo")
public:
    virtual const std::string& GetVersionInfo() const { return mVersionInfo; }
    virtual void SetVersionInfo(std::string text) { mVersionInfo = std::move(text); }
    virtual const std::string& GetOldVersionInfo() const { return mOldVersionInfo; }
    virtual void SetOldVersionInfo(std::string text) { mOldVersionInfo = std::move(text); }
    virtual const std::string& GetVersionInfoV3() const { return mVersionInfoV3; }
    virtual void SetVersionInfoV3(std::string text) { mVersionInfoV3 = std::move(text); }
    virtual const std::string& GetFormatVersion() const { return mFormatVersion; }
    virtual void SetFormatVersion(std::string text) { mFormatVersion = std::move(text); }
    virtual const bool& GetIsEdited() const { return mIsEdited; }
    virtual void SetIsEdited(bool edited) { mIsEdited = edited; }

private:
    std::string mVersionInfo;
    std::string mOldVersionInfo;
    std::string mVersionInfoV3;
    std::string mFormatVersion;
    bool mIsEdited = true;
};

class IKfOoVersionControl {
    QIV_KF_INTERFACE(IKfOoVersionControl, "Qivx.QivKestoForge.KfCore.IKfOoVersionControl")
public:
    // The absolute path of the file that stores the object.
    virtual const std::string& GetFileManagedByVersionControl() const = 0;

private:
    // Copied with the object; no rule of the project classes reads them.
    [[maybe_unused]] bool mVersionControlManaged = true;
    [[maybe_unused]] int mVersionControlState = 0;
};

// Objects that the cue-sheet build conversion turns into build objects, once.
class IKfOoTom {
    QIV_KF_INTERFACE(IKfOoTom, "Qivx.QivKestoForge.KfCore.IKfOoTom")
public:
    virtual const bool& GetTomConverted() const { return mTomConverted; }
    virtual void SetTomConverted(bool converted) { mTomConverted = converted; }

private:
    bool mTomConverted = false;
};

// Marker of container classes.
class IKfOoFolder {
    QIV_KF_INTERFACE(IKfOoFolder, "Qivx.QivKestoForge.KfCore.IKfOoFolder")
};

// Marker of the cue-synth classes.
class IKfOoLinkObjectState {
    QIV_KF_INTERFACE(IKfOoLinkObjectState, "Qivx.QivKestoForge.KfCore.IKfOoLinkObjectState")
};

class IKfOoTimelineParam {
    QIV_KF_INTERFACE(IKfOoTimelineParam, "Qivx.QivKestoForge.KfCore.IKfOoTimelineParam")
public:
    const bool& GetIsExpandSubTrack() const { return mIsExpandSubTrack; }
    void SetIsExpandSubTrack(bool expand) { mIsExpandSubTrack = expand; }
    const bool& GetEnableSubTrack() const { return mEnableSubTrack; }
    void SetEnableSubTrack(bool enable) { mEnableSubTrack = enable; }
    const int& GetHeight() const { return mHeight; }
    void SetHeight(int height) { mHeight = height; }

private:
    bool mIsExpandSubTrack = false;
    bool mEnableSubTrack = false;
    int mHeight = -1;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
