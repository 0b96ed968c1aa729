#include "build/encode/PrefetchFileMaker.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/file/ReplacingFile.h"
#include "framework/utilities/FileUtility.h"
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
    QFile in;
    if (!SprockQt::FileUtility::OpenForReading(in, source)) {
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
    if (!in.seek(0)) {
        return -1;
    }
    // The copy takes the destination's name only once every byte has reached
    // the disk; a failed write or sync leaves no file that looks whole.
    Qivx::Platform::ReplacingFile out(destination);
    if (!out.Open()) {
        return -1;
    }
    for (qint64 left = needed; left > 0;) {
        const QByteArray piece = in.read(std::min<qint64>(left, 10240));
        if (piece.isEmpty() || !out.Write(piece.constData(), std::size_t(piece.size()))) {
            return -1;
        }
        left -= piece.size();
    }
    return out.Commit() ? 0 : -1;
}

} // namespace Qivx::Zel2::Codecs
