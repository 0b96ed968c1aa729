#include "build/encode/SourceDigestMemo.h"

#include <filesystem>
#include <system_error>

#include "framework/utilities/FileUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

SourceDigestMemo::Stamp SourceDigestMemo::StampOf(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path file(path);
    Stamp stamp;
    if (!std::filesystem::is_regular_file(file, error) || error)
        return stamp;
    stamp.Size = std::filesystem::file_size(file, error);
    if (error)
        return stamp;
    const auto modified = std::filesystem::last_write_time(file, error);
    if (error)
        return stamp;
    stamp.Modified = static_cast<std::int64_t>(modified.time_since_epoch().count());
    stamp.Known = true;
    return stamp;
}

bool SourceDigestMemo::Holds(const std::string& path)
{
    const Stamp now = StampOf(path);
    if (!now.Known)
        return false;
    std::lock_guard lock(mMutex);
    const auto found = mEntries.find(path);
    return found != mEntries.end() && found->second.Taken == now;
}

std::string SourceDigestMemo::Get(const std::string& path)
{
    const Stamp before = StampOf(path);
    if (before.Known) {
        std::lock_guard lock(mMutex);
        const auto found = mEntries.find(path);
        if (found != mEntries.end() && found->second.Taken == before)
            return found->second.Digest;
    }
    std::string digest = SprockQt::FileUtility::GetFileMd5Hash(path);
    if (before.Known && StampOf(path) == before) {
        std::lock_guard lock(mMutex);
        mEntries[path] = Entry{before, digest};
    }
    return digest;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
