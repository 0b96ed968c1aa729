#include "build/orchestration/KfMakeKestoFile.h"

#include "build/orchestration/KfMakeKestoFileOutput.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfProjectTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using KfCore::LogType;
using KfCore::Quoted;
using SprockQt::FileUtility;

namespace {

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
    if (bytes.empty())
        return false;
    FileUtility::CreateDirectories(FileUtility::GetDirectoryPath(path));
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    OutputFailure failure;
    bool ok = false;
    if (mWritingKcb && !mBanksOfKcb->Empty()) {
        // The KCB and the stream banks it plays from take their places
        // together, once all of them are whole.
        bool changed = false;
        ok = mBanksOfKcb->Add(path, data, bytes.size(), changed, failure) && mBanksOfKcb->Commit(failure);
        written = ok && changed;
        if (!ok)
            mBanksOfKcb->Drop();
    } else {
        ok = ReplaceOutput(path, data, bytes.size(), written, failure);
    }
    if (!ok) {
        if (failure.refused)
            AddSubMessage(LogType::Error, "[WriteKestoFile] Failed to WriteFile " + Quoted(failure.why));
        else
            AddSubMessage(LogType::Error, "[WriteKestoFile] Failed to WriteFile. " + failure.path + ": " + failure.why);
        return false;
    }
    if (!written)
        ReportUnchanged(*this, path);
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
