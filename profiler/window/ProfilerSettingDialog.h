#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

class QSettings;
class QShowEvent;
class QWidget;

namespace Qivx::Zel2::Profiler {

class ProfilerViewManager;

// The two recording options, stored under "RecordSetting" in the pane store
// (which must outlive the dialog), as the record flags every start request
// carries: bit 9 records 3D positioning, bit 11 voice volume; every other
// bit stays set. The view manager is taken for the pane store's sake, which
// comes here directly.
class ProfilerSettingDialog : public QDialog {
    Q_OBJECT
public:
    ProfilerSettingDialog(ProfilerViewManager* viewManager, QSettings& paneSettings, QWidget* parent);
    ~ProfilerSettingDialog() override;

    std::uint32_t GetRecordFlags() const { return recordFlags_; }

    static constexpr std::uint32_t kRecord3DPositionBit = 0x200;
    static constexpr std::uint32_t kRecordVoiceVolumeBit = 0x800;

signals:
    void applied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Form;

    void TakeFlagsFromBoxes();
    void Accept();

    std::unique_ptr<Form> ui;
    QSettings& settings_;
    std::uint32_t recordFlags_ = 0xFFFFF5FF;
};

} // namespace Qivx::Zel2::Profiler
