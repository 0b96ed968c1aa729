#include "build/orchestration/RunCueSheetBuild.h"

#include <QList>

#include "build/orchestration/BuildManager.h"

namespace Qivx::Zel2::QivKestoForge::Utils {

bool RunCueSheetBuild(KfCore::KfCoreManager* core, Selka::Selka2Object* projectRoot,
                      const std::vector<KfCore::KfOoCueSheet*>& cueSheets,
                      const std::vector<KfCore::KfOoTargetConfigBase*>& targets,
                      const std::vector<KfCore::KfOoLanguageSetting*>& languages,
                      KfCore::KfOoUserSettings* userSettings)
{
    KfView::BuildManager manager(core, projectRoot, QList<KfCore::KfOoCueSheet*>(cueSheets.begin(), cueSheets.end()),
                                 QList<KfCore::KfOoTargetConfigBase*>(targets.begin(), targets.end()),
                                 QList<KfCore::KfOoLanguageSetting*>(languages.begin(), languages.end()),
                                 userSettings);
    return manager.Build();
}

} // namespace Qivx::Zel2::QivKestoForge::Utils
