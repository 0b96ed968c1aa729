#include "script/commands/ApiObjectReplyCommand.h"

#include "script/KfApiJsonWriter.h"
#include "script/KfApiObjectTable.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

bool ApiObjectReplyCommand::WriteResponse(KfApiObjectTable& table, KfApiJsonWriter& writer)
{
    WriteSuccess(writer);
    writer.Write("data", table.GetObjectId(result_));
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
