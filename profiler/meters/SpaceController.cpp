#include "profiler/meters/SpaceController.h"

#include "profiler/core/PlaybackManager.h"
#include "profiler/meters/SpaceViews.h"
#include "profiler/window/ProfilerButtons.h"
#include "profiler/window/ProfilerViewManager.h"
#include "views/widgets/IgnoreWheelWidgets.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>

namespace Qivx::Zel2::Profiler {

struct ProfilerLocationSettingDlg::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QRadioButton* radioButtonLeftHand = nullptr;
    QRadioButton* radioButtonRightHand = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QPushButton* pushButtonOk = nullptr;
    QPushButton* pushButtonCancel = nullptr;

    static QString Text(const char* source)
    {
        return QCoreApplication::translate("ProfilerLocationSettingDlg", source);
    }

    void SetUp(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("ProfilerLocationSettingDlg"));
        dialog->resize(243, 150);
        QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        policy.setHeightForWidth(dialog->sizePolicy().hasHeightForWidth());
        dialog->setSizePolicy(policy);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        groupBox = new QGroupBox(dialog);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        verticalLayout_2 = new QVBoxLayout(groupBox);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        radioButtonLeftHand = new QRadioButton(groupBox);
        radioButtonLeftHand->setObjectName(QStringLiteral("radioButtonLeftHand"));
        verticalLayout_2->addWidget(radioButtonLeftHand);
        radioButtonRightHand = new QRadioButton(groupBox);
        radioButtonRightHand->setObjectName(QStringLiteral("radioButtonRightHand"));
        verticalLayout_2->addWidget(radioButtonRightHand);
        verticalLayout->addWidget(groupBox);
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        pushButtonOk = new QPushButton(dialog);
        pushButtonOk->setObjectName(QStringLiteral("pushButtonOk"));
        pushButtonOk->setDefault(true);
        horizontalLayout->addWidget(pushButtonOk);
        pushButtonCancel = new QPushButton(dialog);
        pushButtonCancel->setObjectName(QStringLiteral("pushButtonCancel"));
        horizontalLayout->addWidget(pushButtonCancel);
        verticalLayout->addLayout(horizontalLayout);

        dialog->setWindowTitle(Text("Location Viewer Settings"));
        groupBox->setTitle(Text("Coordinate System"));
        radioButtonLeftHand->setText(Text("Left-Handed Coordinate"));
        radioButtonRightHand->setText(Text("Right-Handed Coordinate"));
        pushButtonOk->setText(Text("OK"));
        pushButtonCancel->setText(Text("Cancel"));
        QMetaObject::connectSlotsByName(dialog);
    }
};

ProfilerLocationSettingDlg::ProfilerLocationSettingDlg(bool rightHanded, QWidget* parent)
    : QDialog(parent), form_(new Form)
{
    form_->SetUp(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    (rightHanded ? form_->radioButtonRightHand : form_->radioButtonLeftHand)->setChecked(true);
    connect(form_->pushButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(form_->pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

ProfilerLocationSettingDlg::~ProfilerLocationSettingDlg() { delete form_; }

bool ProfilerLocationSettingDlg::IsRightHanded() const { return form_->radioButtonRightHand->isChecked(); }
QRadioButton* ProfilerLocationSettingDlg::LeftHandButton() const { return form_->radioButtonLeftHand; }
QRadioButton* ProfilerLocationSettingDlg::RightHandButton() const { return form_->radioButtonRightHand; }
QPushButton* ProfilerLocationSettingDlg::OkButton() const { return form_->pushButtonOk; }
QPushButton* ProfilerLocationSettingDlg::CancelButton() const { return form_->pushButtonCancel; }

SpaceController::SpaceController(ProfilerLocationLogger* logger, ProfilerViewManager* viewManager, QWidget* parent)
    : QWidget(parent), logger_(logger), viewManager_(viewManager),
      properties_(std::make_shared<LocationViewControllProperties>())
{
    perspective_ = new SpacePerspective(properties_, logger_, this);
    mapper_ = new SpaceMapper(properties_, logger_, this);
    settingsButton_ = new ProfilerSettingsButton(QCoreApplication::translate("ProfilerSettingsButton", "Settings..."),
                                                 nullptr);
    label_ = new QLabel(tr("Listener"));
    listenerBox_ = new SprockQt::ComboBoxIgnoreWheel();
    enlargeButton_ = new QToolButton();
    shrinkButton_ = new QToolButton();
    zoomIndex_ = 4;

    setMinimumSize(60, 60);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    enlargeButton_->setText(QStringLiteral("-"));
    shrinkButton_->setText(QStringLiteral("+"));
    enlargeButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    shrinkButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    zoomRanges_ = {5.0F, 10.0F, 20.0F, 50.0F, 100.0F, 200.0F, 500.0F, 1000.0F, 2000.0F, 5000.0F};
    listenerIds_.clear();
    {
        const QSignalBlocker blocker(listenerBox_);
        listenerBox_->clear();
        listenerBox_->addItem(QIcon(), tr("None"), QVariant(0));
    }

    connect(listenerBox_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SpaceController::listenerComboboxChanged);
    connect(enlargeButton_, &QToolButton::clicked, this, &SpaceController::enlargeClicked);
    connect(shrinkButton_, &QToolButton::clicked, this, &SpaceController::shrinkClicked);
    connect(settingsButton_, &QToolButton::clicked, this, &SpaceController::settingClicked);
    for (SpaceBase* view : {static_cast<SpaceBase*>(perspective_), static_cast<SpaceBase*>(mapper_)}) {
        connect(view, &SpaceBase::SelectMomentSource, this, &SpaceController::selectMomentSource);
        connect(view, &SpaceBase::OnMouseMomentSourceIndex, this, &SpaceController::onMouseMomentSource);
    }

    auto* outer = new QVBoxLayout();
    outer->addStretch(0);
    auto* top = new QHBoxLayout();
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(settingsButton_);
    top->addWidget(label_);
    top->addWidget(listenerBox_, 1);
    outer->addLayout(top);
    auto* row = new QHBoxLayout();
    auto* views = new QVBoxLayout();
    views->setSpacing(0);
    views->setContentsMargins(0, 0, 0, 0);
    views->addWidget(perspective_);
    views->addWidget(mapper_);
    row->addLayout(views, 1);
    auto* zoom = new QVBoxLayout();
    zoom->setSpacing(0);
    zoom->setContentsMargins(0, 0, 0, 0);
    zoom->addStretch(1);
    zoom->addWidget(enlargeButton_);
    zoom->addWidget(shrinkButton_);
    zoom->addStretch(1);
    row->addLayout(zoom, 0);
    outer->addLayout(row, 1);
    outer->addStretch(0);
    setLayout(outer);
}

SpaceController::~SpaceController() = default;

void SpaceController::AddListener(std::uint64_t listenerId)
{
    if (!listenerIds_.insert(listenerId).second)
        return;
    const QSignalBlocker blocker(listenerBox_);
    listenerBox_->addItem(QIcon(), QString::number(qulonglong(listenerId), 16), QVariant::fromValue<qulonglong>(listenerId));
}

void SpaceController::SetRange(float range)
{
    properties_->range = std::clamp(range, zoomRanges_.first(), zoomRanges_.last());
    Recompute();
    update();
    RepaintViews();
}

void SpaceController::IncreaseRange(float step) { SetRange(properties_->range + step); }

void SpaceController::DecreaseRange(float step) { SetRange(properties_->range - step); }

void SpaceController::RebuildViews()
{
    mapper_->RebuildMarkers();
    perspective_->RebuildMarkers();
}

void SpaceController::SetDisplayEnabled(bool enabled)
{
    mapper_->SetDisplayEnabled(enabled);
    perspective_->SetDisplayEnabled(enabled);
}

void SpaceController::Recompute()
{
    if (logger_ != nullptr)
        logger_->UpdateViewPositions(properties_, logger_->ViewFrame());
    RebuildViews();
}

void SpaceController::RepaintViews()
{
    mapper_->update();
    perspective_->update();
}

void SpaceController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Recompute();
}

void SpaceController::enlargeClicked()
{
    zoomIndex_ = std::min(zoomIndex_ + 1, int(zoomRanges_.size()) - 1);
    SetRange(zoomRanges_[zoomIndex_]);
}

void SpaceController::shrinkClicked()
{
    zoomIndex_ = std::max(zoomIndex_ - 1, 0);
    SetRange(zoomRanges_[zoomIndex_]);
}

void SpaceController::listenerComboboxChanged()
{
    const std::uint64_t id = listenerBox_->currentData().toULongLong();
    if (logger_ != nullptr)
        logger_->SetListener(id);
    Recompute();
    RepaintViews();
}

void SpaceController::settingClicked()
{
    if (logger_ == nullptr)
        return;
    ProfilerLocationSettingDlg dialog(logger_->IsRightHanded(), this);
    dialog.move(QCursor::pos());
    const int answer = dialogRunner_ ? dialogRunner_(dialog) : dialog.exec();
    if (answer != QDialog::Accepted)
        return;
    logger_->SetRightHanded(dialog.IsRightHanded());
    update();
    RepaintViews();
}

void SpaceController::onMouseMomentSource(std::shared_ptr<LocationMomentSource> info)
{
    if (logger_ != nullptr)
        logger_->ClearHovered();
    if (info)
        info->hovered = true;
    RepaintViews();
}

void SpaceController::selectMomentSource(std::shared_ptr<LocationMomentSource> info)
{
    if (logger_ != nullptr)
        logger_->ClearSelection();
    if (!info) {
        RepaintViews();
        return;
    }
    info->selected = !info->selected;
    const std::shared_ptr<LocationVoiceInfo> voice = info->voice.lock();
    if (!voice || voice->playbackId == 0 || viewManager_ == nullptr) {
        update();
        RepaintViews();
        return;
    }
    const std::uint64_t voiceId = voice->voiceId;
    std::uint64_t logIndex = kNoValue;
    if (const std::shared_ptr<PlaybackManager> playbacks = viewManager_->GetPlaybackManager())
        logIndex = playbacks->GetPlaybackInfoBySource(voiceId).logIndex;
    viewManager_->BroadcastSelection(nullptr, logIndex);
    RepaintViews();
}

} // namespace Qivx::Zel2::Profiler
