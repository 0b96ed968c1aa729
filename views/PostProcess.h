#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// The panel in which the user edits the post-build command: the program,
// its option line with "%KCBPATH%", "%OUTPUT%" and "%KCFNAME%", the folder
// for "%OUTPUT%" and the tool-window switch, with three ready-made examples,
// pickers, a preview of the expanded command and an apply button that is
// enabled exactly while the panel holds unapplied changes. The examples are
// kept as they are written: they name programs of a Windows desktop, which
// fail to start elsewhere, and the panel does not hide that.
class PostProcess : public QWidget {
    Q_OBJECT
public:
    explicit PostProcess(KfCore::KfCoreManager* core, QWidget* parent = nullptr);

    bool IsModified() const;

public Q_SLOTS:
    void ApplySettings();
    void onExampleMenu(int index);
    void onSelectOutputPath();
    void onSelectExecutePath();
    void onShowCommand();
    void onChangedSettings();

private:
    KfCore::KfCoreManager* core_;
    QLineEdit* executePath_;
    QLineEdit* option_;
    QLineEdit* outputPath_;
    QCheckBox* showToolWindow_;
    QComboBox* exampleMenu_;
    QPushButton* apply_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
