#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct QivKestoPreviewInterface;

namespace Qivx::Zel2::QivKestoForge::KfPreview {

class KfPreviewPlayerInfo;

// The player that previews single wave files: the target reads the file
// itself, told its format, channels and rate, which are read here once per
// file.
class KfPreviewWaveformPlayer {
public:
    struct KnownFile {
        std::int32_t format = 0; // the wave-stream reader's file type
        std::int32_t channels = 0;
        std::int32_t samplingRate = 0;
        std::string path;
    };

    // A null client detaches: id 0, no client, no player.
    void Attach(std::int32_t connectionId, QivKestoPreviewInterface* client, std::shared_ptr<KfPreviewPlayerInfo> player);
    // Configures the player for the file; false when its header cannot be
    // read.
    bool PlayFile(const std::string& path);
    void Start();
    void Stop();

    std::int32_t GetConnectionId() const { return connectionId_; }
    const std::vector<KnownFile>& GetKnownFiles() const { return knownFiles_; }

private:
    void Configure(const KnownFile& file);
    bool Usable() const { return client_ != nullptr && connectionId_ > 0; }

    std::int32_t connectionId_ = 0;
    QivKestoPreviewInterface* client_ = nullptr;
    std::shared_ptr<KfPreviewPlayerInfo> player_;
    std::vector<KnownFile> knownFiles_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfPreview
