#include "build/encode/PrefetchFileMaker.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "runtime/stream/QivStreamBytes.h"

namespace Qivx::Zel2::Codecs {

namespace {

class TrimmedStreamFileMaker final : public IPrefetchFileMaker {
public:
    int MakePrefetchFile(const std::string& encodedPath, const std::string& prefetchPath, int milliseconds) override
    {
        return MakeTrimmedStreamFile(encodedPath, prefetchPath, milliseconds);
    }
};

TrimmedStreamFileMaker gBuiltIn;
std::atomic<IPrefetchFileMaker*> gMaker{nullptr};

} // namespace

void SetPrefetchFileMaker(IPrefetchFileMaker* maker) { gMaker.store(maker); }

IPrefetchFileMaker& GetPrefetchFileMaker()
{
    IPrefetchFileMaker* maker = gMaker.load();
    return maker != nullptr ? *maker : gBuiltIn;
}

int MakeTrimmedStreamFile(const std::string& source, const std::string& destination, int milliseconds)
{
    QFile in(QString::fromLocal8Bit(source.c_str()));
    if (!in.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const qint64 size = in.size();
    if (size <= 2048) {
        return -2;
    }
    const QByteArray head = in.read(2048);
    const std::int32_t needed = CalcStreamBytesForTime(head.constData(), std::int32_t(head.size()), milliseconds);
    if (needed <= 0 || needed > size) {
        return -1;
    }
    in.seek(0);
    // The copy takes the destination's name only once every byte is written.
    QSaveFile out(QString::fromLocal8Bit(destination.c_str()));
    if (!out.open(QIODevice::WriteOnly)) {
        return -1;
    }
    for (qint64 left = needed; left > 0;) {
        const QByteArray piece = in.read(std::min<qint64>(left, 10240));
        if (piece.isEmpty() || out.write(piece) != piece.size()) {
            out.cancelWriting();
            return -1;
        }
        left -= piece.size();
    }
    return out.commit() ? 0 : -1;
}

} // namespace Qivx::Zel2::Codecs
