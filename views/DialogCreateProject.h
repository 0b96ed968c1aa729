#pragma once

#include "views/KfPromptedDialog.h"

namespace Qivx::Core {
class ComponentBase;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Asks for the name and root folder of a new project, shows where its
// project file and materials folder will lie, and checks the name and the
// place before it accepts itself: it writes nothing.
class DialogCreateProject : public KfPromptedDialog {
    Q_OBJECT
public:
    explicit DialogCreateProject(KfCore::KfCoreManager* coreManager, QWidget* parent = nullptr);

    QString GetProjectName() const;
    QString GetRootFolder() const;
    // The project file inside the root folder, a relative root taken
    // against the current folder.
    QString GetProjectFilePath() const;

private Q_SLOTS:
    void onOpenProjectDir();
    void onAccepting();
    void onUpdateFilePaths();

private:
    // The file or folder of the project, N + "/" + `tail` inside the root.
    QString PathInRoot(const QString& tail) const;

    KfCore::KfCoreManager* coreManager_;
    QLineEdit* lineEdit_projectName_;
    QLineEdit* lineEdit_rootFolder_;
    QLineEdit* lineEdit_projectFile_;
    QLineEdit* lineEdit_materialsFolder_;
};

// Runs the dialog through the core manager's prompt and creates the
// accepted project; false when it was cancelled or the creation failed.
bool CreateProjectWithDialog(KfCore::KfCoreManager* coreManager, Core::ComponentBase* sender, QWidget* parent);

} // namespace Qivx::Zel2::QivKestoForge::KfView
