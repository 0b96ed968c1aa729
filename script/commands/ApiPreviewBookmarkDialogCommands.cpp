#include "script/commands/ApiPreviewBookmarkDialogCommands.h"

#include <QFileInfo>

#include "editing/KfDeleteObjects.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfScriptDialogRunner.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectGenerator.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/core/KfCoreManager.h"
#include "script/KfApiArguments.h"
#include "script/KfApiJson.h"
#include "script/KfApiJsonWriter.h"
#include "script/KfApiMessage.h"
#include "script/KfApiObjectTable.h"
#include "script/KfApiValueTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using KfCore::IsExactly;
using KfCore::KfOoBookMark;
using KfCore::KfOoBookMarkFolder;

namespace {

enum PreviewCode : int {
    kPlayCue = 8,
    kStopAll = 14,
    kPlaybackStatus = 67,
    kStopInGamePreview = 90,
    kStartInGamePreview = 108,
};

// The root's own bookmark folder; null, with the failure set, when there is
// none.
KfOoBookMarkFolder* FindBookMarkFolder(KfCore::KfCoreManager& manager, std::string& error)
{
    Selka::Selka2Object* root = manager.GetRootObject();
    for (Selka::Selka2Object* child = root ? root->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (IsExactly<KfOoBookMarkFolder>(child))
            return static_cast<KfOoBookMarkFolder*>(child);
    error = KfApiMessage::NotFound(TypeInfoOf<KfOoBookMarkFolder>());
    return nullptr;
}

std::vector<KfOoBookMark*> BookMarksOf(KfOoBookMarkFolder* folder)
{
    std::vector<KfOoBookMark*> bookmarks;
    for (Selka::Selka2Object* child = folder->GetFirstChild(); child; child = child->GetNextSibling())
        if (IsExactly<KfOoBookMark>(child))
            bookmarks.push_back(static_cast<KfOoBookMark*>(child));
    return bookmarks;
}

} // namespace

bool ApiPlainResultCommand::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

bool ApiCueCommand::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    std::string error;
    cue_ = GetExactObject<KfCore::KfOoCueSynthCue>(table.FindObject(GetJsonString(arguments, "cue")), error);
    if (!cue_)
        SetErrorMessage(std::move(error));
    return cue_ != nullptr;
}

bool ApiStartPlaybackCue::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    KfCore::KfPreviewEventArgs event(kPlayCue, cue_);
    manager.Notify(sender, &event);
    // The preview answers a start whose connection failed with its line.
    if (!event.text.empty()) {
        SetErrorMessage(event.text);
        return false;
    }
    return true;
}

void ApiGetPlaybackStatus::Reset()
{
    ApiCueCommand::Reset();
    status_ = 4;
}

bool ApiGetPlaybackStatus::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    KfCore::KfPreviewEventArgs event(kPlaybackStatus, cue_);
    manager.Notify(sender, &event);
    status_ = event.GetPlaybackStatus();
    return true;
}

bool ApiGetPlaybackStatus::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    writer.Write("status", status_ == 4 ? "success" : "error");
    writer.Write("data", std::to_string(status_));
    return true;
}

bool ApiStopAll::ParseArguments(KfApiObjectTable&, KfApiJsonObject)
{
    return true;
}

bool ApiStopAll::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    manager.NotifyPreview(sender, kStopAll);
    return true;
}

bool ApiInGamePreviewCommand::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    return true;
}

void ApiStartInGamePreview::Reset()
{
    ApiInGamePreviewCommand::Reset();
    targetConfigType_ = "pc";
    ipAddress_ = "127.0.0.1";
}

bool ApiStartInGamePreview::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    if (std::string type = GetJsonString(arguments, "target_config_type"); !type.empty())
        targetConfigType_ = std::move(type);
    if (std::string address = GetJsonString(arguments, "ip_address"); !address.empty())
        ipAddress_ = std::move(address);
    return true;
}

bool ApiStartInGamePreview::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    std::vector<std::string> texts{targetConfigType_, ipAddress_};
    KfCore::KfPreviewEventArgs event(kStartInGamePreview, static_cast<void*>(&texts));
    manager.Notify(sender, &event);
    result_ = event.GetResult();
    // An error reply without a message would leave the script guessing.
    if (!result_)
        SetErrorMessage(KfApiMessage::FailedToStartInGamePreview());
    return result_;
}

bool ApiStopInGamePreview::ParseArguments(KfApiObjectTable&, KfApiJsonObject)
{
    return true;
}

bool ApiStopInGamePreview::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    KfCore::KfPreviewEventArgs event(kStopInGamePreview);
    manager.Notify(sender, &event);
    result_ = event.GetResult();
    if (!result_)
        SetErrorMessage(KfApiMessage::FailedToStopInGamePreview());
    return result_;
}

bool ApiBookMarkTargetCommand::ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments)
{
    target_ = table.FindObject(GetJsonString(arguments, "target"));
    if (target_)
        return true;
    SetErrorMessage(KfApiMessage::TargetNotFound());
    return false;
}

bool ApiAddBookMark::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    std::string error;
    KfOoBookMarkFolder* folder = FindBookMarkFolder(manager, error);
    if (!folder) {
        SetErrorMessage(error);
        return false;
    }
    KfCore::KfProjectGenerator(&manager).CreateBookMarks(folder, {target_});
    return true;
}

bool ApiRemoveBookMark::Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager)
{
    std::string error;
    KfOoBookMarkFolder* folder = FindBookMarkFolder(manager, error);
    if (!folder) {
        SetErrorMessage(error);
        return false;
    }
    for (KfOoBookMark* bookmark : BookMarksOf(folder)) {
        if (bookmark->GetBookMarkObject() == target_) {
            KfCore::Utils::DeleteObjects(&manager, {bookmark}, false, sender, nullptr);
            break;
        }
    }
    return true;
}

bool ApiGetBookMarks::ParseArguments(KfApiObjectTable&, KfApiJsonObject)
{
    return true;
}

bool ApiGetBookMarks::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    std::string error;
    KfOoBookMarkFolder* folder = FindBookMarkFolder(manager, error);
    if (!folder) {
        SetErrorMessage(error);
        return false;
    }
    // A bookmark keeps marking an object of an excluded work unit, which no
    // id names.
    Selka::Selka2Object* root = manager.GetRootObject();
    for (KfOoBookMark* bookmark : BookMarksOf(folder)) {
        KfCore::KfOoBase* object = bookmark->GetBookMarkObject();
        marked_.push_back(object && IsLinkedUnder(root, object) ? object : nullptr);
    }
    return true;
}

bool ApiGetBookMarks::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    if (IsTooManyResponseObjects(static_cast<long long>(marked_.size())))
        return false;
    WriteSuccess(writer);
    writer.BeginArray("data");
    for (KfCore::KfOoBase* object : marked_)
        writer.WriteArrayItem(table.GetObjectId(object));
    writer.EndArray();
    return true;
}

void ApiGetFilePathWithDialog::Reset()
{
    mode_.clear();
    suffix_.clear();
    folderPath_.clear();
}

bool ApiGetFilePathWithDialog::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    mode_ = GetJsonString(arguments, "mode");
    suffix_ = GetJsonString(arguments, "suffix");
    folderPath_ = GetJsonString(arguments, "folder_path");
    if (mode_ != "open" && mode_ != "save") {
        SetErrorMessage(KfApiMessage::CannotUseAs(mode_, "mode"));
        return false;
    }
    if (!folderPath_.empty() && !QFileInfo(QString::fromStdString(folderPath_)).isDir()) {
        SetErrorMessage(KfApiMessage::FolderDoesNotExist());
        return false;
    }
    return true;
}

bool ApiGetFilePathWithDialog::Execute(Core::ComponentBase*, KfCore::KfCoreManager&)
{
    // The script API lives below the views: no dialog can be shown from here.
    SetErrorMessage(KfApiMessage::ViewModuleUnavailable());
    return false;
}

void ApiShowDialog::Reset()
{
    message_.clear();
    buttons_.clear();
    pressed_ = -1;
}

bool ApiShowDialog::ParseArguments(KfApiObjectTable&, KfApiJsonObject arguments)
{
    message_ = GetJsonString(arguments, "message");
    buttons_ = GetJsonStringList(arguments, "button_name_list");
    if (buttons_.size() > 3) {
        SetErrorMessage(KfApiMessage::ButtonsLimitedToThree());
        return false;
    }
    if (buttons_.empty())
        buttons_.push_back("OK");
    return true;
}

bool ApiShowDialog::Execute(Core::ComponentBase*, KfCore::KfCoreManager& manager)
{
    // Only a windowed program has a dialog to show and someone to press it.
    const KfCore::KfScriptUserDialogRunner& runner = KfCore::GetScriptUserDialogRunner();
    if (manager.IsCommandLineMode() || !runner) {
        SetErrorMessage(KfApiMessage::ViewModuleUnavailable());
        return false;
    }
    pressed_ = runner(manager, message_, buttons_);
    return true;
}

bool ApiShowDialog::WriteResponse(KfApiObjectTable&, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    const bool named = pressed_ >= 0 && pressed_ < static_cast<int>(buttons_.size());
    writer.Write("data", named ? buttons_[static_cast<std::size_t>(pressed_)] : std::string());
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
