#include "build/pack/WaveBankPacker.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "build/pack/Afs2Format.h"
#include "platform/file/ReplacingFile.h"
#include "platform/file/ReadingFile.h"
#include "platform/signal/Interrupts.h"

namespace qiv::pack {

namespace {

// Texts of the last pack and of the last header planning. The build runs its
// packs one after another, so neither list needs a lock.
std::vector<std::string>& PackErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

std::vector<std::string>& HeaderErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

constexpr std::size_t kMaxPathLength = 259;
// Pieces of 4 MiB take a few milliseconds each, so that Ctrl+C or SIGTERM
// held back by the program ends the pack at once; the archive's bytes do
// not depend on them.
constexpr std::uint64_t kCopyPiece = std::uint64_t{4} << 20;
// Contents a pack keeps open between measuring and reading them.
constexpr std::size_t kKeptOpenContents = 64;

std::mutex gPieceHookLock;
std::function<void(const std::string&)> gPieceHook;

void BeforePiece(const std::string& content)
{
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> guard(gPieceHookLock);
        hook = gPieceHook;
    }
    if (hook)
        hook(content);
}

// An interrupt ends the writer as a failure of its own: the archive is
// dropped and nothing is said on the standard output.
struct Interrupted {
    int signal = 0;
};

void StopIfInterrupted()
{
    if (const int signal = Qivx::Platform::PendingInterrupt())
        throw Interrupted{signal};
}

void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t MaxOffset(std::uint16_t offsetSize)
{
    return offsetSize == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * offsetSize)) - 1;
}

} // namespace

namespace format {

std::vector<std::string> GetHeaderErrors()
{
    return HeaderErrors();
}

std::unique_ptr<HeaderInfo> PlanHeader(const FileInfo* records, std::int64_t count, std::uint32_t alignment,
                                       std::uint16_t idSize, std::uint16_t offsetSize, std::uint16_t keyValue)
{
    std::vector<std::string>& errors = HeaderErrors();
    errors.clear();
    const auto fail = [&errors](std::initializer_list<std::string> texts) {
        errors.insert(errors.end(), texts.begin(), texts.end());
        return nullptr;
    };
    if (records == nullptr)
        return fail({"AFS2Error : FileInfo is Null."});
    if (count < 0)
        return fail({"AFS2Error : Can't cast int32_t to uint32_t"});
    if (count == 0)
        return fail({"AFS2Error : not contents"});
    const std::uint16_t align = static_cast<std::uint16_t>(alignment);
    if (align == 0)
        return fail({"AFS2Error : alignment is 0"});
    if (!IsValidOffsetSize(offsetSize))
        return fail({"AFS2Error : offset is 0"});
    if (!IsValidIdSize(idSize))
        return fail({"AFS2Error : is is 0"});

    std::vector<FileInfo> sorted;
    try {
        sorted.assign(records, records + count);
    } catch (const std::exception&) {
        return fail({"AFS2Error : Failed to MakeContentsList"});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FileInfo& a, const FileInfo& b) { return a.id < b.id; });

    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].id == sorted[i - 1].id)
            return fail({"AFS2Error : duplicate ID" + std::to_string(sorted[i].id),
                         "AFS2Error : Include Invalid ID Contents"});
    }
    const std::int64_t maxId = idSize == 2 ? 32767 : 2147483647;
    for (const FileInfo& record : sorted) {
        if (record.id < 0 || record.id > maxId)
            return fail({"AFS2Error : out range ID", "AFS2Error : Include Invalid ID Contents"});
    }

    bool badPath = false;
    for (const FileInfo& record : sorted) {
        if (record.path.empty()) {
            badPath = true;
        } else if (record.path.size() > kMaxPathLength) {
            badPath = true;
            errors.push_back("invalid path -> " + record.path);
        }
    }
    if (badPath)
        return fail({"AFS2Error : Include Invalid Path Contents"});

    const std::uint64_t n = sorted.size();
    const std::optional<std::uint64_t> headerSize = Afs2HeaderSize(n, idSize, offsetSize);
    if (!headerSize)
        return nullptr;

    const std::uint64_t maxOffset = MaxOffset(offsetSize);
    std::vector<std::uint64_t> offsets{*headerSize};
    if (*headerSize > maxOffset)
        return nullptr;
    for (const FileInfo& record : sorted) {
        const std::optional<std::uint64_t> start = AlignUp(offsets.back(), align);
        if (!start || *start > maxOffset || record.size > maxOffset - *start)
            return nullptr;
        offsets.push_back(*start + record.size);
    }

    auto header = std::make_unique<HeaderInfo>();
    std::vector<std::uint8_t>& bytes = header->bytes;
    bytes.reserve(*headerSize);
    for (const char c : kAfs2Magic) // a loop: g++ 12 warns wrongly on a range insert into an empty vector
        bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(kAfs2Version);
    bytes.push_back(static_cast<std::uint8_t>(offsetSize));
    bytes.push_back(static_cast<std::uint8_t>(idSize));
    bytes.push_back(0);
    PutLittleEndian(bytes, n, 4);
    PutLittleEndian(bytes, align, 2);
    PutLittleEndian(bytes, keyValue, 2);
    for (const FileInfo& record : sorted)
        PutLittleEndian(bytes, static_cast<std::uint64_t>(record.id), idSize);
    for (const std::uint64_t offset : offsets)
        PutLittleEndian(bytes, offset, offsetSize);
    for (const FileInfo& record : sorted)
        header->contents.push_back({record.path, record.size});
    header->alignment = align;
    return header;
}

} // namespace format

Packer::~Packer() = default;

PackerImpl::PackerImpl() = default;

PackerImpl::~PackerImpl()
{
    // Waits for a task still running; its exception, if any, is dropped.
    if (task_.valid())
        task_.wait();
}

bool PackerImpl::Start(const char* outputPath, const format::HeaderInfo* header, const format::FooterInfo* footer)
{
    if (outputPath == nullptr || header == nullptr || footer == nullptr)
        return false;
    outputPath_ = outputPath;
    header_ = header;
    footer_ = footer;
    state_ = kPackerRunning;
    total_ = static_cast<std::uint32_t>(header->contents.size());
    done_ = 0;
    task_ = std::async(std::launch::deferred, [this] { Write(); });
    return true;
}

PackerStatus PackerImpl::GetStatus() const
{
    return PackerStatus{1, done_.load(), total_, state_.load()};
}

std::uint32_t PackerImpl::Wait()
{
    try {
        std::future<void> task = std::move(task_);
        task.get();
    } catch (const Interrupted& interrupted) {
        state_ = kPackerFailed;
        error_ = std::string("Interrupted (") + Qivx::Platform::InterruptName(interrupted.signal) + ")";
    } catch (const std::exception& error) {
        state_ = kPackerFailed;
        error_ = error.what();
        std::cout << "PackerImpl exception: " << error.what() << '\n';
    }
    return state_.load();
}

void PackerImpl::Write()
{
    try {
        // Written beside the bank under a name of its own, never through a
        // link, and in place only once every byte reached the disk.
        Qivx::Platform::ReplacingFile out(outputPath_);
        if (outputs_ != nullptr && outputs_->deferCommit)
            out.DeferCommit();
        const auto put = [&](const char* data, std::uint64_t size) {
            if (!out.Write(data, static_cast<std::size_t>(size)))
                throw std::runtime_error("cannot write " + outputPath_ + ": " + out.GetError());
            if (outputs_ == nullptr)
                return;
            // A copy that cannot be written fails on its own; its caller
            // sees why. The archive goes on.
            for (Qivx::Platform::ReplacingFile* copy : outputs_->copies)
                if (!copy->Failed())
                    (void)copy->Write(data, static_cast<std::size_t>(size));
            if (outputs_->onBytes)
                outputs_->onBytes(data, static_cast<std::size_t>(size));
        };
        if (!out.Open())
            throw std::runtime_error("cannot write " + outputPath_ + ": " + out.GetError());
        std::uint64_t position = 0;
        const auto pad = [&](std::uint64_t alignment) {
            const std::uint64_t target = format::AlignUp(position, alignment).value_or(position);
            static const char zeros[64] = {};
            while (position < target) {
                const std::uint64_t piece = std::min<std::uint64_t>(target - position, sizeof zeros);
                put(zeros, piece);
                position += piece;
            }
        };
        put(reinterpret_cast<const char*>(header_->bytes.data()), header_->bytes.size());
        position += header_->bytes.size();

        // Each byte is read into it before it is written out: never cleared.
        std::unique_ptr<char[]> buffer;
        std::size_t bufferSize = 0;
        const bool keptOpen = opened_ != nullptr && opened_->size() == header_->contents.size();
        for (std::size_t index = 0; index < header_->contents.size(); ++index) {
            const format::ContentInfo& content = header_->contents[index];
            Qivx::Platform::ReadingFile* kept = keptOpen ? (*opened_)[index].get() : nullptr;
            if (content.size != 0) {
                Qivx::Platform::ReadingFile own;
                if (kept == nullptr || !kept->IsOpen()) {
                    if (!own.Open(content.path, content.size))
                        throw std::runtime_error(own.GetError());
                }
                Qivx::Platform::ReadingFile& in = own.IsOpen() ? own : *kept;
                pad(header_->alignment);
                const auto wanted = static_cast<std::size_t>(std::min(content.size, kCopyPiece));
                if (wanted > bufferSize) {
                    buffer = std::make_unique_for_overwrite<char[]>(wanted);
                    bufferSize = wanted;
                }
                std::uint64_t left = content.size;
                while (left > 0) {
                    StopIfInterrupted();
                    BeforePiece(content.path);
                    const std::uint64_t piece = std::min<std::uint64_t>(left, wanted);
                    if (!in.ReadAt(content.size - left, buffer.get(), static_cast<std::size_t>(piece)))
                        throw std::runtime_error(content.path + " is shorter than when it was measured");
                    put(buffer.get(), piece);
                    position += piece;
                    left -= piece;
                }
            }
            if (kept != nullptr)
                kept->Close();
            ++done_;
        }
        if (!footer_->bytes.empty()) {
            pad(std::max<std::uint64_t>(footer_->alignment, 1));
            put(reinterpret_cast<const char*>(footer_->bytes.data()), footer_->bytes.size());
        }
        StopIfInterrupted();
        if (!out.Commit())
            throw std::runtime_error("cannot write " + outputPath_ + ": " + out.GetError());
        state_ = kPackerFinished;
    } catch (...) {
        state_ = kPackerFailed;
        throw;
    }
}

std::unique_ptr<Packer> CreatePacker()
{
    return std::make_unique<PackerImpl>();
}

std::vector<std::string> GetPackErrors()
{
    return PackErrors();
}

void SetPackPieceHookForTests(std::function<void(const std::string& content)> hook)
{
    std::lock_guard<std::mutex> guard(gPieceHookLock);
    gPieceHook = std::move(hook);
}

std::int32_t PackKwbFile(std::vector<std::string> paths, std::string outputPath, std::int32_t alignment,
                         std::uint16_t idSize, std::uint16_t offsetSize, std::uint16_t keyValue,
                         const PackOutputs& outputs)
{
    std::vector<std::string>& errors = PackErrors();
    errors.clear();
    if (!format::IsValidIdSize(idSize))
        return kPackBadIdSize;
    if (!format::IsValidOffsetSize(offsetSize))
        return kPackBadOffsetSize;

    std::vector<format::FileInfo> records;
    // The bytes packed are those of the file that was measured, through the
    // same opening; past the first few the files are opened again at their
    // turn, so that a bank of many files holds few descriptors.
    std::vector<std::unique_ptr<Qivx::Platform::ReadingFile>> opened;
    bool failed = false;
    for (const std::string& path : paths) {
        if (path.empty())
            continue;
        // Only a regular file: a FIFO would block the open, a device give
        // bytes without end.
        auto probe = std::make_unique<Qivx::Platform::ReadingFile>();
        if (!probe->Open(path, std::numeric_limits<std::uint64_t>::max())) {
            errors.push_back("Failed to read encoded file. : " + path);
            if (probe->Failure() != Qivx::Platform::ReadFailure::Missing)
                errors.push_back(probe->GetError());
            failed = true;
            continue;
        }
        records.push_back({static_cast<std::int32_t>(records.size()), path, probe->Size()});
        if (opened.size() >= kKeptOpenContents)
            probe.reset();
        opened.push_back(std::move(probe));
    }
    if (failed || records.empty())
        return kPackNoContent;

    const std::unique_ptr<format::HeaderInfo> header =
        format::PlanHeader(records.data(), static_cast<std::int64_t>(records.size()),
                           static_cast<std::uint32_t>(alignment), idSize, offsetSize, keyValue);
    if (header == nullptr) {
        std::string joined;
        for (const std::string& text : format::GetHeaderErrors())
            joined += text + '\n';
        errors.push_back(joined);
        return kPackBadHeader;
    }

    const format::FooterInfo footer;
    std::unique_ptr<PackerImpl> packer;
    try {
        packer = std::make_unique<PackerImpl>();
    } catch (const std::bad_alloc&) {
        return kPackNoPacker;
    }
    packer->SetOutputs(&outputs);
    packer->SetOpenedContents(&opened);
    std::uint32_t state = kPackerFailed;
    if (packer->Start(outputPath.c_str(), header.get(), &footer))
        state = packer->Wait();
    if (state == kPackerFinished)
        return kPackOk;
    errors.push_back(outputPath);
    if (!packer->GetError().empty())
        errors.push_back(packer->GetError());
    return kPackWriteFailed;
}

} // namespace qiv::pack
