#pragma once

#include <string>

namespace Qivx::Zel2::Codecs {

// Writes the leading part of an encoded file that covers a playing time: the
// header and the whole blocks after it. The program may register the plug-in
// host's maker; the built-in one knows the ZEL layout.
class IPrefetchFileMaker {
public:
    virtual ~IPrefetchFileMaker() = default;
    // 0 made; -2 the encoded file is 2,048 bytes or less; -1 its header is
    // not recognised or it is shorter than the part needed.
    virtual int MakePrefetchFile(const std::string& encodedPath, const std::string& prefetchPath,
                                 int milliseconds) = 0;
};

// None restores the built-in maker. The maker is not owned.
void SetPrefetchFileMaker(IPrefetchFileMaker* maker);
IPrefetchFileMaker& GetPrefetchFileMaker();

} // namespace Qivx::Zel2::Codecs
