#pragma once

#include <string>

#include "framework/reflection/TypeInfo.h"
#include "script/KfApiJson.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// Arguments that many commands read the same way.
namespace Qivx::Zel2::QivKestoForge::KfApi {

class KfApiObjectTable;

// The text under `first`; the one under `second` only when the first reads
// empty.
std::string GetEither(const KfApiJsonObject& arguments, const char* first, const char* second);
// A text that must be given under one of two keys; empty, with `error` set
// to "<what> is not specified.", when neither holds one.
std::string GetRequired(const KfApiJsonObject& arguments, const char* first, const char* second, const char* what,
                        std::string& error);
// The object handed out under the id at `key`; null for no id or an unknown one.
KfCore::KfOoBase* GetArgumentObject(KfApiObjectTable& table, const KfApiJsonObject& arguments, const char* key);
// The object that the first key names, or the second when the first reads
// empty.
KfCore::KfOoBase* GetEitherObject(KfApiObjectTable& table, const KfApiJsonObject& arguments, const char* first,
                                  const char* second);
// `object` when its class is exactly `type`; null otherwise, with `error`
// set to "%1 is not found." for no object or "Specified object is not %1."
// for another class (%1 the type's display name); `withName` puts a blank
// and the object's name after the second.
KfCore::KfOoBase* CheckExactObject(KfCore::KfOoBase* object, const TypeInfo& type, std::string& error,
                                   bool withName = false);
template <class T>
T* GetExactObject(KfCore::KfOoBase* object, std::string& error, bool withName = false)
{
    return static_cast<T*>(CheckExactObject(object, TypeInfoOf<T>(), error, withName));
}
// A cue, a track or a sub-sequence, exactly those classes: what may own
// cue links, waveform regions, automation and reference TAVEN links.
bool IsCueTrackOrSubSequence(const Selka::Selka2Object* object);
// The object at `key` when it is a cue, track or sub-sequence; null
// otherwise, with "Parent object is not found." or "Parent object is not
// Cue, Track nor SubSequence." in `error`.
KfCore::KfOoBase* GetCueTrackOrSubSequence(KfApiObjectTable& table, const KfApiJsonObject& arguments, const char* key,
                                           std::string& error);
// The field name of a value command: "field_name", else "field".
std::string GetFieldName(const KfApiJsonObject& arguments);
// The tree's root (with `strict` only the project root); null, with the
// refusal in `error`, without one.
KfCore::KfOoBase* GetRoot(KfCore::KfCoreManager& manager, bool strict, std::string& error);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
