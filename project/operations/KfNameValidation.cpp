#include "project/operations/KfNameValidation.h"

#include <QString>

#include "framework/objects/Selka2Text.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoEvent.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoSoundProgram.h"
#include "model/KfOoTaven.h"
#include "model/KfOoToolConfig.h"
#include "model/KfOoWaveformRegion.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;
using SprockQt::StringUtility;

template <class T>
bool IsClass(const TypeInfo& type)
{
    return type == StaticTypeInfoOf<T>();
}

template <class... T>
bool IsOneOf(const TypeInfo& type)
{
    return (IsClass<T>(type) || ...);
}

void Report(const KfNameCallback& callback, const std::string& text)
{
    if (callback)
        callback(text, false);
}

std::string CharacterMessage(const std::string& name, bool asciiOnly, bool allowDot)
{
    std::string text = FillArguments(TranslateProjectText("Invalid input value. \"%1\""), {name}) + " ";
    if (asciiOnly)
        text += TranslateProjectText(
            allowDot ? "The name contains characters that are not allowed (i.e., full-width characters or special "
                       "characters such as \\ / ' \" : ; )."
                     : "The name contains characters that are not allowed (i.e., full-width characters or special "
                       "characters such as \\ / ' \" : ; . ).");
    return text;
}

bool HasAllowedCharacters(const std::string& name, bool asciiOnly, bool allowDot)
{
    return StringUtility::IsAlphanumeric(QString::fromStdString(name), asciiOnly, allowDot);
}

} // namespace

KfNameCallback MakeNameCallback(KfCoreManager* coreManager, IKfQuestionPrompt& prompt, std::string title)
{
    return [coreManager, &prompt, title = std::move(title)](const std::string& text, bool ask) {
        if (ask)
            return prompt.AskYesNo(title, text);
        if (coreManager)
            coreManager->SendLogs(nullptr, KfLogError, text);
        return true;
    };
}

bool AllowsDotInName(const TypeInfo& type)
{
    return IsOneOf<KfOoWaveform, KfOoCueSynthWaveform>(type);
}

bool RequiresAsciiName(const TypeInfo& type, const Selka2Object* parent, const KfCoreManager* coreManager)
{
    if (IsOneOf<KfOoTaven, KfOoEventBase, KfOoEventCallback, KfOoEventLoop, KfOoEventOff, KfOoEventOn,
                KfOoEventSequenceEndForKavun>(type))
        return true;
    if (IsOneOf<KfOoProjectV2, KfOoCueSheet>(type)) {
        const KfOoToolConfig* config = coreManager ? coreManager->GetToolConfig() : nullptr;
        return config && config->GetNoUseFullwidthCharactersForOutputFilenameFlag();
    }
    return FindParentObject<KfOoGlobalFolder>(parent, false, false) ||
           FindParentObject<KfOoSoundInstrumentFolder>(parent, false, true);
}

bool ValidateName(const TypeInfo& type, const Selka2Object* parent, const std::string& currentName,
                  const std::string& newName, bool asciiOnly, bool allowDot, const KfNameCallback& callback)
{
    if (QString::fromStdString(newName).size() > kMaxNameLength) {
        Report(callback, FillArguments(TranslateProjectText("Invalid input value. Over %1 characters.\"%2\""),
                                       {std::to_string(kMaxNameLength), newName}));
        return false;
    }
    if (!HasAllowedCharacters(newName, asciiOnly, allowDot)) {
        Report(callback, CharacterMessage(newName, asciiOnly, allowDot));
        return false;
    }
    // A bank's files are renamed with it and that cannot be undone; asked
    // before anything else can refuse the name.
    if (IsClass<KfOoSoundProgramBank>(type) && callback) {
        const std::string question = FillArguments(
            TranslateProjectText(
                "Rename sound program bank name \"%1\" to \"%2\". This change cannot be undone. Are you sure?"),
            {currentName, newName});
        if (!callback(question, true))
            return false;
    }
    const std::string trimmed = StringUtility::Trim(newName);
    if (trimmed.empty()) {
        Report(callback, FillArguments(TranslateProjectText("The name entered is empty. \"%1\""), {newName}));
        return false;
    }
    // Both sides are compared trimmed: a name kept with blanks around it is
    // the same name without them.
    if (trimmed == StringUtility::Trim(currentName))
        return true;
    // Work-unit files and folders are files and folders on disk, whose
    // names compare without case.
    const bool caseSensitive = !IsOneOf<KfOoWorkUnitFile, KfOoWorkUnitSubFolder>(type);
    for (const Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child;
         child = child->GetNextSibling()) {
        if (Selka::StringEquals(StringUtility::Trim(child->GetName()), trimmed, caseSensitive)) {
            Report(callback,
                   FillArguments(TranslateProjectText("Cannot specify a name already being used. \"%1\""), {newName}));
            return false;
        }
    }
    return true;
}

bool ValidateRename(const Selka2Object* object, const std::string& newName, const KfCoreManager* coreManager,
                    const KfNameCallback& callback)
{
    if (!object)
        return false;
    const TypeInfo& type = object->GetTypeInfo();
    const Selka2Object* parent = object->GetParent();
    return ValidateName(type, parent, object->GetName(), newName, RequiresAsciiName(type, parent, coreManager),
                        AllowsDotInName(type), callback);
}

bool ValidateNameCharacters(const KfCoreManager* coreManager, const Selka2Object* parent, const TypeInfo& type,
                            const std::string& name, std::string* errorText)
{
    const bool asciiOnly = RequiresAsciiName(type, parent, coreManager);
    const bool allowDot = AllowsDotInName(type);
    if (HasAllowedCharacters(name, asciiOnly, allowDot))
        return true;
    if (asciiOnly && errorText)
        *errorText = CharacterMessage(name, asciiOnly, allowDot);
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
