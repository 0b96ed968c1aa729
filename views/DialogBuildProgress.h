#pragma once

#include <QDialog>
#include <QFontMetrics>
#include <QString>

class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Qivx::Zel2::QivKestoForge::KfView {

// The modal window of a build with a window: the main line with its
// expandable detail line, a bar of 1000 steps, "Minimize Window" and
// "Cancel". The worker's progress reaches its slots; the result closes it.
// Cancelling (the button or Escape) disables Cancel, shows the cancel text
// and asks the build manager through `CallCancel`; the dialog stays open
// until the worker answers.
class DialogBuildProgress : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaximum = 1000;

    explicit DialogBuildProgress(QWidget* parent = nullptr);

    QTreeWidgetItem* MainItem() const { return mainItem_; }
    QTreeWidgetItem* DetailItem() const { return detailItem_; }
    QProgressBar* ProgressBar() const { return progressBar_; }
    // The last detail line that came while the main line was collapsed.
    const QString& PendingDetail() const { return pendingDetail_; }

Q_SIGNALS:
    void CallCancel();

public Q_SLOTS:
    void progressReceivedRate(double progressRate);
    void progressReceivedMainMessage(QString progressMes);
    void progressReceivedSubMessage(QString progressMes);
    void resultReceived(int result);
    void reject() override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Widens the column to its contents when a text is wider than the
    // dialog but narrower than its maximum width.
    void FitColumn(int textWidth);

    bool moved_ = false;
    QTreeWidget* tree_;
    QTreeWidgetItem* mainItem_;
    QTreeWidgetItem* detailItem_;
    QFontMetrics fontMetrics_;
    QProgressBar* progressBar_;
    QPushButton* minimizeButton_;
    QPushButton* cancelButton_;
    QString pendingDetail_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfView
