#pragma once

#include <string>
#include <vector>

#include "views/KfPromptedDialog.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QTableWidget;

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoUserSettings;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfView {

class PostProcess;

// What the two build dialogs share: the selection tables (a check in
// column 0, the object's pointer in column 1's user data), the output
// folder with its pattern and chooser, the post-process panel and the
// checks that come before a build. Each dialog only collects and checks;
// its owner builds what was chosen.
class KfBuildDialogBase : public KfPromptedDialog {
    Q_OBJECT
public:
    // The checked objects of the table, in row order.
    static std::vector<Selka::Selka2Object*> CheckedObjects(const QTableWidget& table);
    template <class T>
    static std::vector<T*> Checked(const QTableWidget& table)
    {
        std::vector<T*> objects;
        for (Selka::Selka2Object* object : CheckedObjects(table))
            objects.push_back(static_cast<T*>(object));
        return objects;
    }
    // Checks every unchecked row; when none was, clears every row. A table
    // without rows is left alone.
    static void ToggleAll(QTableWidget& table);
    static bool HasUncheckedRow(const QTableWidget& table);

    KfCore::KfOoUserSettings* GetUserSettings() const { return userSettings_; }
    bool IsPostProcessChecked() const;

protected:
    KfBuildDialogBase(KfCore::KfCoreManager* coreManager, Core::ComponentBase* sender, QWidget* parent);

    // The button that checks or clears a whole table.
    QPushButton* MakeCheckAllButton(const char* objectName);
    // A table under its caption with its check-all button below, as column
    // `index` of the grid.
    void AddTableColumn(QGridLayout& grid, int index, const char* caption, const char* labelName, QTableWidget* table,
                        QPushButton* all);
    // A table of the objects by name, all unchecked.
    QTableWidget* MakeTable(const char* objectName, const std::vector<Selka::Selka2Object*>& objects);
    // The output folder, pattern and chooser row, the post-process row and
    // the build button, laid out under `top`.
    void LayOut(QLayout* top, QWidget* extraRow = nullptr);

    // Stores a changed output folder undoably, resolves it against the
    // project folder and shows the pattern under the resolved root.
    void UpdateOutputDirPath(const char* patternTail);
    void SelectOutputDir();
    // The first steps of a build: the post-process question (false when
    // the user cancels there), then the output folder taken from its field.
    bool PrepareBuild();
    // The last steps: the target check, the output folder made absolute,
    // asked for and created, a folder per checked target; then accepted.
    void FinishBuild();

    virtual void onUpdateOutputDirPath() = 0;

    KfCore::KfCoreManager* coreManager_;
    Core::ComponentBase* sender_;
    KfCore::KfOoUserSettings* userSettings_;
    QString defaultFolder_;
    QTableWidget* targets_ = nullptr;
    QLineEdit* outputDir_;
    QLineEdit* outputPattern_;
    QCheckBox* postProcessCheck_;
    PostProcess* postProcess_;
    QPushButton* buildButton_;

};

} // namespace Qivx::Zel2::QivKestoForge::KfView
