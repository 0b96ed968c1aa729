#include "build/encode/WstmWrapper.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/file/ReadingFile.h"

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

namespace {

// One token guards the table of file images: 1 free, 0 taken.
class ImageTable {
public:
    void Store(WstmObj* handle, std::vector<char> bytes)
    {
        Take();
        mImages[handle] = std::move(bytes);
        Give();
    }
    // The handle's image, out of the table (freed by the caller).
    std::vector<char> Release(WstmObj* handle)
    {
        Take();
        auto found = mImages.find(handle);
        std::vector<char> bytes;
        if (found != mImages.end()) {
            bytes.swap(found->second);
            mImages.erase(found);
        }
        Give();
        return bytes;
    }

private:
    void Take()
    {
        while (mToken.exchange(0) == 0) {
            mToken.wait(0);
        }
    }
    void Give()
    {
        mToken.store(1);
        mToken.notify_one();
    }

    std::atomic<std::uint8_t> mToken{1};
    std::unordered_map<WstmObj*, std::vector<char>> mImages;
};

ImageTable& Images()
{
    static ImageTable table;
    return table;
}

std::mutex gCreateMutex;
std::weak_ptr<WstmWrapper> gInstance;

// Chunks after the samples larger than this are not read: marker, label and
// loop chunks are far smaller, and the image stays bounded.
constexpr std::uint64_t kLargestTrailingChunk = std::uint64_t{1} << 20;
constexpr std::uint64_t kLargestTrailingChunks = std::uint64_t{16} << 20;

std::uint32_t LittleEndian32(const char* bytes)
{
    const auto byte = [bytes](int i) { return std::uint32_t(static_cast<unsigned char>(bytes[i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

void PutLittleEndian32(char* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>(value >> (8 * i));
    }
}

bool ReadAt(Platform::ReadingFile& file, std::uint64_t at, std::uint64_t count, std::vector<char>& into)
{
    const std::size_t start = into.size();
    into.resize(start + std::size_t(count));
    return file.ReadAt(at, into.data() + start, std::size_t(count));
}

// Larger than any RIFF or RF64 source a project holds.
constexpr std::uint64_t kMostSourceBytes = std::uint64_t{16} << 30;

void SayCannotOpen(const std::string& path, const Platform::ReadingFile& file)
{
    std::cerr << "[WstmWrapper] Can't Open File : " << path;
    if (file.Failure() != Platform::ReadFailure::Missing && !file.GetError().empty())
        std::cerr << " (" << file.GetError() << ")";
    std::cerr << std::endl;
}

// The image of OpenWithoutSamples and the length it stands for.
struct ChunkImage {
    std::vector<char> Bytes;
    std::int64_t Length = 0;
};

// Where the chunk after the one at `at` begins, as the reader steps: chunks
// keep an even length.
std::uint64_t NextChunk(std::uint64_t at, std::uint32_t size) { return at + 8 + size + (size & 1u); }

// None when the file is no RIFF image whose "data" chunk the reader finds.
std::optional<ChunkImage> ReadChunksWithoutSamples(Platform::ReadingFile& file, std::uint64_t fileSize)
{
    ChunkImage image;
    if (fileSize < 12 || !ReadAt(file, 0, 12, image.Bytes) || std::memcmp(image.Bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(image.Bytes.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    // Chunks count as far as the reader takes them: within the file and
    // within the RIFF chunk.
    const std::uint64_t end =
        std::min<std::uint64_t>(fileSize, std::uint64_t(LittleEndian32(image.Bytes.data() + 4)) + 8);
    char chunk[8] = {};
    const auto chunkAt = [&](std::uint64_t at) { return at + 8 <= end && file.ReadAt(at, chunk, 8); };
    std::uint64_t data = 12;
    for (; chunkAt(data) && std::memcmp(chunk, "data", 4) != 0; data = NextChunk(data, LittleEndian32(chunk + 4))) {
    }
    if (data + 8 > end || std::memcmp(chunk, "data", 4) != 0 || !ReadAt(file, 12, data - 12, image.Bytes)) {
        return std::nullopt;
    }
    const std::uint32_t dataSize = LittleEndian32(chunk + 4);
    // Whole chunks after the samples, but not a second format or sample
    // chunk: the first ones describe the samples, as for the encoder. A
    // chunk cut off by the end of the file is left out.
    std::uint64_t taken = 0;
    for (std::uint64_t at = NextChunk(data, dataSize); chunkAt(at); at = NextChunk(at, LittleEndian32(chunk + 4))) {
        const std::uint32_t size = LittleEndian32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0 || std::memcmp(chunk, "fmt ", 4) == 0 || at + 8 + size > end ||
            size > kLargestTrailingChunk || taken + size > kLargestTrailingChunks) {
            continue;
        }
        const std::size_t start = image.Bytes.size();
        if (!ReadAt(file, at, 8 + size, image.Bytes)) {
            return std::nullopt;
        }
        // The padding byte, which the file may lack at its end.
        image.Bytes.resize(start + std::size_t(NextChunk(0, size)), 0);
        taken += size;
    }
    // The sample chunk's header ends the image; its samples stay in the file.
    const char header[4] = {'d', 'a', 't', 'a'};
    image.Bytes.insert(image.Bytes.end(), header, header + 4);
    image.Bytes.resize(image.Bytes.size() + 4);
    PutLittleEndian32(image.Bytes.data() + image.Bytes.size() - 4, dataSize);
    image.Length = std::int64_t(image.Bytes.size() + (fileSize - (data + 8)));
    PutLittleEndian32(image.Bytes.data() + 4,
                      std::uint32_t(std::min<std::uint64_t>(std::uint64_t(image.Length) - 8, 0xFFFFFFFFu)));
    return image;
}

} // namespace

void WstmDeleter::operator()(WstmObj* handle) const
{
    // Out of the table while the handle is still this stream's: once it is
    // closed, another thread's open may get the same handle and store its
    // own image under it. The bytes outlive the stream that reads them.
    const std::vector<char> image = Images().Release(handle);
    WSTM_Close(handle);
}

WstmWrapper::WstmWrapper() { WSTM_Initialize(); }

WstmWrapper::~WstmWrapper() { WSTM_Finalize(); }

std::shared_ptr<WstmWrapper> WstmWrapper::GetInstance()
{
    // The weak pointer is read and replaced under one lock: reading it while
    // another thread replaces it is a race.
    std::lock_guard lock(gCreateMutex);
    if (auto held = gInstance.lock()) {
        return held;
    }
    std::shared_ptr<WstmWrapper> created(new WstmWrapper());
    created->mSelf = created;
    gInstance = created;
    return created;
}

WstmSharedHandle WstmWrapper::Wrap(WstmObj* handle)
{
    if (handle == nullptr) {
        return {};
    }
    // Throws std::bad_weak_ptr when the wrapper has no owner any more.
    return WstmSharedHandle(handle, WstmDeleter{std::shared_ptr<WstmWrapper>(mSelf)});
}

WstmSharedHandle WstmWrapper::Open(const std::string& path)
{
    // Only a regular file, and no more than its size: a device at the path
    // would give bytes without end, a FIFO block the open.
    Platform::ReadingFile file;
    std::vector<char> bytes;
    if (!file.Open(path, kMostSourceBytes) || !file.ReadAll(bytes)) {
        SayCannotOpen(path, file);
        return {};
    }
    file.Close();
    const auto length = std::int64_t(bytes.size());
    return Keep(std::move(bytes), length, path);
}

WstmSharedHandle WstmWrapper::Keep(std::vector<char> bytes, std::int64_t length, const std::string& path)
{
    WstmObj* handle = WSTM_OpenRefMemHeader(bytes.data(), std::int64_t(bytes.size()), length);
    if (handle == nullptr) {
        std::cerr << "[WstmWrapper] Failed WSTM_OpenRefMem : " << path << std::endl;
        return {};
    }
    // The vector's buffer moves into the table unchanged, so the handle's
    // pointer into it stays valid.
    Images().Store(handle, std::move(bytes));
    return Wrap(handle);
}

WstmSharedHandle WstmWrapper::OpenWithoutSamples(const std::string& path)
{
    Platform::ReadingFile file;
    if (!file.Open(path, kMostSourceBytes)) {
        SayCannotOpen(path, file);
        return {};
    }
    std::optional<ChunkImage> image = ReadChunksWithoutSamples(file, file.Size());
    if (!image) {
        file.Close();
        return Open(path);
    }
    return Keep(std::move(image->Bytes), image->Length, path);
}

WstmSharedHandle WstmWrapper::OpenRefMem(const void* block, std::int64_t length)
{
    return Wrap(WSTM_OpenRefMem(block, length));
}

WstmSharedHandle WstmWrapper::OpenRefMemHeader(const void* block, std::int64_t blockLength, std::int64_t length)
{
    return Wrap(WSTM_OpenRefMemHeader(block, blockLength, length));
}

WstmSharedHandle WstmWrapper::CreateRefMem(void* block, std::int64_t length, std::int32_t samplingRate,
                                           std::int32_t channels, std::int32_t bitsWithFlags, std::int64_t frames,
                                           std::int32_t fileType)
{
    return Wrap(WSTM_CreateRefMem(block, length, samplingRate, channels, bitsWithFlags, frames, fileType));
}

std::int64_t WaveImageSize(std::int64_t headerLength, std::int64_t channels, std::int64_t bits, std::int64_t frames)
{
    return headerLength + channels * (((bits & 0xFFFF) + 7) / 8) * frames + 36;
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
