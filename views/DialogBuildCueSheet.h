#pragma once

#include <string>
#include <vector>

#include "views/KfBuildDialogBase.h"

class QComboBox;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfOoCueSheet;
class KfOoLanguageSetting;
class KfOoTargetConfigBase;
class KfOoWaveform;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfView {

// Chooses the targets, languages and cue sheets of a cue-sheet build and
// where it writes, and offers a clean build (the encode cache emptied,
// then the build) and a menu of cleaners. Accepted once its checks pass;
// the owner then builds the choice.
class DialogBuildCueSheet : public KfBuildDialogBase {
    Q_OBJECT
public:
    // The clean menu's entries that act.
    static constexpr int kCleanAllTargets = 2;
    static constexpr int kCleanCheckedTargets = 3;
    static constexpr int kCleanCueSheetOutputs = 5;
    static constexpr int kCleanCueSheetCaches = 7;

    DialogBuildCueSheet(KfCore::KfCoreManager* coreManager, Core::ComponentBase* sender, QWidget* parent = nullptr);

    std::vector<KfCore::KfOoTargetConfigBase*> GetCheckedTargets() const;
    std::vector<KfCore::KfOoLanguageSetting*> GetCheckedLanguages() const;
    std::vector<KfCore::KfOoCueSheet*> GetCheckedCueSheets() const;
    bool IsKcfChecked() const;
    bool IsHierarchyChecked() const;

    // The minutes that re-encoding every waveform of the project is
    // estimated to take: their length, truncated to whole minutes.
    static int EstimateReencodeMinutes(const std::vector<KfCore::KfOoWaveform*>& waveforms);

private Q_SLOTS:
    void onCleanBuild();
    void onCleanMenu(int index);
    void onBuild();
    void onSelectOutputDir();
    void onUpdateOutputDirPath() override;
    void ChangeBuildButtonState();
    std::string GetDefaultOutputPath();
    void onTargetAll();
    void onLanguageAll();
    void onCueSheetAll();

private:
    std::vector<std::string> TargetNames(const std::vector<KfCore::KfOoTargetConfigBase*>& targets) const;
    std::vector<KfCore::KfOoTargetConfigBase*> AllTargets() const;
    std::vector<KfCore::KfOoLanguageSetting*> AllLanguages() const;

    QTableWidget* languages_;
    QTableWidget* cueSheets_;
    QCheckBox* kcfCheck_;
    QCheckBox* hierarchyCheck_;
    QPushButton* cleanBuildButton_;
    QComboBox* cleanMenu_;
};

// Runs the dialog through the core manager's prompt and builds what it was
// accepted with: its KCF and hierarchy choices and post-process switch go
// into the user settings (one undo step), then the build runs with its
// progress and log dialogs over `parent`. False when the dialog was
// cancelled or the build failed.
bool BuildCueSheetsWithDialog(KfCore::KfCoreManager* coreManager, Core::ComponentBase* sender, QWidget* parent);

} // namespace Qivx::Zel2::QivKestoForge::KfView
