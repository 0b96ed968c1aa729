#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QThread;

namespace Qivx::Zel2::QivKestoForge::KfView {

// A modal progress of two levels: an overall bar with its label (the files
// of a save, say) and a detail bar (the current file). Shown, it runs the
// installed worker on a thread of its own and closes itself when the worker
// ends; until then Escape and close requests are ignored. The signals may
// be emitted from the worker's thread.
class DialogOverallandDetailedProgress : public QDialog {
    Q_OBJECT
public:
    explicit DialogOverallandDetailedProgress(QWidget* parent);
    ~DialogOverallandDetailedProgress() override;

    // Must be set before the dialog is shown; runs once.
    void SetWorker(std::function<void()> worker);
    bool IsWorkerRunning() const;

signals:
    void setOverallMaximum(int maximum);
    void setOverallValue(int value);
    void setOverallLabelText(const QString& text);
    void setMaximum(int maximum);
    void setValue(int value);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    void reject() override;

private:
    void WorkerEnded();

    QLabel* overallLabel_;
    QProgressBar* overallBar_;
    QProgressBar* detailBar_;
    std::function<void()> worker_;
    QThread* thread_ = nullptr;
    bool running_ = false;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
