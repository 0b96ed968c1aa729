#include "project/KfSaveLeftovers.h"

#include <sstream>

#include "framework/utilities/FileUtility.h"
#include "framework/xml/XmlDocument.h"
#include "project/KfProjectTexts.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using SprockQt::FileUtility;

namespace {

// In the order the save makes them newer: a save writes "_tmp" whole before
// the old file moves to "_bak", so the new content comes first whatever the
// files' times say (a clock set back between two saves reverses them).
constexpr const char* kSuffixes[] = {"_tmp", "_bak"};

bool ReadsAsWholeFile(const std::string& path, std::string& problem)
{
    Selka::XmlDocument document;
    if (document.Parse(path) == 0)
        return true;
    problem = Quoted(path) + ": " + document.GetError();
    return false;
}

} // namespace

std::vector<std::string> FindSaveLeftovers(const std::string& path)
{
    std::vector<std::string> found;
    for (const char* suffix : kSuffixes) {
        const std::string copy = path + suffix;
        if (FileUtility::Exists(copy) && !FileUtility::IsDirectory(copy))
            found.push_back(copy);
    }
    return found;
}

std::string RestoreFromSaveLeftovers(const std::string& path, std::string& problem)
{
    problem.clear();
    if (path.empty() || FileUtility::Exists(path))
        return std::string();
    for (const std::string& copy : FindSaveLeftovers(path)) {
        std::string unreadable;
        if (!ReadsAsWholeFile(copy, unreadable)) {
            problem += (problem.empty() ? "" : "; ") + unreadable;
            continue;
        }
        std::stringstream records;
        if (FileUtility::RenameFile(copy, path, records))
            return copy;
        problem += (problem.empty() ? "" : "; ") +
                   FillArguments(TranslateProjectText("%1 cannot take the name %2"), {Quoted(copy), Quoted(path)});
    }
    return std::string();
}

bool ExistsOrRestored(const std::string& path, KfCoreManager* core, Core::ComponentBase* sender)
{
    if (path.empty() || FileUtility::Exists(path))
        return !path.empty();
    std::string problem;
    const std::string restored = RestoreFromSaveLeftovers(path, problem);
    if (!restored.empty() && core)
        core->SendLogs(sender, KfLogWarning,
                       FillArguments(TranslateProjectText("[Reader] %1 was missing: a save that did not end left %2, "
                                                          "which now takes its place."),
                                     {Quoted(path), Quoted(restored)}));
    else if (!problem.empty() && core)
        core->SendLogs(sender, KfLogError,
                       FillArguments(TranslateProjectText("[Reader] %1 is missing, and what a save that did not end "
                                                          "left of it cannot be read: %2"),
                                     {Quoted(path), problem}));
    return !restored.empty();
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
