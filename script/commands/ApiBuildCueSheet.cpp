#include "script/commands/ApiBuildCueSheet.h"

#include "build/orchestration/RunCueSheetBuild.h"
#include "platform/signal/Interrupts.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJson.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/commands/ApiProjectHold.h"
#include "script/commands/ApiRefusalReasons.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using KfCore::KfCoreManager;
using KfCore::KfOoBase;
using KfCore::KfOoCueSheet;
using KfCore::KfOoKestoForgeV2Root;
using KfCore::KfOoLanguageSetting;
using KfCore::KfOoTargetConfigBase;
using KfCore::KfOoUserSettings;

namespace {

// The object's name after the refusal, as the reply names what was given.
std::string NotA(const std::string& label, const KfOoBase* object)
{
    return KfApiMessage::SpecifiedObjectIsNot(label) + " " + object->GetName();
}

} // namespace

void ApiBuildCueSheet::Reset()
{
    cueSheet_ = nullptr;
    target_ = nullptr;
    language_ = nullptr;
}

bool ApiBuildCueSheet::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    auto* cueSheet = GetExactObject<KfOoCueSheet>(table.FindObject(GetJsonString(arguments, "cuesheet")), error, true);
    if (!cueSheet) {
        SetErrorMessage(std::move(error));
        return false;
    }
    KfOoBase* target = table.FindObject(GetJsonString(arguments, "target"));
    if (!target) {
        SetErrorMessage(KfApiMessage::NotFound("Target Config"));
        return false;
    }
    target_ = dynamic_cast<KfOoTargetConfigBase*>(target);
    if (!target_) {
        SetErrorMessage(NotA("Target Config", target));
        return false;
    }
    if (KfOoBase* language = table.FindObject(GetJsonString(arguments, "language"))) {
        if (language->GetTypeInfo() != TypeInfoOf<KfOoLanguageSetting>()) {
            SetErrorMessage(NotA("LanguageSettings", language));
            return false;
        }
        language_ = static_cast<KfOoLanguageSetting*>(language);
    }
    cueSheet_ = cueSheet;
    return true;
}

bool ApiBuildCueSheet::Execute(Core::ComponentBase*, KfCoreManager& manager)
{
    auto* root = dynamic_cast<KfOoKestoForgeV2Root*>(manager.GetRootObject());
    if (!root || root->GetTypeInfo() != TypeInfoOf<KfOoKestoForgeV2Root>()) {
        SetErrorMessage(KfApiMessage::NotFound("Root"));
        return false;
    }
    KfOoUserSettings* settings = nullptr;
    for (Selka::Selka2Object* child = root->GetFirstChild(); child && !settings; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<KfOoUserSettings>())
            settings = static_cast<KfOoUserSettings*>(child);
    if (!settings) {
        SetErrorMessage(KfApiMessage::NotFound("UserSettings"));
        return false;
    }
    // Held until the build has ended: no other run builds into the cache
    // meanwhile, and what killed builds left there may go.
    ProjectHold hold;
    std::string refusal;
    if (!HoldProject(manager, hold, refusal)) {
        SetErrorMessage(WithReason(KfApiMessage::FailedToBuild(), refusal));
        return false;
    }
    std::vector<KfOoLanguageSetting*> languages;
    if (language_)
        languages.push_back(language_);
    if (QivKestoForge::Utils::RunCueSheetBuild(&manager, root, {cueSheet_}, {target_}, languages, settings))
        return true;
    // The signal is still held for the program that takes it.
    if (const int signal = Platform::PendingInterrupt())
        SetErrorMessage(KfApiMessage::BuildInterrupted(Platform::InterruptName(signal)));
    else
        SetErrorMessage(KfApiMessage::FailedToBuild());
    return false;
}

bool ApiBuildCueSheet::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
