#pragma once

#include <map>
#include <memory>
#include <vector>

#include "views/KfPromptedDialog.h"

class PushButtonWithArrow;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoBase;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfView {

class KfObjectComboBox;

// Asks for a new TAVEN's name, the TAVEN control or game variable that
// drives it and the graph type of its first graph. Under an instrument
// plug-in track the graph menu also offers graphs that follow a MIDI
// control change or a parameter of the track's plug-in (graph type 55). It
// creates nothing.
class DialogAddTaven : public KfPromptedDialog {
    Q_OBJECT
public:
    DialogAddTaven(Selka::Selka2Object* parentObject, KfCore::KfCoreManager* coreManager, const QString& name,
                   QWidget* parent = nullptr);
    ~DialogAddTaven() override;

    QString GetTavenName() const;
    // A TAVEN control or a game variable; none when the list is empty.
    KfCore::KfOoBase* GetControlOrVariable() const;
    int GetTavenGraphType() const { return graphType_; }
    bool IsPluginParameter() const;
    // The CC number, or the plug-in parameter's own index.
    int GetParameterIndex() const;
    // The entry text of a bus-send graph type (a bus name); else empty.
    QString GetGraphName() const { return graphName_; }
    // The raw index: a CC number below 128, 128 + a parameter's index.
    int GetRawParameterIndex() const { return parameterIndex_; }

    // What the graph-type button's menu shows.
    QMenu* GraphMenu() const;

public Q_SLOTS:
    void accept() override;

private:
    void ChooseGraphType();
    void TakeEntry(QAction* entry);
    void Offer(QAction* entry);

    Selka::Selka2Object* parentObject_;
    int graphType_ = 0;
    int parameterIndex_ = -1;
    QString graphName_;
    std::unique_ptr<QMenu> topMenu_;
    std::unique_ptr<QMenu> graphTypeMenu_;
    std::vector<std::unique_ptr<QMenu>> pluginMenus_;
    std::map<QAction*, int> pluginEntries_;
    QLineEdit* lineEditTavenName_;
    KfObjectComboBox* comboBoxTavenControl_;
    PushButtonWithArrow* graphTypeButton_;
    QPushButton* pushButtonOk_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
