#pragma once

#include <string>

#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
class KfOoDspBus;
class KfOoDspFxBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfApi {

// Moves the bus effect into the bus (before `position` when given) in the
// setting and all its snapshots, as one undo step; false, with the reason in
// `message`, when the move is refused.
bool MoveBusEffect(Core::ComponentBase* sender, KfCore::KfCoreManager& manager, KfCore::KfOoDspFxBase* effect,
                   KfCore::KfOoDspBus* destination, KfCore::KfOoDspFxBase* position, std::string& message);

// "copy_object": copies the target with everything below it under the
// destination parent.
class ApiCopyObject : public KfApiBase {
public:
    const char* GetApiName() const override { return "copy_object"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* target_ = nullptr;
    KfCore::KfOoBase* destination_ = nullptr;
    KfCore::KfOoBase* copy_ = nullptr;
};

// "move_object": moves the target under a parent, or in front of a sibling.
class ApiMoveObject : public KfApiBase {
public:
    const char* GetApiName() const override { return "move_object"; }
    void Reset() override;
    bool ParseArguments(KfApiObjectTable& table, KfApiJsonObject arguments) override;
    bool Execute(Core::ComponentBase* sender, KfCore::KfCoreManager& manager) override;
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) override;

private:
    KfCore::KfOoBase* target_ = nullptr;
    KfCore::KfOoBase* destination_ = nullptr;
    KfCore::KfOoBase* position_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
