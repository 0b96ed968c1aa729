#include "script/KfApiArguments.h"

#include "editing/KfEditingUtility.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiJson.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

std::string GetEither(const KfApiJsonObject& arguments, const char* first, const char* second)
{
    std::string text = GetJsonString(arguments, first);
    return text.empty() ? GetJsonString(arguments, second) : text;
}

std::string GetRequired(const KfApiJsonObject& arguments, const char* first, const char* second, const char* what,
                        std::string& error)
{
    std::string text = GetEither(arguments, first, second);
    if (text.empty())
        error = KfApiMessage::NotSpecified(what);
    return text;
}

KfCore::KfOoBase* GetArgumentObject(KfApiObjectTable& table, const KfApiJsonObject& arguments, const char* key)
{
    const std::string id = GetJsonString(arguments, key);
    return id.empty() ? nullptr : table.FindObject(id);
}

KfCore::KfOoBase* GetEitherObject(KfApiObjectTable& table, const KfApiJsonObject& arguments, const char* first,
                                  const char* second)
{
    return GetArgumentObject(table, arguments, GetJsonString(arguments, first).empty() ? second : first);
}

KfCore::KfOoBase* CheckExactObject(KfCore::KfOoBase* object, const TypeInfo& type, std::string& error, bool withName)
{
    if (!object) {
        error = KfApiMessage::NotFound(type);
        return nullptr;
    }
    if (object->GetTypeInfo() != type) {
        error = KfApiMessage::SpecifiedObjectIsNot(type) + (withName ? " " + object->GetName() : std::string());
        return nullptr;
    }
    return object;
}

bool IsCueTrackOrSubSequence(const Selka::Selka2Object* object)
{
    return KfCore::IsExactly<KfCore::KfOoCueSynthCue>(object) || KfCore::IsExactly<KfCore::KfOoCueSynthTrack>(object) ||
           KfCore::IsExactly<KfCore::KfOoCueSynthSubSynth>(object);
}

KfCore::KfOoBase* GetCueTrackOrSubSequence(KfApiObjectTable& table, const KfApiJsonObject& arguments, const char* key,
                                           std::string& error)
{
    KfCore::KfOoBase* object = GetArgumentObject(table, arguments, key);
    if (!object) {
        error = KfApiMessage::ParentNotFound();
        return nullptr;
    }
    if (!IsCueTrackOrSubSequence(object)) {
        error = KfApiMessage::ParentNotCueTrackOrSubSequence();
        return nullptr;
    }
    return object;
}

std::string GetFieldName(const KfApiJsonObject& arguments)
{
    return GetEither(arguments, "field_name", "field");
}

KfCore::KfOoBase* GetRoot(KfCore::KfCoreManager& manager, bool strict, std::string& error)
{
    auto* root = dynamic_cast<KfCore::KfOoBase*>(manager.GetRootObject());
    if (root && (!strict || root->GetTypeInfo() == TypeInfoOf<KfCore::KfOoKestoForgeV2Root>()))
        return root;
    error = KfApiMessage::NotFound(TypeInfoOf<KfCore::KfOoKestoForgeV2Root>());
    return nullptr;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
