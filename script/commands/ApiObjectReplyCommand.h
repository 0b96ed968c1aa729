#pragma once

#include "script/KfApiBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoBase;
}

namespace Qivx::Zel2::QivKestoForge::KfApi {

// A command whose reply's "data" is the id of one object: the one it made or
// found, "" when it found none.
class ApiObjectReplyCommand : public KfApiBase {
public:
    bool WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer) final;

protected:
    // What the reply names; each command's Reset clears it.
    KfCore::KfOoBase* result_ = nullptr;
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
