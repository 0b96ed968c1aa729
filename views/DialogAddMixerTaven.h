#pragma once

#include <vector>

#include "views/KfPromptedDialog.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreManager;
class KfOoDspBus;
class KfOoDspBusLink;
class KfOoMixerTaven;
class KfOoMixerTavenGraph;
class KfOoTavenControl;
} // namespace Qivx::Zel2::QivKestoForge::KfCore

namespace Qivx::Zel2::QivKestoForge::KfView {

// Asks for what a mixer TAVEN needs: the TAVEN control that drives it, the
// DSP bus it acts on, the graph type and, for "Send Level", the send. In
// create mode it is a new mixer TAVEN of a DSP setting, named apart from
// the setting's children; in graph mode one more graph of an existing
// mixer TAVEN, whose name and control stay, and which offers no graph type
// or send it already uses on the chosen bus. It changes nothing.
class DialogAddMixerTaven : public KfPromptedDialog {
    Q_OBJECT
public:
    DialogAddMixerTaven(Selka::Selka2Object* parentObject, KfCore::KfCoreManager* coreManager, const QString& name,
                        QWidget* parent, bool graphMode);
    DialogAddMixerTaven(Selka::Selka2Object* dspSetting, KfCore::KfCoreManager* coreManager, const QString& name,
                        QWidget* parent = nullptr);
    DialogAddMixerTaven(KfCore::KfOoMixerTaven* mixerTaven, KfCore::KfCoreManager* coreManager,
                        QWidget* parent = nullptr);

    QString GetName() const;
    KfCore::KfOoTavenControl* GetTavenControl() const;
    KfCore::KfOoDspBus* GetBus() const;
    // 0, with a debug warning, when the current item carries no type.
    int GetGraphType() const;
    // The chosen send of a "Send Level" graph; otherwise none.
    KfCore::KfOoDspBusLink* GetBusSend() const;

public Q_SLOTS:
    void busChanged();
    void updateUiEnableState();
    void accept() override;

private:
    Selka::Selka2Object* parentObject_;
    bool graphMode_;
    std::vector<KfCore::KfOoTavenControl*> controls_;
    std::vector<KfCore::KfOoDspBus*> buses_;
    std::vector<KfCore::KfOoDspBusLink*> busSends_;
    std::vector<KfCore::KfOoMixerTavenGraph*> existingGraphs_;
    QLineEdit* lineEditTavenName_;
    QComboBox* comboBoxTavenControl_;
    QComboBox* comboBoxTargetBus_;
    QComboBox* comboBoxGraphType_;
    QGroupBox* groupBoxBusSend_;
    QComboBox* comboBoxSendTo_;
    QPushButton* pushButtonOk_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
