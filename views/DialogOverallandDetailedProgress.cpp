#include "views/DialogOverallandDetailedProgress.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

namespace Qivx::Zel2::QivKestoForge::KfView {

DialogOverallandDetailedProgress::DialogOverallandDetailedProgress(QWidget* parent)
    : QDialog(parent), overallLabel_(new QLabel(this)), overallBar_(new QProgressBar(this)),
      detailBar_(new QProgressBar(this))
{
    setModal(true);
    // No close button: the dialog ends with its worker.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(overallLabel_);
    layout->addWidget(overallBar_);
    layout->addWidget(detailBar_);
    overallLabel_->setMinimumWidth(360);
    overallBar_->setRange(0, 0);
    detailBar_->setRange(0, 0);

    // Queued whenever the worker emits: the widgets change on their own
    // thread.
    connect(this, &DialogOverallandDetailedProgress::setOverallMaximum, overallBar_, &QProgressBar::setMaximum);
    connect(this, &DialogOverallandDetailedProgress::setOverallValue, overallBar_, &QProgressBar::setValue);
    connect(this, &DialogOverallandDetailedProgress::setOverallLabelText, overallLabel_, &QLabel::setText);
    connect(this, &DialogOverallandDetailedProgress::setMaximum, detailBar_, &QProgressBar::setMaximum);
    connect(this, &DialogOverallandDetailedProgress::setValue, detailBar_, &QProgressBar::setValue);
}

DialogOverallandDetailedProgress::~DialogOverallandDetailedProgress()
{
    if (thread_)
        thread_->wait();
}

void DialogOverallandDetailedProgress::SetWorker(std::function<void()> worker)
{
    worker_ = std::move(worker);
}

bool DialogOverallandDetailedProgress::IsWorkerRunning() const
{
    return running_;
}

void DialogOverallandDetailedProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (thread_ || !worker_)
        return;
    running_ = true;
    thread_ = QThread::create(worker_);
    thread_->setParent(this);
    connect(thread_, &QThread::finished, this, &DialogOverallandDetailedProgress::WorkerEnded);
    thread_->start();
}

void DialogOverallandDetailedProgress::WorkerEnded()
{
    running_ = false;
    // The worker's last updates are queued ahead of this call.
    accept();
}

void DialogOverallandDetailedProgress::closeEvent(QCloseEvent* event)
{
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DialogOverallandDetailedProgress::keyPressEvent(QKeyEvent* event)
{
    if (running_ && event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogOverallandDetailedProgress::reject()
{
    if (!running_)
        QDialog::reject();
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
