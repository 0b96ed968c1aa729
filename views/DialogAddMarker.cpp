#include "views/DialogAddMarker.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "framework/midi/MidiParser.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/core/KfQuestionPrompt.h"
#include "project/operations/KfObjectBaseNames.h"
#include "views/widgets/IgnoreWheelWidgets.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

namespace {

using namespace KfCore;

constexpr double kLongestTime = 3600000.0;

// The kinds in list order; the item data is the event type number.
struct MarkerKind {
    const char* text;
    const TypeInfo& (*type)();
};

const MarkerKind kKinds[] = {
    {"Sequence Loop", &TypeInfoOf<KfOoEventLoop>},
    {"Sequence Start", &TypeInfoOf<KfOoEventOn>},
    {"Sequence End", &TypeInfoOf<KfOoEventOff>},
    {"Callback", &TypeInfoOf<KfOoEventCallback>},
    {"Sequence End for KAVUN", &TypeInfoOf<KfOoEventSequenceEndForKavun>},
};

QDoubleSpinBox* MakeTimeBox(QWidget* parent, const char* name, double minimum, double maximum, double value)
{
    auto* box = new SprockQt::DoubleSpinBoxIgnoreWheel(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(4);
    box->setRange(minimum, maximum);
    box->setValue(value);
    // Narrower than the widest time, so that the labels keep their room.
    box->setMinimumWidth(90);
    return box;
}

QSpinBox* MakeCountBox(QWidget* parent, const char* name, int minimum, int maximum, int value)
{
    auto* box = new SprockQt::SpinBoxIgnoreWheel(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

} // namespace

DialogAddMarker::DialogAddMarker(Selka::Selka2Object* parentObject, QWidget* parent)
    : KfPromptedDialog(parent), comboBoxType_(new SprockQt::ComboBoxIgnoreWheel(this)),
      lineEditName_(MakeNameEdit(this, "lineEditName", true, false)),
      spinBoxStartPosition_(MakeTimeBox(this, "spinBoxStartPosition", 0.0, 1999.0, 0.0)),
      groupBoxLoopSettings_(new QGroupBox(TrDesigned("Loop Settings"), this)),
      spinBoxEndPosition_(MakeTimeBox(groupBoxLoopSettings_, "spinBoxEndPosition", 1.0, kLongestTime, 2000.0)),
      radioButtonLoopInfinite_(new QRadioButton(TrDesigned("Infinite Loop"), groupBoxLoopSettings_)),
      radioButtonNumberOfLoops_(new QRadioButton(TrDesigned("Number of Loops"), groupBoxLoopSettings_)),
      spinBoxLoopNum_(MakeCountBox(groupBoxLoopSettings_, "spinBoxLoopNum", 1, 32767, 1)),
      groupBoxCallback_(new QGroupBox(TrDesigned("Callback Settings"), this)),
      spinBoxId_(MakeCountBox(groupBoxCallback_, "spinBoxId", 0, 2147483646, 0)),
      lineEditTag_(MakeNameEdit(groupBoxCallback_, "lineEditTag", false, true, 0))
{
    setObjectName(QStringLiteral("DialogAddMarker"));
    setWindowTitle(TrDesigned("Add Marker"));
    SetInitialSize(400, 405);
    comboBoxType_->setObjectName(QStringLiteral("comboBoxType"));
    groupBoxLoopSettings_->setObjectName(QStringLiteral("groupBoxLoopSettings"));
    groupBoxCallback_->setObjectName(QStringLiteral("groupBoxCallback"));
    radioButtonLoopInfinite_->setObjectName(QStringLiteral("radioButtonLoopInfinite"));
    radioButtonNumberOfLoops_->setObjectName(QStringLiteral("radioButtonNumberOfLoops"));

    auto* top = new QGridLayout;
    top->addWidget(MakeLabel(this, "labelType", TrDesigned("Type")), 0, 0);
    top->addWidget(comboBoxType_, 0, 1, 1, 2);
    top->addWidget(MakeLabel(this, "labelName", TrDesigned("Name")), 1, 0);
    top->addWidget(lineEditName_, 1, 1, 1, 2);
    top->addWidget(MakeLabel(this, "labelStartPosition", TrDesigned("Start Time")), 2, 0);
    top->addWidget(spinBoxStartPosition_, 2, 1);
    QLabel* startUnit = MakeLabel(this, "labelUnitStartMsec", TrDesigned("msec"));
    startUnit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    top->addWidget(startUnit, 2, 2);
    top->setColumnStretch(1, 1);

    auto* loop = new QGridLayout(groupBoxLoopSettings_);
    loop->setContentsMargins(12, 12, 12, 12);
    loop->addWidget(MakeLabel(groupBoxLoopSettings_, "labelEndPosition", TrDesigned("End Time")), 0, 0);
    loop->addWidget(spinBoxEndPosition_, 0, 1);
    loop->addWidget(MakeLabel(groupBoxLoopSettings_, "labelUnitEndPos", TrDesigned("msec")), 0, 2);
    loop->addWidget(radioButtonLoopInfinite_, 1, 0, 1, 3);
    loop->addWidget(radioButtonNumberOfLoops_, 2, 0);
    loop->addWidget(spinBoxLoopNum_, 2, 1);
    loop->setColumnStretch(1, 1);

    auto* callback = new QGridLayout(groupBoxCallback_);
    callback->addWidget(MakeLabel(groupBoxCallback_, "labelId", TrDesigned("ID")), 0, 0);
    callback->addWidget(spinBoxId_, 0, 1);
    callback->addWidget(MakeLabel(groupBoxCallback_, "labelTag", TrDesigned("Tag")), 1, 0);
    callback->addWidget(lineEditTag_, 1, 1);

    QPushButton* ok = MakeButton(this, "pushButtonOk", TrDesigned("OK"));
    QPushButton* cancel = MakeButton(this, "pushButtonCancel", TrDesigned("Cancel"));
    ok->setDefault(true);
    QHBoxLayout* buttons = MakeButtonRow({ok, cancel});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(groupBoxLoopSettings_);
    layout->addWidget(groupBoxCallback_);
    layout->addLayout(buttons);

    ReadMidiTempos(parentObject);

    // Outside MIDI mode every kind; the single sequence ends are offered
    // once per parent.
    for (int data = 0; data < (midiMode_ ? 1 : 5); ++data)
        comboBoxType_->addItem(TrCode(kKinds[data].text), data);
    if (!midiMode_ && parentObject) {
        auto* items = qobject_cast<QStandardItemModel*>(comboBoxType_->model());
        for (int data : {2, 4})
            if (Selka::HasChildOfType(parentObject, kKinds[data].type(), false) && items)
                items->item(data)->setEnabled(false);
    }

    connect(comboBoxType_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &DialogAddMarker::typeIndexChanged);
    comboBoxType_->setCurrentIndex(0);
    typeIndexChanged(0);
    lineEditName_->setText(QStringLiteral("Loop"));

    connect(radioButtonLoopInfinite_, &QRadioButton::toggled, this, &DialogAddMarker::loopTypeChanged);
    radioButtonLoopInfinite_->setChecked(true);
    spinBoxLoopNum_->setEnabled(false);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    for (const MarkerKind& kind : kKinds)
        defaultNames_.append(QString::fromStdString(KfObjectBaseNames::GetBaseName(kind.type(), -1)));

    connect(spinBoxStartPosition_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double start) { spinBoxEndPosition_->setMinimum(start + 1.0); });
    connect(spinBoxEndPosition_, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double end) {
        if (CurrentTypeData() == 0)
            spinBoxStartPosition_->setMaximum(end - 1.0);
    });
}

void DialogAddMarker::ReadMidiTempos(Selka::Selka2Object* parentObject)
{
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(parentObject);
    if (!cue || cue->GetSynthType() != KfOoCueSynthCue::SynthType::MIDI)
        return;
    midiMode_ = true;
    KfOoMIDI* midi = cue->GetLinkMidi();
    if (!midi)
        return;
    try {
        Sprock::MidiParser reader(midi->GetMidiPath());
        const auto& tempos = reader.GetTempos();
        multipleTempo_ = tempos.size() >= 2;
        lateTempo_ = tempos.size() == 1 && tempos.front().time > 0;
    } catch (...) {
        // An unreadable file warns of nothing; the kinds stay restricted.
    }
}

void DialogAddMarker::SetMarkerEndTime(double milliseconds) { spinBoxEndPosition_->setValue(milliseconds); }

void DialogAddMarker::SetMarkerInfiniteLoop(bool infinite)
{
    (infinite ? radioButtonLoopInfinite_ : radioButtonNumberOfLoops_)->setChecked(true);
}

void DialogAddMarker::SetMarkerLoopCount(int count) { spinBoxLoopNum_->setValue(count); }

void DialogAddMarker::SetMarkerStartTime(double milliseconds) { spinBoxStartPosition_->setValue(milliseconds); }

QString DialogAddMarker::GetMarkerName() const
{
    const QString name = lineEditName_->text();
    const int index = comboBoxType_->currentIndex();
    if (!name.isEmpty() || index < 0 || index >= defaultNames_.size())
        return name;
    return defaultNames_.at(index);
}

TypeInfo DialogAddMarker::GetMarkerType() const
{
    const int data = CurrentTypeData();
    return data >= 1 && data <= 4 ? kKinds[data].type() : TypeInfoOf<KfOoEventLoop>();
}

double DialogAddMarker::GetMarkerStartTime() const { return spinBoxStartPosition_->value(); }

double DialogAddMarker::GetMarkerEndTime() const { return spinBoxEndPosition_->value(); }

bool DialogAddMarker::IsMarkerInfiniteLoop() const { return radioButtonLoopInfinite_->isChecked(); }

int DialogAddMarker::GetMarkerLoopCount() const { return spinBoxLoopNum_->value(); }

int DialogAddMarker::GetMarkerCallbackId() const { return spinBoxId_->value(); }

QString DialogAddMarker::GetMarkerCallbackTag() const { return lineEditTag_->text(); }

int DialogAddMarker::CurrentTypeData() const
{
    const QVariant data = comboBoxType_->currentData();
    return data.isValid() ? data.toInt() : -1;
}

void DialogAddMarker::typeIndexChanged(int currentIndex)
{
    const int type = comboBoxType_->itemData(currentIndex).toInt();
    groupBoxLoopSettings_->setEnabled(type == 0);
    groupBoxCallback_->setEnabled(type == 3);
    // A name that is some kind's default follows the kind; a typed one stays.
    if (defaultNames_.contains(lineEditName_->text()) && currentIndex >= 0 && currentIndex < defaultNames_.size())
        lineEditName_->setText(defaultNames_.at(currentIndex));
    spinBoxStartPosition_->setMaximum(type == 0 ? spinBoxEndPosition_->value() - 1.0 : spinBoxEndPosition_->maximum());
}

void DialogAddMarker::loopTypeChanged(bool isInfiniteLoop) { spinBoxLoopNum_->setEnabled(!isInfiniteLoop); }

void DialogAddMarker::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shown by the program, not restored by the window system.
    if (event->spontaneous())
        return;
    if (multipleTempo_)
        Prompt().Warning("",
                         TrCode("There are multiple tempo change events. \nThe combination of tempo changes and "
                                "markers is not supported, \nso the markers may not be positioned correctly.")
                             .toStdString(),
                         {"OK"});
    else if (lateTempo_)
        Prompt().Warning("",
                         TrCode("The tempo is specified from the middle of the event. \nMarker positions may not be "
                                "set correctly.")
                             .toStdString(),
                         {"OK"});
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
