#pragma once
// The timeline's settings window: cue or player tracks, moving updated
// tracks to the top, the colour and switch of every TAVEN control curve and
// the orders of the properties viewer's lists. The widgets edit a working
// copy; OK and Apply put it into effect and store it in group "timeline".
#include <QColor>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QTableWidget;
class QTableWidgetItem;

namespace Qivx::SprockQt {
class ComboBoxIgnoreWheel;
}

namespace Qivx::Zel2::Profiler {

class ProfilerTimelineSettingDialog : public QDialog {
    Q_OBJECT
public:
    // Values are the combo boxes' indexes.
    enum CueListOrder : std::int32_t {
        SameAsTimeline = 0,
        CueNameAscending = 1,
        CueNameDescending = 2,
        CueSheetNameAscending = 3,
        CueSheetNameDescending = 4,
    };
    enum CueSheetOrder : std::int32_t { NotSpecified = 0, NameAscending = 1, NameDescending = 2 };

    static constexpr std::uint8_t kCueTracks = 2;
    static constexpr std::uint8_t kPlayerTracks = 1;

    struct TavenControlColorEntry {
        QColor color;
        bool enabled = false;
    };
    struct TimelineSettings {
        std::uint8_t trackType = 0;
        bool moveUpdatedTrack = false;
        std::map<QString, TavenControlColorEntry> tavenControlColors;
        std::int32_t cueListOrder = 0;
        std::int32_t cueSheetOrder = 0;
    };
    // Chooses a colour for a row, starting from the given one; an invalid
    // answer means the user cancelled.
    using ColorChooser = std::function<QColor(const QColor& start, QWidget* parent)>;

    explicit ProfilerTimelineSettingDialog(QWidget* parent = nullptr);
    ~ProfilerTimelineSettingDialog() override;

    const TimelineSettings& GetSettings() const { return current_; }
    const TimelineSettings& GetWorkingSettings() const { return working_; }
    void AddTavenControl(const std::string& name);
    QColor GetTavenControlColor(const std::string& name) const;
    bool IsTavenControlEnabled(const std::string& name) const;
    bool HasTavenControl(const std::string& name) const;

    // The colours of controls met for the first time come from one
    // process-wide generator; seeding it makes them repeat.
    static void SeedRandomColors(std::uint32_t seed);
    static QColor RandomColor();

    void SetColorChooser(ColorChooser chooser) { chooser_ = std::move(chooser); }

    QRadioButton* CueTrackButton() const { return showCueTrack_; }
    QRadioButton* PlayerTrackButton() const { return showPlayerTrack_; }
    QCheckBox* MoveUpdatedTracksBox() const { return moveUpdatedTracks_; }
    QTableWidget* TavenTable() const { return table_; }
    SprockQt::ComboBoxIgnoreWheel* CueListOrderBox() const { return cueListOrder_; }
    SprockQt::ComboBoxIgnoreWheel* CueSheetListOrderBox() const { return cueSheetListOrder_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* ApplyButton() const { return apply_; }
    // The colour a row's swatch shows.
    QColor RowColor(int row) const;

signals:
    void applied();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void Load();
    void Save() const;
    void RefreshWidgets();
    void SetSwatch(int row, const QColor& color);
    int FindRow(const QString& name) const;
    void TakeWorking();
    // The working copy's entry, taken from the one in effect when missing.
    TavenControlColorEntry& WorkingEntry(const QString& name);
    void OnOk();
    void OnApply();
    void OnCancel();
    void OnCellDoubleClicked(int row, int column);
    void OnItemChanged(QTableWidgetItem* item);

    TimelineSettings current_;
    TimelineSettings working_;
    int rowCount_ = 0;
    ColorChooser chooser_;

    QRadioButton* showCueTrack_ = nullptr;
    QRadioButton* showPlayerTrack_ = nullptr;
    QCheckBox* moveUpdatedTracks_ = nullptr;
    QTableWidget* table_ = nullptr;
    SprockQt::ComboBoxIgnoreWheel* cueListOrder_ = nullptr;
    SprockQt::ComboBoxIgnoreWheel* cueSheetListOrder_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};

} // namespace Qivx::Zel2::Profiler
