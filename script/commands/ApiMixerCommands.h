#pragma once

#include <string>
#include <vector>

#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoDspBus;
class KfOoDspFxBase;
class KfOoDspSetting;
class KfOoDspSettingSnapshot;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfApi {

// One effect's counterpart in one setting of a mixer: the effect, the bus it
// goes to and the effect it goes in front of (may be null).
struct EffectTransfer {
    KfCore::KfOoDspFxBase* effect = nullptr;
    KfCore::KfOoDspBus* destinationBus = nullptr;
    KfCore::KfOoDspFxBase* destinationEffect = nullptr;
};

// Checks that the effect may go to the destination bus and finds its
// counterparts in every setting of its mixer (the snapshots in child order,
// the mixer last). False, with the reason in `message`, when it may not.
bool PrepareEffectTransfer(std::vector<EffectTransfer>& transfers, std::string& message,
                           KfCore::KfOoDspFxBase* effect, KfCore::KfOoDspBus* destinationBus,
                           KfCore::KfOoDspFxBase* destinationEffect);

// "create_mixer": a new mixer in the mixer folder.
class ApiCreateMixer : public KfApiBase {
public:
    const char* GetApiName() const override { return "create_mixer"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    std::string name_;
    KfCore::KfOoBase* created_ = nullptr;
};

// "add_bus_effect": an effect of the named type on a bus and its snapshot
// counterparts.
class ApiAddBusEffect : public KfApiBase {
public:
    const char* GetApiName() const override { return "add_bus_effect"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoDspBus* bus_ = nullptr;
    std::string effectName_;
    KfCore::KfOoBase* created_ = nullptr;
};

// "get_bus_effect": the bus's effect of the named type, or "".
class ApiGetBusEffect : public KfApiBase {
public:
    const char* GetApiName() const override { return "get_bus_effect"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoDspBus* bus_ = nullptr;
    std::string effectName_;
    KfCore::KfOoBase* found_ = nullptr;
};

// "copy_bus_effect": copies an effect to another bus of the same mixer.
class ApiCopyBusEffect : public KfApiBase {
public:
    const char* GetApiName() const override { return "copy_bus_effect"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoDspFxBase* effect_ = nullptr;
    KfCore::KfOoDspBus* destinationBus_ = nullptr;
    KfCore::KfOoDspFxBase* destinationEffect_ = nullptr;
};

// "add_mixer_bus_send": a send between two buses of one mixer.
class ApiAddMixerBusSend : public KfApiBase {
public:
    const char* GetApiName() const override { return "add_mixer_bus_send"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoDspBus* from_ = nullptr;
    KfCore::KfOoDspBus* to_ = nullptr;
    std::string level_;
};

// "remove_mixer_bus_send": removes the send between two buses, if any.
class ApiRemoveMixerBusSend : public KfApiBase {
public:
    const char* GetApiName() const override { return "remove_mixer_bus_send"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoDspBus* from_ = nullptr;
    KfCore::KfOoDspBus* to_ = nullptr;
};

// "move_bus": moves a bus before another, or last, in the mixer and in
// every snapshot.
class ApiMoveBus : public KfApiBase {
public:
    const char* GetApiName() const override { return "move_bus"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoDspBus* bus_ = nullptr;
    KfCore::KfOoDspBus* destination_ = nullptr;
};

// "sync_snapshot_effect_parameters": replaces a snapshot's effect by a copy
// of the given one.
class ApiSyncSnapshotEffectParameters : public KfApiBase {
public:
    const char* GetApiName() const override { return "sync_snapshot_effect_parameters"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoDspFxBase* effect_ = nullptr;
    KfCore::KfOoDspSettingSnapshot* snapshot_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
