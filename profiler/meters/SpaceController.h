#pragma once
// The Location pane's contents: settings button and listener chooser above
// the perspective view and the map, with the zoom buttons beside them. It
// owns the views' parameters and turns zoom, listener and handedness
// choices into logger calls followed by a rebuild of both views, and hover
// and clicks in the views into the sources' hover and selection state.
#include "profiler/meters/ProfilerLocationLogger.h"

#include <QDialog>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QResizeEvent;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;

namespace Qivx::SprockQt {
class ComboBoxIgnoreWheel;
}

namespace Qivx::Zel2::Profiler {

class ProfilerSettingsButton;
class ProfilerViewManager;
class SpaceMapper;
class SpacePerspective;

class ProfilerLocationSettingDlg : public QDialog {
    Q_OBJECT

public:
    explicit ProfilerLocationSettingDlg(bool rightHanded, QWidget* parent = nullptr);
    ~ProfilerLocationSettingDlg() override;

    bool IsRightHanded() const;
    QRadioButton* LeftHandButton() const;
    QRadioButton* RightHandButton() const;
    QPushButton* OkButton() const;
    QPushButton* CancelButton() const;

private:
    struct Form;
    Form* form_;
};

class SpaceController : public QWidget {
    Q_OBJECT

public:
    // Runs the settings dialog modally; tests answer it instead.
    using DialogRunner = std::function<int(ProfilerLocationSettingDlg&)>;

    SpaceController(ProfilerLocationLogger* logger, ProfilerViewManager* viewManager, QWidget* parent);
    ~SpaceController() override;

    void AddListener(std::uint64_t listenerId);
    void IncreaseRange(float step);
    void DecreaseRange(float step);
    void RebuildViews();
    void SetDisplayEnabled(bool enabled);

    void SetDialogRunner(DialogRunner runner) { dialogRunner_ = std::move(runner); }

    const LocationViewPropertiesPtr& Properties() const { return properties_; }
    SpacePerspective* Perspective() const { return perspective_; }
    SpaceMapper* Mapper() const { return mapper_; }
    Qivx::SprockQt::ComboBoxIgnoreWheel* ListenerBox() const { return listenerBox_; }
    QToolButton* EnlargeButton() const { return enlargeButton_; }
    QToolButton* ShrinkButton() const { return shrinkButton_; }
    ProfilerSettingsButton* SettingsButton() const { return settingsButton_; }
    int ZoomIndex() const { return zoomIndex_; }

public slots:
    void listenerComboboxChanged();
    void enlargeClicked();
    void shrinkClicked();
    void settingClicked();
    void selectMomentSource(std::shared_ptr<Qivx::Zel2::Profiler::LocationMomentSource> info);
    void onMouseMomentSource(std::shared_ptr<Qivx::Zel2::Profiler::LocationMomentSource> info);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Recompute();
    void SetRange(float range);
    void RepaintViews();

    ProfilerLocationLogger* logger_;
    ProfilerViewManager* viewManager_;
    LocationViewPropertiesPtr properties_;
    SpacePerspective* perspective_;
    SpaceMapper* mapper_;
    ProfilerSettingsButton* settingsButton_;
    QLabel* label_;
    Qivx::SprockQt::ComboBoxIgnoreWheel* listenerBox_;
    QToolButton* enlargeButton_;
    QToolButton* shrinkButton_;
    int zoomIndex_ = 4;
    QList<float> zoomRanges_;
    std::set<std::uint64_t> listenerIds_;
    DialogRunner dialogRunner_;
};

} // namespace Qivx::Zel2::Profiler
