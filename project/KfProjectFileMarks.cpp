#include "project/KfProjectFileMarks.h"

#include "project/KfProjectPaths.h"
#include "project/KfProjectVersions.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

void KfProjectFileMarks::Mark(const std::string& path, int flag)
{
    if (flag == KfLoadFlagUnsupported || flag == KfLoadFlagNewerFormat || flag == kNotLoaded ||
        flag == kLoadFailed || flag == kValueUnread)
        marks_[path] = flag;
    else if (GetMark(path) != kValueUnread)
        marks_.erase(path);
}

int KfProjectFileMarks::GetMark(const std::string& path) const
{
    auto found = marks_.find(path);
    return found == marks_.end() ? 0 : found->second;
}

void KfProjectFileMarks::Move(const std::string& from, const std::string& to)
{
    MovePathKeys(marks_, from, to);
}

std::string KfProjectFileMarks::GetSaveRefusal(const std::string& path) const
{
    switch (GetMark(path)) {
    case KfLoadFlagNewerFormat:
        return "Cannot save \"" + path + "\": it was written in a newer format than this tool supports.";
    case KfLoadFlagUnsupported:
        return "Cannot save \"" + path + "\": it was written by an unsupported tool version.";
    case kNotLoaded:
        return "Cannot save \"" + path + "\": the project was opened without it, and it is kept as it is.";
    case kLoadFailed:
        return "Cannot save \"" + path + "\": it could not be loaded, and it is kept as it is.";
    case kValueUnread:
        return "Cannot save \"" + path + "\": some of its values could not be read, and it is kept as it is.";
    default:
        return std::string();
    }
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
