#pragma once

#include <QStringList>

#include "framework/reflection/TypeInfo.h"
#include "views/KfPromptedDialog.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// Asks for one marker on the timeline of a cue or sub-synth: its kind,
// name and start time, and the loop or callback settings of its kind. A
// MIDI cue offers only loops, and its file's tempo changes are warned of
// when the dialog shows. It creates nothing.
class DialogAddMarker : public KfPromptedDialog {
    Q_OBJECT
public:
    explicit DialogAddMarker(Selka::Selka2Object* parentObject, QWidget* parent = nullptr);

    // Set before exec, end time first: each moves a limit of the other.
    void SetMarkerEndTime(double milliseconds);
    void SetMarkerInfiniteLoop(bool infinite);
    void SetMarkerLoopCount(int count);
    void SetMarkerStartTime(double milliseconds);

    // The name, or the current kind's default name for an empty one.
    QString GetMarkerName() const;
    // The class of the current kind.
    TypeInfo GetMarkerType() const;
    double GetMarkerStartTime() const;
    double GetMarkerEndTime() const;
    bool IsMarkerInfiniteLoop() const;
    int GetMarkerLoopCount() const;
    int GetMarkerCallbackId() const;
    QString GetMarkerCallbackTag() const;

    // The parent's MIDI file holds two or more tempo events; one, after 0.
    bool HasMultipleTempoEvents() const { return multipleTempo_; }
    bool HasLateTempoEvent() const { return lateTempo_; }

public Q_SLOTS:
    void typeIndexChanged(int currentIndex);
    void loopTypeChanged(bool isInfiniteLoop);

protected:
    void showEvent(QShowEvent* event) override;

private:
    int CurrentTypeData() const;
    void ReadMidiTempos(Selka::Selka2Object* parentObject);

    QComboBox* comboBoxType_;
    QLineEdit* lineEditName_;
    QDoubleSpinBox* spinBoxStartPosition_;
    QGroupBox* groupBoxLoopSettings_;
    QDoubleSpinBox* spinBoxEndPosition_;
    QRadioButton* radioButtonLoopInfinite_;
    QRadioButton* radioButtonNumberOfLoops_;
    QSpinBox* spinBoxLoopNum_;
    QGroupBox* groupBoxCallback_;
    QSpinBox* spinBoxId_;
    QLineEdit* lineEditTag_;
    QStringList defaultNames_;
    bool midiMode_ = false;
    bool multipleTempo_ = false;
    bool lateTempo_ = false;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
