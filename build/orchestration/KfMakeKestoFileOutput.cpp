#include "build/orchestration/KfMakeKestoFileOutput.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <QFile>
#include <QFileInfo>

#include "build/encode/PathWatch.h"
#include "framework/utilities/FileUtility.h"
#include "platform/file/CleanFolder.h"
#include "platform/file/FileLock.h"
#include "platform/file/ReadingFile.h"
#include "platform/file/ReplacingFile.h"
#include "platform/file/ScratchFile.h"
#include "platform/file/TestFaultSlot.h"
#include "platform/signal/Interrupts.h"
#include "project/KfProjectTexts.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using SprockQt::FileUtility;

namespace {

namespace fs = std::filesystem;

// Small enough to come from the heap rather than fresh pages each call.
constexpr std::size_t kPiece = std::size_t{64} << 10;

std::string AccessDeniedText(const std::string& path)
{
    return "Access to the path " + KfCore::Quoted(path) +
           " is denied. Please check whether the file has write permission.";
}

// The file name whose hidden temporary `name` is: "." + file name +
// ".qkf-part" + process id + "-" + count.
std::optional<std::string> TemporaryOf(const std::string& name)
{
    static const std::string kMark = ".qkf-part";
    const std::size_t mark = name.rfind(kMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2)
        return std::nullopt;
    const std::string tail = name.substr(mark + kMark.size());
    const std::size_t dash = tail.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dash == std::string::npos || !digits(tail.substr(0, dash)) || !digits(tail.substr(dash + 1)))
        return std::nullopt;
    return name.substr(1, mark - 1);
}

// By folder, what an ended run may have left there, as the folder's one look
// through this run found it: the outputs of which it holds hidden
// temporaries, each with the names those temporaries were made for (the
// output's own and the temporaries of it that were written through one of
// their own) and the names that end in "_tmp" or "_bak". Taken under a lock
// over the folder, which no other run writes into meanwhile.
struct FolderScan {
    std::map<std::string, std::set<std::string>> temporaries;
    std::set<std::string> leftovers;
};

std::mutex gScansLock;
std::map<std::string, FolderScan> gScans;

FolderScan ScanFolder(const std::string& folder)
{
    FolderScan found;
    // Names alone: an output folder of many cue sheets holds tens of
    // thousands of files. What cannot be read leaves nothing to remove.
    std::vector<std::string> names;
    int error = 0;
    Platform::NamesInFolder(folder, names, error);
    for (std::string& name : names) {
        if (name.ends_with("_tmp") || name.ends_with("_bak"))
            found.leftovers.insert(name);
        std::vector<std::string> chain;
        while (const std::optional<std::string> of = TemporaryOf(name)) {
            chain.push_back(*of);
            name = *of;
        }
        if (!chain.empty())
            found.temporaries[name].insert(chain.begin(), chain.end());
    }
    return found;
}

// A regular file only: a folder or a link of that name is the user's.
void RemoveRegularFile(const std::string& path)
{
    if (Platform::KindOfPath(path) == Platform::FileKind::File) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

Platform::TestFaultSlot<Platform::WriteFaultForTests> gStagingFault;

// The staging fault of the output at `path`, set on the file written beside it.
struct StagingFault {
    StagingFault(const std::string& path, const std::string& staged)
    {
        if (std::optional<Platform::WriteFaultForTests> fault = gStagingFault.For(path)) {
            fault->pathSuffix = staged;
            Platform::SetWriteFaultForTests(*fault);
            set = true;
        }
    }
    ~StagingFault()
    {
        if (set)
            Platform::ClearWriteFaultForTests();
    }
    StagingFault(const StagingFault&) = delete;
    StagingFault& operator=(const StagingFault&) = delete;
    bool set = false;
};

// A pipe, a socket or a device at an output's path is no output of a build
// and would never take one: it goes, as the replace through a backup made
// it go. A folder stays; it is the user's.
void ClearSpecialEntry(const std::string& path)
{
    const Platform::FileKind kind = Platform::KindOfPath(path);
    if ((kind == Platform::FileKind::Fifo || kind == Platform::FileKind::Socket ||
         kind == Platform::FileKind::Device || kind == Platform::FileKind::Other) &&
        !FileUtility::IsSymbolicLink(path)) {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

std::mutex gPlacedHookLock;
std::function<void(const std::string&)> gPlacedHook;

// Tells the test hook that an output took its place; an interrupt it
// raises takes effect afterwards.
void Placed(const std::string& path)
{
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> guard(gPlacedHookLock);
        hook = gPlacedHook;
    }
    if (hook) {
        Platform::InterruptDeferral deferral;
        hook(path);
    }
}

// Ctrl+C or SIGTERM held back by the program, as the text a failure gives.
std::optional<std::string> InterruptText()
{
    if (const int signal = Platform::PendingInterrupt())
        return std::string("Interrupted (") + Platform::InterruptName(signal) + ")";
    return std::nullopt;
}

// An interrupt held back ends the write between pieces (and before the
// file takes its place): nothing of it is left.
bool WriteStreamed(Platform::ReplacingFile& file, const std::function<bool(Platform::ReplacingFile&)>& write,
                   std::string& why)
{
    if (file.Open() && write(file) && !InterruptText() && file.Commit())
        return true;
    why = InterruptText().value_or(file.GetError());
    file.Cancel();
    return false;
}

// The bytes in pieces, so that an interrupt is taken between them.
bool WritePieces(Platform::ReplacingFile& file, const char* data, std::size_t size)
{
    constexpr std::size_t kWritePiece = std::size_t{4} << 20;
    for (std::size_t at = 0; at < size; at += kWritePiece) {
        if (InterruptText() || !file.Write(data + at, std::min(kWritePiece, size - at)))
            return false;
    }
    return true;
}

// Whether two regular files hold the same bytes, read side by side in
// pieces; false once an interrupt is held back.
bool SameFileBytes(const std::string& pathA, const std::string& pathB)
{
    Platform::ReadingFile a;
    Platform::ReadingFile b;
    constexpr auto kAny = std::numeric_limits<std::uint64_t>::max();
    if (!a.Open(pathA, kAny) || !b.Open(pathB, kAny) || a.Size() != b.Size())
        return false;
    // Pieces no larger than the files: a small bank is compared without
    // clearing megabytes first.
    const auto pieceSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{1} << 20, std::max<std::uint64_t>(a.Size(), 1)));
    const auto pieceA = std::make_unique_for_overwrite<char[]>(pieceSize);
    const auto pieceB = std::make_unique_for_overwrite<char[]>(pieceSize);
    for (std::uint64_t at = 0; at < a.Size(); at += pieceSize) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, a.Size() - at));
        if (InterruptText() || !a.ReadAt(at, pieceA.get(), size) || !b.ReadAt(at, pieceB.get(), size) ||
            std::memcmp(pieceA.get(), pieceB.get(), size) != 0)
            return false;
    }
    return true;
}

// The bytes of `source`, in pieces, as they are read.
bool WriteCopy(Platform::ReplacingFile& file, const std::string& source, std::string& why)
{
    QFile input;
    if (!FileUtility::OpenForReading(input, source, std::numeric_limits<unsigned long long>::max())) {
        why = "Can't read " + KfCore::Quoted(source);
        return false;
    }
    const auto pieceSize = static_cast<std::size_t>(
        std::min<qint64>(qint64{1} << 20, std::max<qint64>(input.size() + 1, 1)));
    const auto piece = std::make_unique_for_overwrite<char[]>(pieceSize);
    for (;;) {
        if (InterruptText())
            return false;
        const qint64 read = input.read(piece.get(), static_cast<qint64>(pieceSize));
        if (read < 0) {
            why = "Can't read " + KfCore::Quoted(source) + ": " + input.errorString().toStdString();
            return false;
        }
        if (read == 0)
            return true;
        if (!file.Write(piece.get(), static_cast<std::size_t>(read)))
            return false;
    }
}

} // namespace

bool FileHoldsBytes(const std::string& path, const char* data, std::size_t size)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isFile() || info.isSymLink() || info.size() != static_cast<qint64>(size))
        return false;
    QFile file;
    if (!FileUtility::OpenForReading(file, path, static_cast<unsigned long long>(size)))
        return false;
    std::vector<char> piece(std::min(kPiece, std::max<std::size_t>(size, 1)));
    std::size_t at = 0;
    while (at < size) {
        // Not known to be the same: the write that follows ends on the
        // interrupt too.
        if (InterruptText())
            return false;
        const qint64 read = file.read(piece.data(), static_cast<qint64>(std::min(piece.size(), size - at)));
        if (read <= 0 || std::memcmp(piece.data(), data + at, static_cast<std::size_t>(read)) != 0)
            return false;
        at += static_cast<std::size_t>(read);
    }
    // A file that grew after its size was taken is not the same.
    char extra = 0;
    return file.read(&extra, 1) == 0;
}

bool PrepareOutput(const std::string& path, OutputFailure& failure)
{
    RemoveStraysOf(path);
    // One look at the path: its owner's write bit decides, as the file's
    // read-only mark does, also for a user whom the system would let write.
    const Platform::PathStatus status = Platform::StatusOfPath(path);
    if (status.kind == Platform::FileKind::Nothing || status.kind == Platform::FileKind::LinkToNothing)
        return true;
    if (!status.ownerWritable) {
        failure = {path, AccessDeniedText(path), true};
        return false;
    }
    if (!status.link && status.kind != Platform::FileKind::File && status.kind != Platform::FileKind::Folder)
        ClearSpecialEntry(path);
    return true;
}

bool ReplaceOutput(const std::string& path, const char* data, std::size_t size, bool& written,
                   OutputFailure& failure, bool withGroup)
{
    written = false;
    if (!PrepareOutput(path, failure))
        return false;
    if (FileHoldsBytes(path, data, size))
        return true;
    Platform::ReplacingFile file(path);
    const bool grouped = withGroup && Platform::DeferredCommits::Current() != nullptr;
    if (grouped)
        file.DeferCommit();
    std::string why;
    if (!WriteStreamed(file, [&](Platform::ReplacingFile& out) { return WritePieces(out, data, size); }, why)) {
        failure = {path, why, false};
        return false;
    }
    written = true;
    if (!grouped)
        Placed(path);
    return true;
}

HeldBytes::HeldBytes() = default;

HeldBytes::~HeldBytes() = default;

HeldBytes::HeldBytes(HeldBytes&&) noexcept = default;

HeldBytes& HeldBytes::operator=(HeldBytes&&) noexcept = default;

bool HeldBytes::Start(const std::string& path, OutputFailure& failure)
{
    Forget(path);
    if (const std::optional<Platform::WriteFaultForTests> fault = gStagingFault.For(path);
        fault && fault->error != 0 && !fault->atSync && !fault->atEarlySync) {
        failure = {path, Platform::SystemErrorText(fault->error), false};
        return false;
    }
    if (file_ != nullptr)
        return true;
    auto file = std::make_unique<Platform::ScratchFile>();
    if (!file->Open(FileUtility::GetDirectoryPath(path))) {
        failure = {path, file->GetError(), false};
        return false;
    }
    file_ = std::move(file);
    return true;
}

bool HeldBytes::Put(const std::string& path, const char* data, std::size_t size, Piece& piece, OutputFailure& failure)
{
    // In pieces, so that an interrupt is taken between them; they follow
    // each other, as nothing else writes the file meanwhile.
    constexpr std::size_t kWritePiece = std::size_t{4} << 20;
    std::size_t at = 0;
    do {
        if (const std::optional<std::string> interrupted = InterruptText()) {
            failure = {path, *interrupted, false};
            return false;
        }
        const std::size_t step = std::min(kWritePiece, size - at);
        std::uint64_t offset = 0;
        if (!file_->Append(data + at, step, offset)) {
            failure = {path, file_->GetError(), false};
            return false;
        }
        if (piece.size == 0)
            piece.offset = offset;
        piece.size += step;
        at += step;
    } while (at < size);
    return true;
}

bool HeldBytes::Hold(const std::string& path, const char* data, std::size_t size, OutputFailure& failure)
{
    Piece piece;
    if (!Start(path, failure) || !Put(path, data, size, piece, failure))
        return false;
    pieces_[path] = piece;
    return true;
}

bool HeldBytes::HoldWritten(const std::string& path, OutputFailure& failure)
{
    Platform::ReadingFile written;
    if (!Start(path, failure))
        return false;
    if (!written.OpenWritten(path, std::numeric_limits<std::uint64_t>::max())) {
        failure = {path, written.GetReason(), false};
        return false;
    }
    Piece piece;
    bool held = true;
    if (!written.ReadInPieces([&](const char* data, std::size_t size) {
            return held = Put(path, data, size, piece, failure);
        })) {
        if (held)
            failure = {path, written.GetReason(), false};
        return false;
    }
    pieces_[path] = piece;
    return true;
}

void HeldBytes::Forget(const std::string& path) { pieces_.erase(path); }

void HeldBytes::CutForTests()
{
    if (file_ != nullptr)
        file_->CutForTests();
}

bool HeldBytes::Place(std::vector<OutputFailure>& failures)
{
    std::map<std::string, Piece> pieces;
    pieces.swap(pieces_);
    const std::unique_ptr<Platform::ScratchFile> from = std::move(file_);
    if (pieces.empty())
        return true;
    // A file waiting in a group keeps a descriptor open until its name:
    // thousands of them at once would pass what a process may open.
    constexpr std::size_t kGroupFiles = 256;
    std::size_t largest = 0;
    for (const auto& [path, piece] : pieces)
        largest = std::max(largest, piece.size);
    const std::size_t bufferSize = std::max<std::size_t>(std::min(largest, std::size_t{1} << 20), 1);
    const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    std::set<std::string> failed;
    const auto fail = [&](const std::string& path, const std::string& why) {
        failures.push_back({path, why, false});
        failed.insert(path);
    };
    // A stop is taken until the first group is in place; from then on the
    // rest follows, so that a stop leaves each output old or new as a whole
    // commit would, not as far as it came.
    bool stoppable = true;
    auto at = pieces.begin();
    while (at != pieces.end()) {
        Platform::DeferredCommits group(Platform::DeferredCommits::Detached{},
                                        Platform::DeferredCommits::Placing::AllOrNone);
        std::vector<std::string> joined;
        for (; at != pieces.end() && joined.size() < kGroupFiles; ++at) {
            const std::string& path = at->first;
            const Piece& piece = at->second;
            OutputFailure failure;
            if (!PrepareOutput(path, failure)) {
                failures.push_back(failure);
                failed.insert(path);
                continue;
            }
            const StagingFault fault(path, path);
            Platform::ReplacingFile file(path);
            file.DeferCommitTo(group);
            std::string readFailure;
            const auto stopped = [&] { return stoppable ? InterruptText() : std::nullopt; };
            const auto copy = [&] {
                for (std::size_t done = 0; done < piece.size; done += bufferSize) {
                    const std::size_t size = std::min(bufferSize, piece.size - done);
                    if (stopped())
                        return false;
                    if (!from->ReadAt(piece.offset + done, buffer.get(), size)) {
                        readFailure = "the bytes held for it cannot be read back: " + from->GetError();
                        return false;
                    }
                    if (!file.Write(buffer.get(), size))
                        return false;
                }
                return true;
            };
            if (file.Open() && copy() && !stopped() && file.Commit()) {
                joined.push_back(path);
                continue;
            }
            const std::string why = !readFailure.empty() ? readFailure : stopped().value_or(file.GetError());
            file.Cancel();
            fail(path, why);
            // Held bytes that are gone, or a stop: no output is replaced.
            if (stoppable && (!readFailure.empty() || stopped())) {
                group.Drop();
                return false;
            }
        }
        std::string why;
        if (!group.Finish(why)) {
            for (const auto& [path, reason] : group.Failures())
                fail(path, reason);
            // No file of the group took its name.
            for (const std::string& path : joined)
                if (failed.count(path) == 0)
                    fail(path, why);
        }
        stoppable = false;
        for (const std::string& path : joined)
            if (failed.count(path) == 0)
                Placed(path);
    }
    return failures.empty();
}

OutputGroup::OutputGroup()
    : files_(std::make_unique<Platform::DeferredCommits>(Platform::DeferredCommits::Detached{},
                                                         Platform::DeferredCommits::Placing::AllOrNone))
{
}

OutputGroup::~OutputGroup()
{
    Drop();
    writing_.reset();
}

bool OutputGroup::CanTake(const std::string& path, OutputFailure& failure)
{
    if (!PrepareOutput(path, failure))
        return false;
    // The rename would fail only once every output is whole.
    const Platform::FileKind kind = Platform::KindOfPath(path);
    if (kind != Platform::FileKind::File && kind != Platform::FileKind::Nothing &&
        kind != Platform::FileKind::LinkToNothing && !FileUtility::IsSymbolicLink(path)) {
        failure = {path, kind == Platform::FileKind::Folder ? Platform::SystemErrorText(EISDIR)
                                                            : "it is not a regular file",
                   false};
        return false;
    }
    return true;
}

bool OutputGroup::Add(const std::string& path, const char* data, std::size_t size, bool& changed,
                      OutputFailure& failure)
{
    changed = false;
    Forget(path);
    if (!CanTake(path, failure))
        return false;
    if (FileHoldsBytes(path, data, size))
        return true;
    const StagingFault fault(path, path);
    // Written once, nameless beside the path, and given its name with the
    // group's others; it takes what the user set on the file it replaces.
    Platform::ReplacingFile file(path);
    file.DeferCommitTo(*files_);
    std::string why;
    if (!WriteStreamed(file, [&](Platform::ReplacingFile& out) { return WritePieces(out, data, size); }, why)) {
        failure = {path, why, false};
        return false;
    }
    entries_.push_back({path, {}});
    changed = true;
    return true;
}

bool OutputGroup::AddCopy(const std::string& path, const std::string& source, bool& changed, OutputFailure& failure)
{
    changed = false;
    Forget(path);
    if (!CanTake(path, failure))
        return false;
    if (SameFileBytes(source, path))
        return true;
    const StagingFault fault(path, path);
    Platform::ReplacingFile file(path);
    file.DeferCommitTo(*files_);
    std::string why;
    std::string readFailure;
    if (!WriteStreamed(file, [&](Platform::ReplacingFile& out) { return WriteCopy(out, source, readFailure); },
                       why)) {
        failure = {path, readFailure.empty() ? why : readFailure, false};
        return false;
    }
    entries_.push_back({path, source});
    changed = true;
    return true;
}

std::unique_ptr<Platform::ReplacingFile> OutputGroup::Begin(const std::string& path, OutputFailure& failure)
{
    Forget(path);
    if (!CanTake(path, failure))
        return nullptr;
    writing_ = std::make_shared<StagingFault>(path, path);
    auto file = std::make_unique<Platform::ReplacingFile>(path);
    file->KeepIdenticalFile();
    file->DeferCommitTo(*files_);
    if (!file->Open()) {
        failure = {path, file->GetError(), false};
        writing_.reset();
        return nullptr;
    }
    return file;
}

bool OutputGroup::Took(const std::string& path, const std::string& source, Platform::ReplacingFile& file,
                       bool& changed, OutputFailure& failure)
{
    changed = false;
    writing_.reset();
    if (file.Failed()) {
        failure = {path, file.GetError(), false};
        file.Cancel();
        return false;
    }
    if (file.Kept())
        return true;
    entries_.push_back({path, source});
    changed = true;
    return true;
}

void OutputGroup::Forget(const std::string& path)
{
    files_->Drop(path);
    std::erase_if(entries_, [&path](const Entry& entry) { return entry.path == path; });
}

std::string OutputGroup::SourceOf(const std::string& path) const
{
    for (const Entry& entry : entries_)
        if (entry.path == path)
            return entry.source;
    return {};
}

bool OutputGroup::Commit(OutputFailure& failure)
{
    // Each file replaced stays under a hidden name of its own until every
    // output is in place: a rename that fails later (an immutable KCB, an
    // I/O error) puts the earlier ones back, so that the KCB and its banks
    // stay a pair.
    std::string why;
    const bool placed = files_->Finish(why);
    std::vector<Entry> entries;
    entries.swap(entries_);
    if (!placed) {
        const auto& failures = files_->Failures();
        failure = failures.empty() ? OutputFailure{entries.empty() ? std::string() : entries.front().path, why, false}
                                   : OutputFailure{failures.front().first, failures.front().second, false};
        return false;
    }
    for (const Entry& entry : entries)
        Placed(entry.path);
    return true;
}

void OutputGroup::Drop()
{
    files_->Drop();
    entries_.clear();
}

void RemoveStraysOf(const std::string& path)
{
    PathWatch::Note(PathWatch::Channel::Outputs, path);
    const std::string folder = FileUtility::GetDirectoryPath(path);
    const std::string name = FileUtility::GetFileName(path);
    if (folder.empty())
        return;
    std::set<std::string> names;
    std::vector<std::string> leftovers;
    {
        std::lock_guard<std::mutex> guard(gScansLock);
        auto scan = gScans.find(folder);
        if (scan == gScans.end()) {
            // A look kept for the run holds only under a lock over the
            // folder: without one, another run may leave files there meanwhile.
            if (!Platform::LockHeldOver(folder)) {
                RemoveRegularFile(path + "_tmp");
                RemoveRegularFile(path + "_bak");
                return;
            }
            scan = gScans.emplace(folder, ScanFolder(folder)).first;
        }
        for (const std::string& output : {name, name + "_tmp", name + "_bak"}) {
            // What the replace through a backup of earlier runs left.
            if (output != name && scan->second.leftovers.erase(output) != 0)
                leftovers.push_back(folder + "/" + output);
            const auto found = scan->second.temporaries.find(output);
            if (found == scan->second.temporaries.end())
                continue;
            names.insert(found->second.begin(), found->second.end());
            scan->second.temporaries.erase(found);
        }
    }
    for (const std::string& leftover : leftovers)
        RemoveRegularFile(leftover);
    if (!names.empty())
        Platform::RemoveStrayTemporaries(folder, names);
}

void SetStagingFaultForTests(const Platform::WriteFaultForTests& fault) { gStagingFault.Set(fault); }

void ClearStagingFaultForTests() { gStagingFault.Clear(); }

void SetOutputPlacedHookForTests(std::function<void(const std::string& path)> hook)
{
    std::lock_guard<std::mutex> guard(gPlacedHookLock);
    gPlacedHook = std::move(hook);
}

OutputFolderLock::OutputFolderLock(const std::string& folder)
{
    if (folder.empty() || Platform::KindOfPath(folder) != Platform::FileKind::Folder ||
        Platform::LockHeldOver(folder))
        return;
    long long holder = 0;
    std::string ignored;
    lock_.Acquire(folder + "/" + kFileName, 0, holder, ignored);
}

void ForgetStrayScans()
{
    std::lock_guard<std::mutex> guard(gScansLock);
    gScans.clear();
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
