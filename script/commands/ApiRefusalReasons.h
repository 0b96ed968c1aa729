#pragma once

#include <string>
#include <vector>

#include "project/core/KfCoreManager.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {

// The error lines that an editing operation logs while this lives: the
// reasons for a refusal that the operation's result alone does not give.
class LoggedErrors {
public:
    explicit LoggedErrors(KfCore::KfCoreManager& manager);
    ~LoggedErrors();
    LoggedErrors(const LoggedErrors&) = delete;
    LoggedErrors& operator=(const LoggedErrors&) = delete;

    // The lines joined by spaces, a full stop after one that ends in a word.
    std::string Text() const;

private:
    KfCore::KfCoreManager& manager_;
    KfCore::KfCoreManager::LogSink previous_;
    std::vector<std::string> lines_;
};

// The text looked up as the commands' failure texts are, its "%1" filled.
std::string Fill(const char* english, const std::string& argument);

// Why the object commands refuse a work unit in edit status, or a folder
// that holds one, to `verb` ("deleted", "moved"); empty for other objects.
std::string WorkUnitRefusal(Selka::Selka2Object* target, const std::string& verb);

// Why a copy or move of `target` under `destination` is refused when their
// materials are registered in different material files: copying the files
// over needs an answer that no script can give. Empty when both share one.
std::string MaterialFileRefusal(Selka::Selka2Object* target, Selka::Selka2Object* destination,
                                const std::string& verb);

// The command's own failure text followed by the reason, when there is one.
std::string WithReason(const std::string& failure, const std::string& reason);

} // namespace Qivx::Zel2::QivKestoForge::KfApi
