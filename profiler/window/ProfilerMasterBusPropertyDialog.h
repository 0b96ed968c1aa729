#pragma once
// The master-bus pane's display settings: the level range of its scale, the
// ruler divisions and the channels shown. The pane hides the dialog; OK and
// Apply commit and store the values, Cancel puts the boxes back.
#include <QDialog>
#include <QSettings>

#include <functional>
#include <memory>

class QPushButton;

namespace Qivx::SprockQt {
class SpinBoxIgnoreWheel;
}

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;

struct MasterBusViewSettings {
    std::int32_t minValue = -48;
    std::int32_t maxValue = 12;
    std::int32_t yTic = 6;
    std::int32_t numCh = 6;
    bool operator==(const MasterBusViewSettings&) const = default;
};

class ProfilerMasterBusPropertyDialog : public QDialog {
    Q_OBJECT

public:
    using StoreOpener = std::function<std::unique_ptr<QSettings>()>;

    // The store defaults to the panes' settings store.
    ProfilerMasterBusPropertyDialog(ProfilerViewManager* viewManager, QWidget* parent, StoreOpener openStore = {});

    const MasterBusViewSettings& GetSettings() const { return committed_; }

signals:
    void applied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowValues(const MasterBusViewSettings& values);
    void Save();

    ProfilerViewManager* viewManager_;
    StoreOpener openStore_;
    MasterBusViewSettings committed_;
    MasterBusViewSettings editing_;
    SprockQt::SpinBoxIgnoreWheel* minValue_;
    SprockQt::SpinBoxIgnoreWheel* maxValue_;
    SprockQt::SpinBoxIgnoreWheel* yTic_;
    SprockQt::SpinBoxIgnoreWheel* numCh_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QPushButton* applyButton_;
};

} // namespace Qivx::Zel2::Profiler
