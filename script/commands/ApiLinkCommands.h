#pragma once

#include <string>
#include <vector>

#include "script/commands/ApiObjectReplyCommand.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoBeatSyncLabel;
class KfOoCueSynthCue;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// Cue links and beat sync, which need more than a type and a name.
namespace Qivx::Zel2::QivKestoForge::KfApi {

class ApiCreateCueLink : public ApiObjectReplyCommand {
public:
    const char* GetApiName() const override { return "create_cuelink"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    KfCore::KfOoBase* owner_ = nullptr;
    KfCore::KfOoCueSynthCue* linkedCue_ = nullptr;
};

class ApiCreateExternalCueLink : public ApiObjectReplyCommand {
public:
    const char* GetApiName() const override { return "create_external_cuelink"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    KfCore::KfOoBase* owner_ = nullptr;
    std::string linkCueName_;
    unsigned int linkCueId_ = 0;
};

class ApiCreateBeatSync : public ApiObjectReplyCommand {
public:
    // The tempo and numerator ranges of a beat-sync point.
    static constexpr double kMinBpm = 20.0;
    static constexpr double kMaxBpm = 960.0;
    static constexpr unsigned int kMinNumerator = 1;
    static constexpr unsigned int kMaxNumerator = 32;

    const char* GetApiName() const override { return "create_beatsync"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    KfCore::KfOoBase* parent_ = nullptr;
    double startTime_ = 0.0;
    double bpm_ = 120.0;
    int numerator_ = 4;
    std::vector<int> beatPattern_;
    KfCore::KfOoBeatSyncLabel* label_ = nullptr;
};

class ApiCreateBeatSyncTrack : public ApiObjectReplyCommand {
public:
    const char* GetApiName() const override { return "create_beatsynctrack"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;

private:
    KfCore::KfOoCueSynthCue* cue_ = nullptr;
    KfCore::KfOoBeatSyncLabel* label_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
