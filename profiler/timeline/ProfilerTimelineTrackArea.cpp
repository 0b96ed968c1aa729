#include "profiler/timeline/ProfilerTimelineTrackArea.h"

#include "profiler/core/LogVocabulary.h"
#include "profiler/objects/generated/Commands.h"
#include "profiler/timeline/StringPool.h"
#include "profiler/window/ProfilerSettings.h"
#include "profiler/window/ProfilerViewManager.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QSettings>

#include <algorithm>

namespace Qivx::Zel2::Profiler {

namespace {

const char* const kHeaderWidthKey = "TimelineTrackHeaderWidth";

// With equal times, the start of a playback or voice and its other records
// keep no particular order among themselves.
bool SameMoment(const TimelineLogItem& a, const TimelineLogItem& b)
{
    return a.playbackId == b.playbackId && a.actionType == b.actionType &&
           (a.itemType == kLogItemCue || b.itemType == kLogItemVoice);
}

bool BackOrder(const TimelineLogItem& a, const TimelineLogItem& b)
{
    if (a.time != b.time)
        return a.time < b.time;
    if (SameMoment(a, b))
        return false;
    return a.LogId() < b.LogId();
}

QString PoolText(const StringPool* pool, TextId id)
{
    if (pool == nullptr || id == 0)
        return {};
    const std::string_view text = pool->GetText(id);
    return QString::fromUtf8(text.data(), int(text.size()));
}

} // namespace

ProfilerTimelineTrackArea::ProfilerTimelineTrackArea(ProfilerViewManager* viewManager, StringPool* pool,
                                                     std::shared_ptr<ProfilerSequencerProperties> props,
                                                     QWidget* sequencer)
    : ProfilerSequencerTimelineBase(viewManager->GetSequencerManager(), std::move(props), sequencer),
      viewManager_(viewManager), pool_(pool), settingDialog_(new ProfilerTimelineSettingDialog(this))
{
    setObjectName("ProfilerTimelineTrackArea");
    cueTracks_.kind = kCueTracks;
    playerTracks_.kind = kPlayerTracks;
    minHeaderWidth_ = properties->GetTrackHeaderWidth();
    for (const char letter : {'E', 'W', 'U', 'V', 'L'})
        markerLetters_.emplace(QChar(letter), QStaticText(QString(QChar(letter))));
    setMouseTracking(true);
    installEventFilter(this);
    trackType_ = GetSettings().trackType;
    cueTracks_.isShown = trackType_ == kCueTracks;
    playerTracks_.isShown = trackType_ == kPlayerTracks;
    cueTracks_.matches = [](const TimelineLogItem& item, const ProfilerTimelineTrack* track) {
        return track->GetKeyPair() == std::pair<std::uint64_t, std::uint64_t>{item.cueSheetNameId, item.cueNameId};
    };
    cueTracks_.makeTitle = [this](const TimelineLogItem& item) {
        return QString("[%1] %2").arg(PoolText(pool_, item.cueSheetNameId), PoolText(pool_, item.cueNameId));
    };
    playerTracks_.matches = [](const TimelineLogItem& item, const ProfilerTimelineTrack* track) {
        return track->GetKey() == item.playerHandle;
    };
    playerTracks_.makeTitle = [this](const TimelineLogItem& item) { return PoolText(pool_, item.name); };
    headerWidth_ = OpenProfilerSettings()->value(kHeaderWidthKey, int(properties->GetTrackHeaderWidth())).toInt();
    connect(this, &ProfilerTimelineTrackArea::selectedFlag, this,
            [this](const ProfilerTimelineTrack* sender, const TimelineLogItem& item) {
                ForEachTrack([sender](ProfilerTimelineTrack* track) {
                    if (track != sender)
                        track->ClearItemSelection();
                });
                emit selectedItem(item);
            });
    connect(this, &ProfilerTimelineTrackArea::notifyItemToTool, this, &ProfilerTimelineTrackArea::SendItemToTool);
    connect(this, &ProfilerTimelineTrackArea::ShowFilterDialog, this, &ProfilerTimelineTrackArea::ShowSettingDialog);
    connect(settingDialog_, &QDialog::accepted, this, [this] {
        settingDialog_->hide();
        ApplySettings();
    });
    connect(settingDialog_, &ProfilerTimelineSettingDialog::applied, this, &ProfilerTimelineTrackArea::ApplySettings);
    connect(settingDialog_, &QDialog::rejected, settingDialog_, &QWidget::hide);
}

ProfilerTimelineTrackArea::~ProfilerTimelineTrackArea()
{
    settingDialog_->close();
    delete settingDialog_;
    ClearTracks(cueTracks_);
    ClearTracks(playerTracks_);
    auto settings = OpenProfilerSettings();
    settings->setValue(kHeaderWidthKey, unsigned(headerWidth_));
    settings->sync();
}

int ProfilerTimelineTrackArea::ClampHeaderWidth(int x, int areaWidth, int minimum)
{
    return std::max(minimum, std::min(x, areaWidth / 2));
}

void ProfilerTimelineTrackArea::AddLogs(std::vector<TimelineLogItem> items, bool front)
{
    if (front)
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return BackOrder(b, a); });
    else
        std::sort(items.begin(), items.end(), BackOrder);
    bool arrange = false;
    const auto pushMarker = [this, front](const TimelineLogItem& item) {
        if (front)
            PushMarkerFront(item);
        else
            PushMarkerBack(item);
    };
    for (const TimelineLogItem& item : items) {
        switch (item.itemType) {
        case kLogItemPlayer:
            if (item.actionType == kLogActionCreate) {
                arrange |= FindOrAddTrack(playerTracks_, item) && trackType_ == kPlayerTracks;
                playerLogs_.insert(item);
            } else if (item.actionType == kLogActionSetTavenControlValue) {
                settingDialog_->AddTavenControl(PoolText(pool_, item.name).toStdString());
                arrange |= AddTavenLog(playerTracks_, item) && trackType_ == kPlayerTracks;
            }
            break;
        case kLogItemCue: {
            const bool cue = AddCueLog(cueTracks_, item, front);
            const bool player = AddCueLog(playerTracks_, item, front);
            arrange |= (trackType_ == kCueTracks && cue) || (trackType_ == kPlayerTracks && player);
            if (IsMarkerItem(item))
                pushMarker(item);
            break;
        }
        case kLogItemVoice: {
            if (IsMarkerItem(item)) {
                pushMarker(item);
                break;
            }
            const bool cue = AddVoiceLog(cueTracks_, item, front);
            const bool player = AddVoiceLog(playerTracks_, item, front);
            arrange |= (trackType_ == kCueTracks && cue) || (trackType_ == kPlayerTracks && player);
            break;
        }
        case kLogItemCueSheet: cueSheetLogs_.insert(item); break;
        case kLogItemError:
        case kLogItemUserLog:
        case kLogItemWarning: pushMarker(item); break;
        default: break;
        }
    }
    if (arrange)
        ArrangeTracks();
    update();
}

void ProfilerTimelineTrackArea::ResetLogs(std::vector<TimelineLogItem> items)
{
    ClearAll();
    AddLogsForBack(std::move(items));
}

void ProfilerTimelineTrackArea::RemoveLogsBefore()
{
    ForEachTrack([this](ProfilerTimelineTrack* track) { track->RemoveItemsBefore(loadedFront); });
    RemoveMarkersBefore(loadedFront);
    RefreshView();
}

void ProfilerTimelineTrackArea::RemoveLogsAfter()
{
    ForEachTrack([this](ProfilerTimelineTrack* track) { track->RemoveItemsAfter(loadedBack); });
    RemoveMarkersAfter(loadedBack);
    RefreshView();
}

void ProfilerTimelineTrackArea::ClearAll()
{
    ClearTracks(cueTracks_);
    ClearTracks(playerTracks_);
    ClearMarkers();
    playerLogs_.clear();
    cueSheetLogs_.clear();
}

void ProfilerTimelineTrackArea::ClearSelection()
{
    ForEachTrack([](ProfilerTimelineTrack* track) { track->ClearItemSelection(); });
    ClearMarkerSelection();
}

void ProfilerTimelineTrackArea::SelectLogItem(const TimelineLogItem& item)
{
    ClearSelection();
    if (IsMarkerItem(item))
        SelectMarkerByLogId(item);
    else
        ForEachTrack([&item](ProfilerTimelineTrack* track) { track->MarkItemSelected(item); });
    update();
}

std::vector<TimelineLogItem> ProfilerTimelineTrackArea::GetLogsAtTime(profiler_time_t time) const
{
    std::vector<TimelineLogItem> out(playerLogs_.begin(), playerLogs_.end());
    out.insert(out.end(), cueSheetLogs_.begin(), cueSheetLogs_.end());
    for (const ProfilerTimelineTrack* track : cueTracks_.tracks) {
        const auto alive = track->GetItemsAtTime(time);
        out.insert(out.end(), alive.begin(), alive.end());
    }
    return out;
}

void ProfilerTimelineTrackArea::ApplySettings()
{
    const ProfilerTimelineSettingDialog::TimelineSettings settings = GetSettings();
    if (settings.trackType != trackType_) {
        trackType_ = settings.trackType;
        ArrangeTracks();
    }
    emit RequestUpdatePropertyViewer();
    update();
}

void ProfilerTimelineTrackArea::ShowSettingDialog()
{
    settingDialog_->move(QCursor::pos());
    settingDialog_->raise();
    settingDialog_->show();
}

ProfilerTimelineTrack* ProfilerTimelineTrackArea::FindTrack(TimelineTrackGroup& group,
                                                            const TimelineLogItem& item) const
{
    for (ProfilerTimelineTrack* track : group.tracks)
        if (group.matches(item, track))
            return track;
    return nullptr;
}

bool ProfilerTimelineTrackArea::FindOrAddTrack(TimelineTrackGroup& group, const TimelineLogItem& item)
{
    if (FindTrack(group, item) != nullptr)
        return false;
    const int y = group.tracks.empty() ? kStripHeight : group.tracks.back()->geometry.bottom();
    ProfilerTimelineTrack* track = CreateTrack(group, item);
    track->geometry.moveTop(y);
    group.tracks.push_back(track);
    return true;
}

ProfilerTimelineTrack* ProfilerTimelineTrackArea::CreateTrack(TimelineTrackGroup& group, const TimelineLogItem& item)
{
    auto* track = new ProfilerTimelineTrack(group.makeTitle(item), sequencerManager, properties, headerWidth_, this);
    track->SetHeaderColor(QColor::fromHsv(int(group.tracks.size() * 10 % 360), 180, 255, 255));
    if (group.kind == kCueTracks)
        track->SetKeyPair(item.cueSheetNameId, item.cueNameId);
    else
        track->SetKey(item.playerHandle);
    track->SetLogId(item.LogId());
    const int height = track->geometry.height();
    track->geometry = QRect(rect().left(), rect().top(), rect().width(), height);
    track->ApplyHeightStep();
    TimelineTrackGroup* owner = &group;
    connect(track, &ProfilerTimelineTrack::selectedItem, this, [this, owner, track](const TimelineLogItem& selected) {
        for (ProfilerTimelineTrack* other : owner->tracks)
            if (other != track)
                other->ClearItemSelection();
        emit selectedFlag(track, selected);
    });
    connect(track, &ProfilerTimelineTrack::notifyToolItem, this, &ProfilerTimelineTrackArea::notifyItemToTool);
    track->SetShown(group.isShown);
    track->SetTavenSettings(settingDialog_);
    return track;
}

bool ProfilerTimelineTrackArea::MoveTrackToTop(TimelineTrackGroup& group, ProfilerTimelineTrack* track)
{
    if (track == nullptr || !GetSettings().moveUpdatedTrack)
        return false;
    const auto found = std::find(group.tracks.begin(), group.tracks.end(), track);
    if (found == group.tracks.end())
        return false;
    group.tracks.erase(found);
    group.tracks.insert(group.tracks.begin(), track);
    return true;
}

bool ProfilerTimelineTrackArea::AddCueLog(TimelineTrackGroup& group, const TimelineLogItem& item, bool front)
{
    ProfilerTimelineTrack* track = FindTrack(group, item);
    bool added = false;
    if (track == nullptr) {
        added = FindOrAddTrack(group, item);
        track = FindTrack(group, item);
    }
    if (track != nullptr) {
        if (front)
            track->PrependItem(item);
        else
            track->AppendItem(item);
    }
    return MoveTrackToTop(group, track) || added;
}

bool ProfilerTimelineTrackArea::AddVoiceLog(TimelineTrackGroup& group, const TimelineLogItem& item, bool front)
{
    switch (item.actionType) {
    case kLogActionPlay:
    case kLogActionStop: return AddCueLog(group, item, front);
    case kLogActionVirtualize:
    case kLogActionUnVirtualize: {
        ProfilerTimelineTrack* track = FindTrack(group, item);
        if (track == nullptr)
            return false;
        if (item.actionType == kLogActionVirtualize)
            track->BeginVirtualization(item);
        else
            track->EndVirtualization(item);
        return MoveTrackToTop(group, track);
    }
    default: return false;
    }
}

bool ProfilerTimelineTrackArea::AddTavenLog(TimelineTrackGroup& group, const TimelineLogItem& item)
{
    ProfilerTimelineTrack* track = FindTrack(group, item);
    if (track == nullptr)
        return false;
    track->AddTavenValue(PoolText(pool_, item.name).toStdString(), item);
    return MoveTrackToTop(group, track);
}

void ProfilerTimelineTrackArea::ClearTracks(TimelineTrackGroup& group)
{
    for (ProfilerTimelineTrack* track : group.tracks)
        delete track;
    group.tracks.clear();
}

int ProfilerTimelineTrackArea::ShownHeight() const
{
    int total = 0;
    for (const ProfilerTimelineTrack* track : Shown().tracks)
        total += track->geometry.height();
    return total;
}

void ProfilerTimelineTrackArea::ArrangeTracks()
{
    cueTracks_.isShown = trackType_ == kCueTracks;
    playerTracks_.isShown = trackType_ == kPlayerTracks;
    TimelineTrackGroup& hidden = trackType_ == kCueTracks ? playerTracks_ : cueTracks_;
    for (ProfilerTimelineTrack* track : hidden.tracks)
        track->SetShown(false);
    int top = kStripHeight;
    for (std::size_t i = 0; i < Shown().tracks.size(); ++i) {
        ProfilerTimelineTrack* track = Shown().tracks[i];
        track->SetBackgroundColor(QColor::fromRgba(i % 2 == 0 ? 0xFF545459 : 0xFF4A4A4F));
        track->geometry.moveTop(top);
        top += track->geometry.height();
        track->SetShown(true);
    }
    emit UpdateTrackHeight(ShownHeight(), height() - kStripHeight);
    update();
}

void ProfilerTimelineTrackArea::ScrollTracksTo(int top)
{
    TimelineTrackGroup& group = Shown();
    if (group.tracks.empty() || ShownHeight() < height() - kStripHeight)
        return;
    group.top = top;
    for (ProfilerTimelineTrack* track : group.tracks) {
        track->geometry.moveTop(top);
        top += track->geometry.height();
    }
    update();
}

void ProfilerTimelineTrackArea::ApplyTrackHeightStep()
{
    ForEachTrack([](ProfilerTimelineTrack* track) { track->ApplyHeightStep(); });
    ScrollTracksTo(Shown().top);
    emit UpdateTrackHeight(ShownHeight(), height() - kStripHeight);
}

void ProfilerTimelineTrackArea::RefreshView()
{
    emit RequestUpdateVoiceDetailView();
    update();
}

void ProfilerTimelineTrackArea::TrimToLoadedRange()
{
    RemoveLogsBefore();
    RemoveLogsAfter();
}

void ProfilerTimelineTrackArea::ScrollVertically(int value) { ScrollTracksTo(-value); }

void ProfilerTimelineTrackArea::SendItemToTool(const TimelineLogItem& item)
{
    if (!viewManager_->HasSelectObjectsCallback() || item.itemType != kLogItemCue || !item.object ||
        item.object->GetCommandId() != 86)
        return;
    const auto* start = dynamic_cast<const Objects::ExPlaybackId*>(item.object.get());
    if (start == nullptr)
        return;
    // References valid for the synchronous call: the record and the pool keep both.
    const std::string_view name = pool_ != nullptr ? pool_->GetText(item.cueNameId) : std::string_view();
    viewManager_->RequestSelectObjects(2, {std::uint64_t(reinterpret_cast<std::uintptr_t>(&start->guid)),
                                           std::uint64_t(reinterpret_cast<std::uintptr_t>(name.data()))});
}

void ProfilerTimelineTrackArea::DragHeaderTo(QPoint pos)
{
    headerWidth_ = ClampHeaderWidth(pos.x(), width(), minHeaderWidth_);
    properties->SetTrackHeaderWidth(static_cast<std::int16_t>(headerWidth_));
    ForEachTrack([](ProfilerTimelineTrack* track) { track->UpdateHeaderWidth(); });
    if (auto* frame = dynamic_cast<ProfilerSequencer*>(parentWidget()))
        frame->ApplyHeaderWidth(headerWidth_);
    update();
    emit changeHeaderWidthEvent(pos);
}

void ProfilerTimelineTrackArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (ProfilerTimelineTrack* track : Shown().tracks)
        track->ClearItemSelection();
    for (ProfilerTimelineTrack* track : Shown().tracks)
        if (track->geometry.contains(event->pos()) && track->HandleMousePress(event)) {
            update();
            return;
        }
    PressMarkerStrip(event->pos());
    if (isDraggingHeader_)
        return;
    ChangeMousePosition(event);
    isDraggingTime_ = true;
}

MarkerGeometry ProfilerTimelineTrackArea::GetMarkerGeometry() const
{
    return {headerWidth_, width(), height(), properties->GetUsPerPixel(), properties->GetShowRange()};
}

bool ProfilerTimelineTrackArea::GetMarkerRect(const TimelineLogItem& item, QRect& rect) const
{
    return Profiler::GetMarkerRect(GetMarkerGeometry(), item, rect);
}

void ProfilerTimelineTrackArea::PaintMarkers(QPainter& painter)
{
    const std::vector<MarkerPaint> paints = markers_.Layout(GetMarkerGeometry());
    const QColor highlight(0xFEFEFE);
    for (std::size_t i = 0; i < paints.size(); ++i) {
        const MarkerPaint& paint = paints[i];
        if (i > 0 && paints[i - 1].lettered)
            DrawMarkerLetter(painter, paints[i - 1].box, paints[i - 1].letter, paints[i - 1].color);
        QColor color = paint.color;
        color.setAlphaF(1.0);
        painter.save();
        painter.setBrush(QBrush(color, Qt::SolidPattern));
        painter.fillRect(paint.box, color);
        painter.setPen(paint.selected ? highlight : color.darker(200));
        painter.drawRect(paint.box);
        painter.restore();
        color.setAlphaF(0.4);
        painter.setPen(paint.selected ? highlight : color.darker(200));
        painter.drawLine(paint.box.left(), 0, paint.box.left(), height());
    }
    if (!paints.empty())
        DrawMarkerLetter(painter, paints.back().box, paints.back().letter, paints.back().color);
}

void ProfilerTimelineTrackArea::DrawMarkerLetter(QPainter& painter, const QRect& box, QChar letter,
                                                 const QColor& color)
{
    const double luma = 0.3 * color.redF() + 0.59 * color.greenF() + 0.11 * color.blueF();
    painter.setPen(luma > 0.5 ? QColor(0x333333) : QColor(0xFEFEFE));
    const auto found = markerLetters_.find(letter);
    if (found != markerLetters_.end())
        painter.drawStaticText(box.translated(2, 0).topLeft(), found->second);
}

void ProfilerTimelineTrackArea::PressMarkerStrip(QPoint pos)
{
    if (isDraggingHeader_)
        return;
    if (headerHandleRect_.contains(pos)) {
        isDraggingHeader_ = true;
        return;
    }
    if (const MarkerEntry* hit = markers_.Press(GetMarkerGeometry(), pos)) {
        const TimelineLogItem item = hit->item;
        emit selectedFlag(nullptr, item);
    }
    update();
}

void ProfilerTimelineTrackArea::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(isDraggingHeader_ || headerHandleRect_.contains(event->pos()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    if (isDraggingHeader_)
        DragHeaderTo(event->pos());
    else if (isDraggingTime_)
        ChangeMousePosition(event);
}

void ProfilerTimelineTrackArea::mouseReleaseEvent(QMouseEvent* event)
{
    isDraggingHeader_ = false;
    setCursor(Qt::ArrowCursor);
    if (event->button() != Qt::LeftButton)
        return;
    if (isDraggingTime_)
        ChangeMousePosition(event);
    isDraggingTime_ = false;
}

bool ProfilerTimelineTrackArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && (event->type() == QEvent::FocusOut || event->type() == QEvent::Leave ||
                            event->type() == QEvent::HoverLeave)) {
        isDraggingHeader_ = false;
        setCursor(Qt::ArrowCursor);
    }
    return false;
}

void ProfilerTimelineTrackArea::resizeEvent(QResizeEvent* event)
{
    ProfilerSequencerTimelineBase::resizeEvent(event);
    setFixedSize(event->size());
    ForEachTrack([&event](ProfilerTimelineTrack* track) { track->geometry.setWidth(event->size().width()); });
    update();
}

void ProfilerTimelineTrackArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    cueTracks_.isShown = trackType_ == kCueTracks;
    playerTracks_.isShown = trackType_ == kPlayerTracks;
    const auto& tracks = Shown().tracks;
    const auto first = std::partition_point(tracks.begin(), tracks.end(), [](const ProfilerTimelineTrack* t) {
        return t->geometry.bottom() <= kStripHeight - 1;
    });
    const int bottom = rect().bottom();
    const auto last = std::partition_point(first, tracks.end(),
                                           [bottom](const ProfilerTimelineTrack* t) { return t->geometry.top() <= bottom; });
    for (auto it = first; it != last; ++it)
        (*it)->Paint(painter);
    painter.fillRect(QRect(0, 0, width(), kStripHeight), QApplication::palette().color(QPalette::Window));
    DrawTimeCursors(painter, sequencerManager, properties, rect());
    PaintMarkers(painter);

    const int w = int(headerShadowWidth_ * 1.5);
    headerHandleRect_ = QRect(headerWidth_ - int(w * 0.5), 0, w, kStripHeight);
    painter.setPen(QPen(QBrush(QColor(98, 98, 98, 255)), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(headerHandleRect_.topLeft(), headerHandleRect_.bottomLeft());
    painter.drawLine(headerHandleRect_.topRight(), headerHandleRect_.bottomRight());
    if (properties->GetShowRange().first != 0) {
        const QRect shadow(headerWidth_, kStripHeight, headerShadowWidth_, height());
        QLinearGradient gradient(shadow.topLeft(), shadow.topRight());
        gradient.setColorAt(0, QColor(51, 51, 51, 255));
        gradient.setColorAt(1, QColor(51, 51, 51, 0));
        painter.fillRect(shadow, gradient);
    }
}

} // namespace Qivx::Zel2::Profiler
