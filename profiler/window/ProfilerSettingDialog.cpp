#include "profiler/window/ProfilerSettingDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QSizePolicy>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QVariant>

namespace Qivx::Zel2::Profiler {
namespace {

constexpr const char* kGroup = "RecordSetting";
constexpr const char* k3DKey = "enable3DRecord";
constexpr const char* kVoiceVolumeKey = "enableVoiceVolumeRecord";

// A stored bool comes back from the INI file as text; anything that is not
// a bool or a number reads as false, whatever the key's default.
bool ReadFlag(QSettings& settings, const QString& key, bool absent)
{
    if (!settings.contains(key))
        return absent;
    const QVariant value = settings.value(key);
    if (value.type() == QVariant::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true"))
        return true;
    bool number = false;
    const long long count = text.toLongLong(&number);
    return number && count != 0;
}

void SetBit(std::uint32_t& flags, std::uint32_t bit, bool on)
{
    if (on)
        flags |= bit;
    else
        flags &= ~bit;
}

QString GroupKey(const char* key) { return QString::fromLatin1(kGroup) + QLatin1Char('/') + QLatin1String(key); }

} // namespace

struct ProfilerSettingDialog::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QCheckBox* isRecord3DPos = nullptr;
    QCheckBox* isRecordVoiceVolume = nullptr;
    QPlainTextEdit* plainTextEdit = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("ProfilerSettingDialog"));
        dialog->resize(400, 298);
        dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        dialog->setMaximumSize(16777215, 390);
        dialog->setWindowTitle(ProfilerSettingDialog::tr("Record Settings"));

        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        isRecord3DPos = new QCheckBox(ProfilerSettingDialog::tr("Record 3D Positioning Information"), dialog);
        isRecord3DPos->setObjectName(QStringLiteral("isRecord3DPos"));
        isRecord3DPos->setChecked(true);
        verticalLayout->addWidget(isRecord3DPos);
        isRecordVoiceVolume = new QCheckBox(ProfilerSettingDialog::tr("Record Voice Volume Information"), dialog);
        isRecordVoiceVolume->setObjectName(QStringLiteral("isRecordVoiceVolume"));
        verticalLayout->addWidget(isRecordVoiceVolume);
        plainTextEdit = new QPlainTextEdit(dialog);
        plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
        plainTextEdit->setReadOnly(true);
        plainTextEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        plainTextEdit->setMinimumSize(1, 0);
        plainTextEdit->setPlainText(ProfilerSettingDialog::tr(
            "Note: Recording 3D Positioning Information and Voice Volume Information may increase log size. If you "
            "log a large number of logs, performance may be degraded."));
        verticalLayout->addWidget(plainTextEdit);

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        ok_button = new QPushButton(ProfilerSettingDialog::tr("OK"), dialog);
        ok_button->setObjectName(QStringLiteral("ok_button"));
        horizontalLayout->addWidget(ok_button);
        cancel_button = new QPushButton(ProfilerSettingDialog::tr("Cancel"), dialog);
        cancel_button->setObjectName(QStringLiteral("cancel_button"));
        horizontalLayout->addWidget(cancel_button);
        verticalLayout->addLayout(horizontalLayout);
    }
};

ProfilerSettingDialog::ProfilerSettingDialog(ProfilerViewManager* /*viewManager*/, QSettings& paneSettings,
                                             QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Form>()), settings_(paneSettings)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    ui->isRecord3DPos->setChecked(ReadFlag(settings_, GroupKey(k3DKey), true));
    ui->isRecordVoiceVolume->setChecked(ReadFlag(settings_, GroupKey(kVoiceVolumeKey), false));
    TakeFlagsFromBoxes();

    connect(ui->ok_button, &QPushButton::clicked, this, &ProfilerSettingDialog::Accept);
    connect(ui->cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

ProfilerSettingDialog::~ProfilerSettingDialog() = default;

void ProfilerSettingDialog::TakeFlagsFromBoxes()
{
    SetBit(recordFlags_, kRecord3DPositionBit, ui->isRecord3DPos->isChecked());
    SetBit(recordFlags_, kRecordVoiceVolumeBit, ui->isRecordVoiceVolume->isChecked());
}

void ProfilerSettingDialog::Accept()
{
    TakeFlagsFromBoxes();
    emit accepted();
    settings_.beginGroup(QString::fromLatin1(kGroup));
    settings_.setValue(QString::fromLatin1(k3DKey), ui->isRecord3DPos->isChecked());
    settings_.setValue(QString::fromLatin1(kVoiceVolumeKey), ui->isRecordVoiceVolume->isChecked());
    settings_.endGroup();
    settings_.sync();
    hide();
}

void ProfilerSettingDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Boxes changed and left with Cancel show the flags in force again.
    ui->isRecord3DPos->setChecked(recordFlags_ & kRecord3DPositionBit);
    ui->isRecordVoiceVolume->setChecked(recordFlags_ & kRecordVoiceVolumeBit);
}

} // namespace Qivx::Zel2::Profiler
