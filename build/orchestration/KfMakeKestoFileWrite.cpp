#include "build/orchestration/KfMakeKestoFile.h"

#include "framework/utilities/FileUtility.h"
#include "project/KfProjectTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::LogType;
using KfCore::Quoted;
using SprockQt::FileUtility;

bool KfMakeKestoFile::WriteKestoFile(std::vector<std::uint8_t> bytes, std::string path, bool& written)
{
    const std::string temporary = path + "_tmp";
    const std::string backup = path + "_bak";
    if (bytes.empty())
        return false;
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(temporary));
    // A temporary file that did not take every byte (a full disk, a failed
    // close) must never replace the file at the path.
    if (!FileUtility::WriteAllBytes(temporary, bytes)) {
        if (FileUtility::Exists(temporary) && !FileUtility::IsDirectory(temporary))
            FileUtility::DeleteFile(temporary, false);
        AddSubMessage(LogType::Error, "[WriteKestoFile] Failed to WriteFile. " + path);
        return false;
    }
    std::string reason;
    if (FileUtility::CompareMd5HashAndReplaceFile(temporary, path, backup, reason, false, written, false, true)) {
        if (!written) {
            AddSubMessage(LogType::Warning, "There is no difference between the output destination file. I "
                                            "canceled the update file. " +
                                                Quoted(path));
        }
        return true;
    }
    if (FileUtility::Exists(temporary) && !FileUtility::IsDirectory(temporary))
        FileUtility::DeleteFile(temporary, false);
    AddSubMessage(LogType::Error, "[WriteKestoFile] Failed to WriteFile " + Quoted(reason));
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
