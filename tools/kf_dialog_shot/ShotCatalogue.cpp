#include "tools/kf_dialog_shot/ShotCatalogue.h"

namespace QivDialogShot {

const Shot* ShotCatalogue::Find(const std::string& name) const
{
    for (const Shot& shot : shots_)
        if (shot.name == name)
            return &shot;
    return nullptr;
}

ShotCatalogue MakeShotCatalogue()
{
    ShotCatalogue catalogue;
    RegisterBuildShots(catalogue);
    RegisterCreationShots(catalogue);
    RegisterProjectShots(catalogue);
    RegisterSettingsShots(catalogue);
    RegisterWidgetShots(catalogue);
    return catalogue;
}

} // namespace QivDialogShot
