#include "build/encode/PrefetchFileMaker.h"

#include <QFile>
#include <QSaveFile>
#include <atomic>
#include <cstdint>

namespace Qivx::Zel2::Codecs {

namespace {

class ZelPrefetchFileMaker final : public IPrefetchFileMaker {
public:
    int MakePrefetchFile(const std::string& encodedPath, const std::string& prefetchPath, int milliseconds) override
    {
        QFile in(QString::fromLocal8Bit(encodedPath.c_str()));
        if (!in.open(QIODevice::ReadOnly)) {
            return -1;
        }
        if (in.size() <= 2048) {
            return -2;
        }
        QByteArray head = in.read(2048);
        auto byte = [&](int at) { return std::uint32_t(std::uint8_t(head[at])); };
        if (byte(0) != 0x80 || byte(1) != 0x00 || byte(5) != 18 || byte(7) == 0) {
            return -1;
        }
        std::int64_t headerBytes = std::int64_t((byte(2) << 8) | byte(3)) + 4;
        std::int64_t channels = byte(7);
        std::int64_t rate = (byte(8) << 24) | (byte(9) << 16) | (byte(10) << 8) | byte(11);
        std::int64_t samples = (std::int64_t(std::max(milliseconds, 0)) * rate + 999) / 1000;
        std::int64_t needed = headerBytes + (samples + 31) / 32 * 18 * channels;
        if (in.size() < needed) {
            return -1;
        }
        in.seek(0);
        QSaveFile out(QString::fromLocal8Bit(prefetchPath.c_str()));
        if (!out.open(QIODevice::WriteOnly)) {
            return -1;
        }
        for (std::int64_t left = needed; left > 0;) {
            QByteArray piece = in.read(std::min<std::int64_t>(left, 10240));
            if (piece.isEmpty() || out.write(piece) != piece.size()) {
                out.cancelWriting();
                return -1;
            }
            left -= piece.size();
        }
        return out.commit() ? 0 : -1;
    }
};

ZelPrefetchFileMaker gBuiltIn;
std::atomic<IPrefetchFileMaker*> gMaker{nullptr};

} // namespace

void SetPrefetchFileMaker(IPrefetchFileMaker* maker) { gMaker.store(maker); }

IPrefetchFileMaker& GetPrefetchFileMaker()
{
    IPrefetchFileMaker* maker = gMaker.load();
    return maker != nullptr ? *maker : gBuiltIn;
}

} // namespace Qivx::Zel2::Codecs
