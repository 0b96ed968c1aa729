#pragma once

#include <functional>

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QProgressBar;
class QThread;
class QVBoxLayout;

namespace Qivx::SprockQt {

// A modal dialog that runs one long task while it shows two levels of
// progress: an overall bar with a description line, and a detail bar for
// the step in hand. The task runs on the dialog's own thread once the
// dialog is on screen, and the dialog closes itself when the task has
// returned; meanwhile it cannot be closed or cancelled. The five signals
// are queued to the widgets, so they may be emitted from any thread and
// show when the dialog's thread next processes events.
class DialogOverallandDetailedProgress : public QDialog {
    Q_OBJECT
public:
    explicit DialogOverallandDetailedProgress(QWidget* parent = nullptr);
    ~DialogOverallandDetailedProgress() override;

    // Replaces the task; it runs once per showing.
    void setTask(std::function<void()> task);
    // The maximum first, so that a value above the old maximum shows.
    void updateOverallProgress(const QString& text, int value, int maximum);
    void updateDetailedProgress(int value, int maximum);

    // From showing until the task has returned.
    bool IsBusy() const;

Q_SIGNALS:
    void setMaximum(int maximum);
    void setValue(int value);
    void setOverallMaximum(int maximum);
    void setOverallValue(int value);
    void setOverallLabelText(QString text);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Form {
        QVBoxLayout* verticalLayout_3;
        QGroupBox* groupBox_Overall;
        QVBoxLayout* verticalLayout;
        QLabel* label_Description;
        QProgressBar* progressBar_Overall;
        QGroupBox* groupBox_Details;
        QVBoxLayout* verticalLayout_2;
        QProgressBar* progressBar_Details;
    };

    Form* form_;
    // Runs only an event loop: while it runs, the dialog is busy.
    QThread* companion_;
    std::function<void()> task_;
};

} // namespace Qivx::SprockQt
