#include "build/encode/WstmWrapper.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unordered_map>
#include <vector>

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
    void Drop(WstmObj* handle)
    {
        Take();
        auto found = mImages.find(handle);
        std::vector<char> bytes;
        if (found != mImages.end()) {
            bytes.swap(found->second);
            mImages.erase(found);
        }
        Give();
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

} // namespace

void WstmDeleter::operator()(WstmObj* handle) const
{
    WSTM_Close(handle);
    Images().Drop(handle);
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
    // A folder opens as a stream on some systems and fails only when read.
    std::error_code ignored;
    std::ifstream file;
    if (std::filesystem::is_regular_file(path, ignored)) {
        file.open(path, std::ios::binary);
    }
    if (!file.is_open() || !file) {
        std::cerr << "[WstmWrapper] Can't Open File : " << path << std::endl;
        return {};
    }
    // One read of the whole file.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    std::vector<char> bytes(size > 0 ? std::size_t(size) : 0);
    if (size < 0 || !file.read(bytes.data(), std::streamsize(bytes.size()))) {
        std::cerr << "[WstmWrapper] Can't Open File : " << path << std::endl;
        return {};
    }
    file.close();
    WstmObj* handle = WSTM_OpenRefMem(bytes.data(), std::int64_t(bytes.size()));
    if (handle == nullptr) {
        std::cerr << "[WstmWrapper] Failed WSTM_OpenRefMem : " << path << std::endl;
        return {};
    }
    // The vector's buffer moves into the table unchanged, so the handle's
    // pointer into it stays valid.
    Images().Store(handle, std::move(bytes));
    return Wrap(handle);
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
