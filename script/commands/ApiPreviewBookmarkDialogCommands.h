#pragma once

#include <string>
#include <vector>

#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoBookMark;
class KfOoCueSynthCue;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// Commands that reach what a user would drive by hand: playback and in-game
// preview (as requests to the preview component), bookmarks, and the dialogs
// that the console program refuses.
namespace Qivx::Zel2::QivKestoForge::KfApi {

// Commands whose only result is "status" "success".
class ApiPlainResultCommand : public KfApiBase {
public:
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;
};

// Commands about one required "cue".
class ApiCueCommand : public ApiPlainResultCommand {
public:
    void Reset() override { cue_ = nullptr; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;

protected:
    KfCore::KfOoCueSynthCue* cue_ = nullptr;
};

class ApiStartPlaybackCue : public ApiCueCommand {
public:
    const char* GetApiName() const override { return "start_playback_cue"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetPlaybackStatus : public ApiCueCommand {
public:
    const char* GetApiName() const override { return "get_playback_status"; }
    void Reset() override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    // 4 until the preview side answers.
    int status_ = 4;
};

class ApiStopAll : public ApiPlainResultCommand {
public:
    const char* GetApiName() const override { return "stop_all"; }
    void Reset() override {}
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

// The in-game preview commands answer "error", without a message, when the
// preview did not act.
class ApiInGamePreviewCommand : public KfApiBase {
public:
    void Reset() override { result_ = false; }
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

protected:
    bool result_ = false;
};

class ApiStartInGamePreview : public ApiInGamePreviewCommand {
public:
    const char* GetApiName() const override { return "start_ingame_preview"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    std::string targetConfigType_ = "pc";
    std::string ipAddress_ = "127.0.0.1";
};

class ApiStopInGamePreview : public ApiInGamePreviewCommand {
public:
    const char* GetApiName() const override { return "stop_ingame_preview"; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

// Bookmark commands about one required "target".
class ApiBookMarkTargetCommand : public ApiPlainResultCommand {
public:
    void Reset() override { target_ = nullptr; }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;

protected:
    KfCore::KfOoBase* target_ = nullptr;
};

class ApiAddBookMark : public ApiBookMarkTargetCommand {
public:
    const char* GetApiName() const override { return "add_bookmark"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiRemoveBookMark : public ApiBookMarkTargetCommand {
public:
    const char* GetApiName() const override { return "remove_bookmark"; }
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
};

class ApiGetBookMarks : public KfApiBase {
public:
    const char* GetApiName() const override { return "get_bookmarks"; }
    void Reset() override { marked_.clear(); }
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    // What each bookmark marks, null where that left the project.
    std::vector<KfCore::KfOoBase*> marked_;
};

class ApiGetFilePathWithDialog : public ApiPlainResultCommand {
public:
    const char* GetApiName() const override { return "get_file_path_with_dialog"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    std::string mode_;
    std::string suffix_;
    std::string folderPath_;
};

class ApiShowDialog : public ApiPlainResultCommand {
public:
    const char* GetApiName() const override { return "show_dialog"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    // The caption of the button pressed; empty when none was.
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    std::string message_;
    std::vector<std::string> buttons_;
    int pressed_ = -1;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
