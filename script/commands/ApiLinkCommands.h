#pragma once

#include <string>
#include <vector>

#include "script/KfApiBase.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoBeatSync;
class KfOoBeatSyncLabel;
class KfOoBeatSyncParam;
class KfOoCueSynthCue;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

// Cue links and beat sync, which need more than a type and a name.
namespace Qivx::Zel2::QivKestoForge::KfApi {

class ApiCreateCueLink : public KfApiBase {
public:
    const char* GetApiName() const override { return "create_cuelink"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, QJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* owner_ = nullptr;
    KfCore::KfOoCueSynthCue* linkedCue_ = nullptr;
    KfCore::KfOoBase* link_ = nullptr;
};

class ApiCreateExternalCueLink : public KfApiBase {
public:
    const char* GetApiName() const override { return "create_external_cuelink"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, QJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* owner_ = nullptr;
    KfCore::KfOoBase* link_ = nullptr;
    std::string linkCueName_;
    unsigned int linkCueId_ = 0;
};

class ApiCreateBeatSync : public KfApiBase {
public:
    // The tempo and numerator ranges of a beat-sync point.
    static constexpr double kMinBpm = 20.0;
    static constexpr double kMaxBpm = 960.0;
    static constexpr unsigned int kMinNumerator = 1;
    static constexpr unsigned int kMaxNumerator = 32;

    const char* GetApiName() const override { return "create_beatsync"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, QJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* parent_ = nullptr;
    double startTime_ = 0.0;
    double bpm_ = 120.0;
    int numerator_ = 4;
    std::vector<int> beatPattern_;
    KfCore::KfOoBeatSyncLabel* label_ = nullptr;
    KfCore::KfOoBeatSyncParam* point_ = nullptr;
};

class ApiCreateBeatSyncTrack : public KfApiBase {
public:
    const char* GetApiName() const override { return "create_beatsynctrack"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, QJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoCueSynthCue* cue_ = nullptr;
    KfCore::KfOoBeatSyncLabel* label_ = nullptr;
    KfCore::KfOoBeatSync* track_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
