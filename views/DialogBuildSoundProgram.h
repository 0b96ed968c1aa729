#pragma once

#include <string>
#include <vector>

#include "views/KfBuildDialogBase.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoSoundProgram;
class KfOoSoundProgramBank;
class KfOoTargetConfigBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfView {

// Chooses the targets, sound programs and sound-program banks of a sound
// program build and where it writes. Accepted once its checks pass; the
// owner then builds the choice.
class DialogBuildSoundProgram : public KfBuildDialogBase {
    Q_OBJECT
public:
    DialogBuildSoundProgram(KfCore::KfCoreManager* coreManager, Core::ComponentBase* sender,
                            QWidget* parent = nullptr);

    std::vector<KfCore::KfOoTargetConfigBase*> GetCheckedTargets() const;
    std::vector<KfCore::KfOoSoundProgram*> GetCheckedSoundPrograms() const;
    std::vector<KfCore::KfOoSoundProgramBank*> GetCheckedSoundProgramBanks() const;

private Q_SLOTS:
    void onBuild();
    void onSelectOutputDir();
    void onUpdateOutputDirPath() override;
    void ChangeBuildButtonState();
    std::string GetDefaultOutputPath();
    void onTargetAll();
    void onSoundProgramAll();
    void onSoundProgramBankAll();

private:
    // Each check-all button says what it would do to its own table.
    void UpdateAllButtons();

    QTableWidget* soundPrograms_;
    QTableWidget* banks_;
    QPushButton* soundProgramAll_;
    QPushButton* bankAll_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
