#pragma once
// The Y range of one performance track: full (automatic) or fixed between two
// values. It edits a working copy and writes it into the shared record on OK
// and Apply; Cancel leaves the record alone.
#include "profiler/timeline/ProfilerPerformanceTrackProperties.h"

#include <QDialog>

#include <memory>

class QAbstractSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace Qivx::Zel2::Profiler {

class ProfilerPerformanceTrackValueDialog : public QDialog {
    Q_OBJECT
public:
    ProfilerPerformanceTrackValueDialog(ProfilerPerformanceTrackPropertyManager* manager,
                                        std::shared_ptr<TrackProperties> record, QWidget* parent = nullptr);
    ~ProfilerPerformanceTrackValueDialog() override;

    std::shared_ptr<TrackProperties> GetTrackProperties() const { return record_; }
    const TrackProperties& Working() const { return working_; }

    QLabel* GraphName() const { return graphName_; }
    QRadioButton* FullRangeButton() const { return fullRange_; }
    QRadioButton* FixButton() const { return fix_; }
    // A QDoubleSpinBox when the record shows decimals, else a QSpinBox.
    QAbstractSpinBox* LowerBox() const { return lowerBox_; }
    QAbstractSpinBox* UpperBox() const { return upperBox_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ApplyButton() const { return apply_; }

signals:
    void applied();

private:
    void Commit();

    ProfilerPerformanceTrackPropertyManager* manager_;
    std::shared_ptr<TrackProperties> record_;
    TrackProperties working_;
    QLabel* graphName_;
    QRadioButton* fullRange_;
    QRadioButton* fix_;
    QAbstractSpinBox* lowerBox_ = nullptr;
    QAbstractSpinBox* upperBox_ = nullptr;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* apply_;
};

} // namespace Qivx::Zel2::Profiler
