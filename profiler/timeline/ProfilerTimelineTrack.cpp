#include "profiler/timeline/ProfilerTimelineTrack.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/timeline/ProfilerTimelineSettingDialog.h"

#include <QBrush>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Qivx::Zel2::Profiler {

namespace {

int Pixel(double value) { return int(value); }

// Far-off times and odd values must not overflow the painter's ints.
int ClampedPixel(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(value, -1.0e6, 1.0e6));
}

} // namespace

ProfilerTimelineTrack::ProfilerTimelineTrack(QString trackName, std::shared_ptr<ProfilerSequencerManager> manager,
                                             std::shared_ptr<ProfilerSequencerProperties> props, int headerWidth,
                                             QObject* parent)
    : QObject(parent), SequencerHierarchicalParametersBase(std::move(manager), std::move(props)),
      name(std::move(trackName)), headerWidth_(headerWidth)
{
    geometry = QRect(0, 0, 0, std::max(kMinimumHeight, 40 + 2 * properties->GetTrackHeightStep()));
}

void ProfilerTimelineTrack::UpdateHeaderWidth() { headerWidth_ = properties->GetTrackHeaderWidth(); }

void ProfilerTimelineTrack::ApplyHeightStep()
{
    geometry.setHeight(std::max(kMinimumHeight, geometry.height() + 2 * properties->GetTrackHeightStep()));
}

std::uint64_t ProfilerTimelineTrack::LoggedEnd() const
{
    return sequencerManager ? sequencerManager->GetLogRange().second : kOpenTime;
}

void ProfilerTimelineTrack::Add(const TimelineLogItem& item, bool front)
{
    auto* map = item.itemType == kLogItemCue ? &playbacks_ : item.itemType == kLogItemVoice ? &voices_ : nullptr;
    if (map == nullptr)
        return;
    const std::uint64_t key = item.itemType == kLogItemCue ? item.playbackId : item.voiceId;
    if (const auto found = map->find(key); found != map->end()) {
        // A later record of the same playback or voice moves its span.
        found->second->item.time = item.time;
        found->second->item.endTime = item.endTime;
        return;
    }
    auto base = std::make_shared<TrackItemBase>();
    base->item = item;
    if (front)
        items_.push_front(base);
    else
        items_.push_back(base);
    map->emplace(key, std::move(base));
}

void ProfilerTimelineTrack::AddTavenValue(const std::string& controlName, const TimelineLogItem& item)
{
    tavenCurves_[controlName].emplace_back(item.time, double(item.value.Get<float>()));
}

void ProfilerTimelineTrack::BeginVirtualization(const TimelineLogItem& item)
{
    if (const auto found = voices_.find(item.voiceId); found != voices_.end())
        found->second->virtualizations.emplace_back(item.time, kOpenTime);
}

void ProfilerTimelineTrack::EndVirtualization(const TimelineLogItem& item)
{
    const auto found = voices_.find(item.voiceId);
    if (found == voices_.end())
        return;
    for (auto& interval : found->second->virtualizations)
        if (interval.second == kOpenTime) {
            interval.second = item.time;
            return;
        }
}

void ProfilerTimelineTrack::MarkItemSelected(const TimelineLogItem& item)
{
    if (item.itemType == kLogItemCue) {
        if (const auto found = playbacks_.find(item.playbackId); found != playbacks_.end())
            found->second->selected = true;
    } else if (item.itemType == kLogItemVoice) {
        if (const auto found = voices_.find(item.voiceId); found != voices_.end())
            found->second->selected = true;
    }
}

void ProfilerTimelineTrack::ClearItemSelection()
{
    for (auto& [key, base] : playbacks_)
        base->selected = false;
    for (auto& [key, base] : voices_)
        base->selected = false;
}

const ProfilerTimelineTrack::TrackItemBase* ProfilerTimelineTrack::FindPlayback(std::uint64_t playbackId) const
{
    const auto found = playbacks_.find(playbackId);
    return found == playbacks_.end() ? nullptr : found->second.get();
}

std::vector<TimelineLogItem>
ProfilerTimelineTrack::SortedItems(const std::unordered_map<std::uint64_t, std::shared_ptr<TrackItemBase>>& boxes)
{
    std::vector<TimelineLogItem> items;
    items.reserve(boxes.size());
    for (const auto& [key, box] : boxes)
        items.push_back(box->item);
    std::sort(items.begin(), items.end(), TimelineItemOrder{});
    return items;
}

const ProfilerTimelineTrack::TrackItemBase* ProfilerTimelineTrack::FindVoice(std::uint64_t voiceId) const
{
    const auto found = voices_.find(voiceId);
    return found == voices_.end() ? nullptr : found->second.get();
}

bool ProfilerTimelineTrack::GetItemRect(const TimelineLogItem& item, QRect& rect) const
{
    const auto [s, e] = properties->GetShowRange();
    if (item.endTime < s || item.time > e)
        return false;
    const double u = properties->GetUsPerPixel();
    const int h = properties->GetTrackHeaderWidth();
    QRect box = geometry.adjusted(0, 2, 0, -2);
    const int left = Pixel(h + (double(item.time) - double(s)) / u);
    std::uint64_t end = item.endTime == kOpenTime ? LoggedEnd() : item.endTime;
    int right = 0;
    if (end == kOpenTime) {
        right = geometry.right() + 1;
    } else {
        right = Pixel(h + (double(end) - double(s)) / u);
        if (left > right)
            return false;
    }
    box.setLeft(left);
    box.setRight(right);
    if (item.itemType == kLogItemVoice)
        box.setTop(box.top() + box.height() / 2);
    rect = box;
    return true;
}

std::size_t ProfilerTimelineTrack::EndOfStartsAtOrBefore(std::uint64_t time) const
{
    // Dead slots count as starting at the end of time.
    const auto after = std::upper_bound(items_.begin(), items_.end(), time, [](std::uint64_t t, const Slot& slot) {
        const auto base = slot.lock();
        return t < (base ? base->item.time : kOpenTime);
    });
    return std::size_t(after - items_.begin());
}

std::vector<TimelineLogItem> ProfilerTimelineTrack::GetItemsAtTime(std::uint64_t time) const
{
    std::vector<TimelineLogItem> out;
    const std::size_t end = EndOfStartsAtOrBefore(time);
    for (std::size_t i = 0; i < end; ++i)
        if (const auto base = items_[i].lock(); base && base->item.time <= time && time <= base->item.endTime)
            out.push_back(base->item);
    return out;
}

void ProfilerTimelineTrack::Forget(const TrackItemBase& base)
{
    if (base.item.itemType == kLogItemCue)
        playbacks_.erase(base.item.playbackId);
    else
        voices_.erase(base.item.voiceId);
}

void ProfilerTimelineTrack::RemoveItemsAfter(std::uint64_t time)
{
    for (std::size_t i = items_.size(); i-- > 0;) {
        const auto base = items_[i].lock();
        if (base && base->item.time <= time)
            continue;
        if (base)
            Forget(*base);
        items_.erase(items_.begin() + std::ptrdiff_t(i));
    }
}

void ProfilerTimelineTrack::RemoveItemsBefore(std::uint64_t time)
{
    std::unordered_set<std::uint64_t> ended;
    for (std::size_t i = 0; i < items_.size();) {
        const auto base = items_[i].lock();
        if (base && !(base->item.itemType == kLogItemCue && base->item.endTime < time)) {
            ++i;
            continue;
        }
        if (base) {
            ended.insert(base->item.playbackId);
            Forget(*base);
        }
        items_.erase(items_.begin() + std::ptrdiff_t(i));
    }
    if (ended.empty())
        return;
    for (std::size_t i = 0; i < items_.size();) {
        const auto base = items_[i].lock();
        if (base && !ended.contains(base->item.playbackId)) {
            ++i;
            continue;
        }
        if (base)
            Forget(*base);
        items_.erase(items_.begin() + std::ptrdiff_t(i));
    }
}

void ProfilerTimelineTrack::Paint(QPainter& painter)
{
    if (!isShown_)
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(geometry, backgroundColor_);
    DrawItems(painter);
    if (settings_ != nullptr) {
        for (const auto& [control, curve] : tavenCurves_) {
            if (!settings_->IsTavenControlEnabled(control))
                continue;
            QColor color = settings_->GetTavenControlColor(control);
            painter.setPen(color);
            color.setAlphaF(1.0);
            painter.setBrush(QBrush(color, Qt::SolidPattern));
            DrawTavenCurve(painter, curve);
        }
    }

    const QRect header(geometry.left(), geometry.top(), headerWidth_, geometry.height());
    painter.fillRect(header, headerColor_);
    painter.setPen(QPen(headerColor_.darker(200), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(header);
    const double luma = 0.3 * headerColor_.redF() + 0.59 * headerColor_.greenF() + 0.11 * headerColor_.blueF();
    painter.setPen(luma > 0.5 ? QColor(0x333333) : QColor(0xFEFEFE));
    painter.drawText(header.translated(2, 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);
}

void ProfilerTimelineTrack::DrawTavenCurve(QPainter& painter, const TavenCurve& curve) const
{
    if (curve.empty())
        return;
    const ProfilerTimeClass shown = properties->GetShowRange();
    const std::uint64_t s = shown.first;
    const std::uint64_t e = shown.second;
    const double u = properties->GetUsPerPixel();
    const int top = geometry.top();
    const int height = geometry.height();
    const auto x = [&](std::uint64_t t) { return ClampedPixel(headerWidth_ + (double(t) - double(s)) / u); };
    // Values outside 0..1 (or not numbers) stay on the track's rows.
    const auto y = [&](double v) { return ClampedPixel(top + (1.0 - (std::isfinite(v) ? v : 0.0)) * height); };
    const auto first = std::partition_point(curve.begin(), curve.end(), [s](const auto& p) { return p.first < s; });
    const auto last = std::partition_point(first, curve.end(), [e](const auto& p) { return p.first <= e; });
    std::pair<std::uint64_t, double> previous = first == curve.begin() ? std::pair<std::uint64_t, double>{s, 0.0}
                                                                        : *(first - 1);
    for (auto it = first; it != last; ++it) {
        const int px = x(it->first);
        painter.drawEllipse(QPoint(px, y(it->second)), 2, 2);
        painter.drawLine(x(previous.first), y(previous.second), px, y(previous.second));
        painter.drawLine(px, y(previous.second), px, y(it->second));
        previous = *it;
    }
    const std::uint64_t end = LoggedEnd();
    if (end != kOpenTime && previous.first < end)
        painter.drawLine(x(previous.first), y(previous.second), x(end), y(previous.second));
}

void ProfilerTimelineTrack::DrawItems(QPainter& painter)
{
    const auto [s, e] = properties->GetShowRange();
    const double u = properties->GetUsPerPixel();
    const int h = properties->GetTrackHeaderWidth();
    const std::size_t stop = std::min(items_.size(), EndOfStartsAtOrBefore(e) + 1);
    const QRect inset = geometry.adjusted(0, 2, 0, -2);
    QColor lastPen;
    const auto setPen = [&](const QPen& pen) {
        if (pen.color() != lastPen || painter.pen().width() != pen.width()) {
            painter.setPen(pen);
            lastPen = pen.color();
        }
    };
    painter.setBrush(Qt::NoBrush);
    // Each slot is locked and measured once: the search for the next box
    // below would otherwise do both again for every box.
    std::vector<std::shared_ptr<TrackItemBase>> live(stop);
    std::vector<QRect> rects(stop);
    std::vector<char> inRange(stop, 0);
    for (std::size_t i = 0; i < stop; ++i)
        if ((live[i] = items_[i].lock()))
            inRange[i] = GetItemRect(live[i]->item, rects[i]) ? 1 : 0;
    for (std::size_t i = 0; i < stop; ++i) {
        const std::shared_ptr<TrackItemBase>& base = live[i];
        if (!base || base->item.endTime < s || !inRange[i])
            continue;
        const QRect r = rects[i];
        QRect next;
        for (std::size_t j = i + 1; j < stop; ++j) {
            if (live[j] && live[j]->item.itemType == base->item.itemType) {
                next = inRange[j] ? rects[j] : QRect();
                break;
            }
        }
        const bool cue = base->item.itemType == kLogItemCue;
        if (base->color == Qt::black)
            base->color = cue ? QColor::fromHsv(30, cueSaturation_, 220, 255)
                              : QColor::fromHsv(184, voiceSaturation_, 220, 255);
        if (next.isValid() && next.left() - 1 <= r.left() && r.right() <= next.right() + 1) {
            // Covered by the next box: at most a line where the two differ.
            if (r.left() < next.left()) {
                setPen(QPen(base->color.darker(120), 1));
                painter.drawLine(next.left(), next.top(), next.left(), next.bottom());
            }
            continue;
        }
        if (base->selected) {
            setPen(QPen(QColor(0xECECEC), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.fillRect(r, base->color);
            painter.drawRect(r);
        } else {
            // The one-pixel outline as two fills, the same pixels as a
            // stroke at a fraction of its cost: a whole session zoomed out
            // draws thousands of boxes.
            painter.fillRect(QRect(r.topLeft(), QSize(r.width() + 1, r.height() + 1)), Qt::darkGray);
            painter.fillRect(r.adjusted(1, 1, 0, 0), base->color);
        }
        if (!cue) {
            const QRect lower(inset.left(), inset.top() + inset.height() / 2, inset.width(), inset.height() / 2);
            for (const auto& [start, end] : base->virtualizations) {
                if (start == kOpenTime)
                    continue;
                const int left = Pixel(h + (double(start) - double(s)) / u);
                if (left >= inset.right())
                    continue;
                const std::uint64_t to = end != kOpenTime ? end : LoggedEnd();
                const int right = to == kOpenTime ? geometry.right() : Pixel(h + (double(to) - double(s)) / u);
                if (right < left)
                    continue;
                painter.fillRect(QRect(QPoint(left, lower.top()), QPoint(right, lower.bottom())),
                                 QBrush(QColor::fromHsv(184, voiceSaturation_, 100, 255), Qt::Dense5Pattern));
            }
        }
        if ((next.isValid() && next.left() - r.left() > 11) || (!next.isValid() && r.width() > 13)) {
            QRect marker = r.adjusted(1, 1, 0, 0);
            marker.setWidth(std::min(marker.width(), 12));
            if (cue)
                marker.setHeight(marker.height() / 2);
            QPainterPath triangle(marker.topLeft());
            triangle.lineTo(marker.right(), marker.center().y());
            triangle.lineTo(marker.bottomLeft());
            triangle.closeSubpath();
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillPath(triangle, Qt::white);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
    }
}

bool ProfilerTimelineTrack::HandleMousePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || event->pos().x() < properties->GetTrackHeaderWidth())
        return false;
    const std::size_t end = EndOfStartsAtOrBefore(properties->GetShowRange().second);
    for (std::size_t i = end; i-- > 0;) {
        const auto base = items_[i].lock();
        if (!base)
            continue;
        base->selected = false;
        QRect r;
        if (!GetItemRect(base->item, r) || !r.contains(event->pos()))
            continue;
        ClearItemSelection();
        base->selected = true;
        emit selectedItem(base->item);
        if (event->modifiers() == Qt::ControlModifier)
            emit notifyToolItem(base->item);
        return true;
    }
    return false;
}

} // namespace Qivx::Zel2::Profiler
