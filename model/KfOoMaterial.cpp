#include "model/KfOoMaterial.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

// No class of this family names its file yet.
const std::string& NoManagedFile()
{
    static const std::string none;
    return none;
}

} // namespace

const std::string& KfOoWaveform::GetFileManagedByVersionControl() const
{
    return NoManagedFile();
}

const std::string& KfOoWaveformFolder::GetFileManagedByVersionControl() const
{
    return NoManagedFile();
}

const std::string& KfOoMaterialInfoFile::GetFileManagedByVersionControl() const
{
    return NoManagedFile();
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
