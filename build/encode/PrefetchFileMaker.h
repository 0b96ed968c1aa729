#pragma once

#include <string>

namespace Qivx::Zel2::Codecs {

// Writes the leading part of an encoded file that covers a playing time: the
// header and the whole blocks after it. The program may register the plug-in
// host's maker; the built-in one makes trimmed stream files.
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

// Copies the first bytes of an encoded stream (ZEL, XPA or WAV) that cover
// `milliseconds` of audio into `destination`, as the runtime's stream-size
// function counts them. Paths in the local 8-bit encoding. 0 made; -2 the
// source holds 2,048 bytes or less; -1 no usable size (unknown header, a
// source shorter than the size, a source that cannot be read) or the copy
// could not be written whole; the destination is then not created.
int MakeTrimmedStreamFile(const std::string& source, const std::string& destination, int milliseconds);

} // namespace Qivx::Zel2::Codecs
