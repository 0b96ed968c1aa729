#include "build/orchestration/KfMakeKestoFile.h"

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QFileInfo>

#include "framework/utilities/FileUtility.h"
#include "platform/file/ReplacingFile.h"
#include "project/KfProjectTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::LogType;
using KfCore::Quoted;
using SprockQt::FileUtility;

namespace {

// True when the regular file at `path` holds exactly `bytes`: the sizes
// first, then the contents piece by piece.
bool FileHoldsBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    if (!info.isFile() || info.size() != static_cast<qint64>(bytes.size()))
        return false;
    QFile file;
    if (!SprockQt::FileUtility::OpenForReading(file, path, static_cast<unsigned long long>(bytes.size())))
        return false;
    // Small enough to come from the heap rather than fresh pages each call.
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    std::vector<char> piece(std::min(kPiece, bytes.size()));
    std::size_t at = 0;
    while (at < bytes.size()) {
        const qint64 read = file.read(piece.data(), static_cast<qint64>(std::min(piece.size(), bytes.size() - at)));
        if (read <= 0 || std::memcmp(piece.data(), bytes.data() + at, static_cast<std::size_t>(read)) != 0)
            return false;
        at += static_cast<std::size_t>(read);
    }
    // A file that grew after its size was taken is not the same.
    char extra = 0;
    return file.read(&extra, 1) == 0;
}

void ReportUnchanged(KfBuildMessageList& list, const std::string& path)
{
    list.AddSubMessage(LogType::Warning, "There is no difference between the output destination file. I "
                                         "canceled the update file. " +
                                             Quoted(path));
}

} // namespace

bool KfMakeKestoFile::WriteKestoFile(std::vector<std::uint8_t> bytes, std::string path, bool& written)
{
    mLastOutputReplaced = false;
    const bool ok = WriteKestoFileOnce(std::move(bytes), std::move(path), written);
    mLastOutputReplaced = ok && written;
    return ok;
}

bool KfMakeKestoFile::WriteKestoFileOnce(std::vector<std::uint8_t> bytes, std::string path, bool& written)
{
    const std::string temporary = path + "_tmp";
    const std::string backup = path + "_bak";
    if (bytes.empty())
        return false;
    // An output that already holds these bytes is left alone without writing
    // the temporary copy: the replace below would only compare and delete it.
    // A read-only output and a backup left behind still take the replace,
    // which refuses the one and removes the other.
    if (!FileUtility::IsReadOnly(path) && !FileUtility::Exists(backup) && FileHoldsBytes(path, bytes)) {
        written = false;
        ReportUnchanged(*this, path);
        return true;
    }
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(temporary));
    // What a killed run left of this output under a temporary name.
    const std::string name = FileUtility::GetFileName(path);
    Platform::RemoveStrayTemporaries(FileUtility::GetDirectoryPath(path), {name, name + "_tmp"});
    // A temporary file that did not take every byte (a full disk, a failed
    // close) must never replace the file at the path.
    std::string why;
    if (!FileUtility::WriteAllBytes(temporary, bytes, &why)) {
        if (FileUtility::Exists(temporary) && !FileUtility::IsDirectory(temporary))
            FileUtility::DeleteFile(temporary, false);
        AddSubMessage(LogType::Error, "[WriteKestoFile] Failed to WriteFile. " + path + ": " + why);
        return false;
    }
    std::string reason;
    if (FileUtility::CompareMd5HashAndReplaceFile(temporary, path, backup, reason, false, written, false, true)) {
        if (!written)
            ReportUnchanged(*this, path);
        return true;
    }
    if (FileUtility::Exists(temporary) && !FileUtility::IsDirectory(temporary))
        FileUtility::DeleteFile(temporary, false);
    AddSubMessage(LogType::Error, "[WriteKestoFile] Failed to WriteFile " + Quoted(reason));
    return false;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
