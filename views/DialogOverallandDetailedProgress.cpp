#include "views/DialogOverallandDetailedProgress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

namespace Qivx::SprockQt {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("DialogOverallandDetailedProgress", text); }

} // namespace

DialogOverallandDetailedProgress::DialogOverallandDetailedProgress(QWidget* parent)
    : QDialog(parent), form_(new Form), companion_(new QThread)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DialogOverallandDetailedProgress"));
    resize(575, 160);
    setMinimumSize(0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setWindowTitle(Tr("Dialog"));

    form_->verticalLayout_3 = new QVBoxLayout(this);
    form_->verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    form_->groupBox_Overall = new QGroupBox(this);
    form_->groupBox_Overall->setObjectName(QStringLiteral("groupBox_Overall"));
    form_->groupBox_Overall->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    form_->groupBox_Overall->setTitle(Tr("Overall"));
    form_->verticalLayout = new QVBoxLayout(form_->groupBox_Overall);
    form_->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    form_->label_Description = new QLabel(form_->groupBox_Overall);
    form_->label_Description->setObjectName(QStringLiteral("label_Description"));
    form_->label_Description->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    form_->verticalLayout->addWidget(form_->label_Description);
    form_->progressBar_Overall = new QProgressBar(form_->groupBox_Overall);
    form_->progressBar_Overall->setObjectName(QStringLiteral("progressBar_Overall"));
    form_->progressBar_Overall->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    form_->progressBar_Overall->setValue(24);
    form_->progressBar_Overall->setFormat(Tr("%v / %m"));
    form_->verticalLayout->addWidget(form_->progressBar_Overall);
    form_->verticalLayout_3->addWidget(form_->groupBox_Overall);
    form_->groupBox_Details = new QGroupBox(this);
    form_->groupBox_Details->setObjectName(QStringLiteral("groupBox_Details"));
    form_->groupBox_Details->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    form_->groupBox_Details->setTitle(Tr("Details"));
    form_->verticalLayout_2 = new QVBoxLayout(form_->groupBox_Details);
    form_->verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    form_->progressBar_Details = new QProgressBar(form_->groupBox_Details);
    form_->progressBar_Details->setObjectName(QStringLiteral("progressBar_Details"));
    form_->progressBar_Details->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    form_->progressBar_Details->setValue(24);
    form_->verticalLayout_2->addWidget(form_->progressBar_Details);
    form_->verticalLayout_3->addWidget(form_->groupBox_Details);

    // A title only: no close, minimise, maximise or help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);

    connect(this, &DialogOverallandDetailedProgress::setMaximum, form_->progressBar_Details,
            &QProgressBar::setMaximum, Qt::QueuedConnection);
    connect(this, &DialogOverallandDetailedProgress::setValue, form_->progressBar_Details, &QProgressBar::setValue,
            Qt::QueuedConnection);
    connect(this, &DialogOverallandDetailedProgress::setOverallMaximum, form_->progressBar_Overall,
            &QProgressBar::setMaximum, Qt::QueuedConnection);
    connect(this, &DialogOverallandDetailedProgress::setOverallValue, form_->progressBar_Overall,
            &QProgressBar::setValue, Qt::QueuedConnection);
    connect(this, &DialogOverallandDetailedProgress::setOverallLabelText, form_->label_Description, &QLabel::setText,
            Qt::QueuedConnection);

    // The task runs here, on the dialog's thread, once the dialog's loop
    // sees the companion started.
    connect(
        companion_, &QThread::started, this,
        [this] {
            if (task_)
                task_();
            companion_->quit();
        },
        Qt::QueuedConnection);
    // `finished` comes from the companion just before it stops running: wait
    // for the stop, or the close below would still find the dialog busy.
    connect(companion_, &QThread::finished, this, [this] {
        companion_->wait();
        close();
    });
}

DialogOverallandDetailedProgress::~DialogOverallandDetailedProgress()
{
    companion_->quit();
    companion_->wait();
    delete companion_;
    delete form_;
}

void DialogOverallandDetailedProgress::setTask(std::function<void()> task) { task_ = std::move(task); }

void DialogOverallandDetailedProgress::updateOverallProgress(const QString& text, int value, int maximum)
{
    emit setOverallMaximum(maximum);
    emit setOverallValue(value);
    emit setOverallLabelText(text);
}

void DialogOverallandDetailedProgress::updateDetailedProgress(int value, int maximum)
{
    emit setMaximum(maximum);
    emit setValue(value);
}

bool DialogOverallandDetailedProgress::IsBusy() const { return companion_->isRunning(); }

void DialogOverallandDetailedProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!companion_->isRunning())
        companion_->start(QThread::InheritPriority);
}

void DialogOverallandDetailedProgress::closeEvent(QCloseEvent* event)
{
    if (IsBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DialogOverallandDetailedProgress::keyPressEvent(QKeyEvent* event)
{
    if (IsBusy() && event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace Qivx::SprockQt
