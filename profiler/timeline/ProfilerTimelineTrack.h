#pragma once
// One row of the timeline: the spans of one cue's (or one player's)
// playbacks and their voices, drawn as boxes over the shown range.
#include "profiler/timeline/ProfilerSequencerProperties.h"
#include "profiler/window/TimelineItems.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QMouseEvent;
class QPainter;

namespace Qivx::Zel2::Profiler {

class ProfilerTimelineSettingDialog;

class ProfilerTimelineTrack : public QObject, public SequencerHierarchicalParametersBase {
    Q_OBJECT
public:
    struct TrackItemBase {
        TimelineLogItem item;
        // (start, end); the end is all ones while the voice is still virtual.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> virtualizations;
        QColor color = Qt::black;
        bool selected = false;
    };

    static constexpr int kMinimumHeight = 20;

    ProfilerTimelineTrack(QString name, std::shared_ptr<ProfilerSequencerManager> manager,
                          std::shared_ptr<ProfilerSequencerProperties> properties, int headerWidth,
                          QObject* parent = nullptr);

    void AppendItem(const TimelineLogItem& item) { Add(item, false); }
    void PrependItem(const TimelineLogItem& item) { Add(item, true); }
    void AddTavenValue(const std::string& controlName, const TimelineLogItem& item);
    void BeginVirtualization(const TimelineLogItem& item);
    void EndVirtualization(const TimelineLogItem& item);
    void MarkItemSelected(const TimelineLogItem& item);
    void ClearItemSelection();
    bool GetItemRect(const TimelineLogItem& item, QRect& rect) const;
    std::vector<TimelineLogItem> GetItemsAtTime(std::uint64_t time) const;
    void RemoveItemsAfter(std::uint64_t time);
    void RemoveItemsBefore(std::uint64_t time);
    void ApplyHeightStep();
    void Paint(QPainter& painter);
    bool HandleMousePress(QMouseEvent* event);

    void SetKeyPair(std::uint64_t cueSheetNameId, std::uint64_t cueNameId) { keys_ = {cueSheetNameId, cueNameId}; }
    std::pair<std::uint64_t, std::uint64_t> GetKeyPair() const { return keys_; }
    void SetKey(std::uint64_t playerHandle) { keys_ = {playerHandle, 0}; }
    std::uint64_t GetKey() const { return keys_.first; }
    void SetLogId(std::uint64_t id) { logId_ = id; }
    std::uint64_t GetLogId() const { return logId_; }
    void SetHeaderColor(QColor color) { headerColor_ = color; }
    QColor GetHeaderColor() const { return headerColor_; }
    void SetBackgroundColor(QColor color) { backgroundColor_ = color; }
    QColor GetBackgroundColor() const { return backgroundColor_; }
    void SetShown(bool shown) { isShown_ = shown; }
    // Where the TAVEN curves' switches and colours come from; none draws no curve.
    void SetTavenSettings(const ProfilerTimelineSettingDialog* settings) { settings_ = settings; }
    bool IsShown() const { return isShown_; }

    QString name;
    QRect geometry;

    // Live boxes, for checks and the area's bookkeeping.
    std::size_t PlaybackCount() const { return playbacks_.size(); }
    std::size_t VoiceCount() const { return voices_.size(); }
    std::size_t SlotCount() const { return items_.size(); }
    const TrackItemBase* FindPlayback(std::uint64_t playbackId) const;
    const TrackItemBase* FindVoice(std::uint64_t voiceId) const;
    // The live boxes' items in start order (log id at equal times).
    std::vector<TimelineLogItem> PlaybackItems() const { return SortedItems(playbacks_); }
    std::vector<TimelineLogItem> VoiceItems() const { return SortedItems(voices_); }
    const std::map<std::string, std::vector<std::pair<std::uint64_t, double>>>& TavenCurves() const
    {
        return tavenCurves_;
    }

signals:
    void selectedItem(Qivx::Zel2::Profiler::TimelineLogItem item);
    void notifyToolItem(Qivx::Zel2::Profiler::TimelineLogItem item);

public slots:
    void UpdateHeaderWidth();

private:
    using Slot = std::weak_ptr<TrackItemBase>;
    using TavenCurve = std::vector<std::pair<std::uint64_t, double>>;

    void Add(const TimelineLogItem& item, bool front);
    static std::vector<TimelineLogItem>
    SortedItems(const std::unordered_map<std::uint64_t, std::shared_ptr<TrackItemBase>>& boxes);
    std::uint64_t LoggedEnd() const;
    // Index one past the last slot starting at or before `time`.
    std::size_t EndOfStartsAtOrBefore(std::uint64_t time) const;
    void DrawItems(QPainter& painter);
    void DrawTavenCurve(QPainter& painter, const TavenCurve& curve) const;
    void Forget(const TrackItemBase& base);

    int headerWidth_;
    QColor headerColor_ = QColor::fromHsv(10, 180, 255, 255);
    QColor backgroundColor_ = QColor(84, 84, 89);
    int cueSaturation_ = 230;
    int voiceSaturation_ = 230;
    std::uint64_t logId_ = kOpenTime;
    std::pair<std::uint64_t, std::uint64_t> keys_{0, 0};
    std::deque<Slot> items_;
    std::unordered_map<std::uint64_t, std::shared_ptr<TrackItemBase>> playbacks_;
    std::unordered_map<std::uint64_t, std::shared_ptr<TrackItemBase>> voices_;
    std::map<std::string, std::vector<std::pair<std::uint64_t, double>>> tavenCurves_;
    bool isShown_ = false;
    const ProfilerTimelineSettingDialog* settings_ = nullptr;
};

} // namespace Qivx::Zel2::Profiler

Q_DECLARE_METATYPE(Qivx::Zel2::Profiler::TimelineLogItem)
