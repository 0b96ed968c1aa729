#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "build/encode/QivKestoCodecs.h"

class QLibrary;

namespace Qivx::Zel2::Codecs {

// One encoder library the registry knows (HE-VAG only).
struct EncoderDescription {
    std::string Name;
    std::string Path;
    std::uint32_t CodecNumber = 0;
    bool Found = false;
    bool Is64Bit = false;
    std::string Version;
    HeVagEntryPoints EntryPoints;
};

// The encoder libraries, found once at start-up and read only afterwards.
class EncoderLibraryRegistry {
public:
    // The libraries stay loaded for the process.
    static EncoderLibraryRegistry& Instance();

    // Finds the libraries of the plug-in folder. The AAC library, which
    // brings a media framework of a hundred libraries with it, is loaded by
    // the first question about it (an AAC encode), not by every build.
    void Load();
    bool IsLibraryLoaded(const std::string& name) const;
    QLibrary* FindLibrary(const std::string& text) const;
    const EncoderDescription* FindDescription(std::uint32_t codecNumber) const;

private:
    // The AAC library, loaded once; null when it is absent or does not load.
    QLibrary* AacLibrary() const;

    std::vector<std::unique_ptr<QLibrary>> mLibraries;
    std::vector<std::unique_ptr<EncoderDescription>> mDescriptions;
    std::string mAacPath;
    mutable std::once_flag mAacOnce;
    mutable std::unique_ptr<QLibrary> mAac;
};

void LoadEncoderLibraries();
// The tool root's "plugins/Encoder" when it exists, else the folder the
// build put its own encoder programs in; a folder set here wins.
std::string GetEncoderPluginFolder();
void SetEncoderPluginFolder(const std::string& folder);
std::unique_ptr<EncoderDescription> CreateEncoderDescription(const std::string& libraryPath);

// Each answers 0 on success. Programs run from the plug-in folder by absolute
// path; one that does not start, crashes or outlives the time limit answers
// the process runner's codes, never 0. The key goes to our own programs on
// standard input only.
int EncodeZel(const std::string& input, const std::string& output, const ZELEncodeParameters& parameters,
              std::uint64_t key, EncoderMessageCallback callback);
int EncodeXpa(const std::string& input, const std::string& output, const XPAEncodeParameters& parameters,
              std::uint64_t key, EncoderMessageCallback callback);
int EncodeAac(const std::string& input, const std::string& output, const AACEncodeParameters& parameters,
              std::uint64_t key, EncoderMessageCallback callback, void* context);
int EncodeAtrac9(const std::string& input, const std::string& output,
                 const QivKestoCodecAtrac9EncodeParameters& parameters, std::uint64_t key,
                 EncoderMessageCallback callback, void* context);
int EncodeHeVag(const std::string& input, const std::string& output, QivKestoCodecHeVagEncodeParameters& parameters,
                std::uint64_t key, EncoderMessageCallback callback, void* context);
int EncodeOpus(const std::string& input, const std::string& output, const QivKestoCodecOpusEncodeParameters& parameters,
               std::uint64_t key, EncoderMessageCallback callback, void* context);
// The callback hears why an output could not be written.
int EncodeWav(const std::string& input, const std::string& output, const QivKestoCodecWavEncodeParameters& parameters,
              EncoderMessageCallback callback = nullptr);

} // namespace Qivx::Zel2::Codecs
