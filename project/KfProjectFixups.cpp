#include "project/KfProjectFixups.h"

#include <random>

#include "project/KfModelIncludes.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

unsigned short GenerateRandomHash16()
{
    std::random_device device;
    std::mt19937 engine(device());
    return static_cast<unsigned short>(engine() & 0xFFFFu);
}

bool RenewKwbHash(KfOoCueSheet* cueSheet, bool force)
{
    if (!cueSheet || (cueSheet->GetKwbHash() != 0 && !force))
        return false;
    unsigned short hash = GenerateRandomHash16();
    if (hash == cueSheet->GetKwbHash())
        return false;
    cueSheet->SetKwbHash(hash);
    return true;
}

bool ConvertOldEncryptionKeyType(KfOoCueSheet* cueSheet)
{
    if (!cueSheet)
        return false;
    const int type = static_cast<int>(cueSheet->GetEncryptionKeyType());
    if (type != 3 && type != 4)
        return false;
    cueSheet->SetEncryptionKeyType(static_cast<EncryptionKeyType>(type - 2));
    return true;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
