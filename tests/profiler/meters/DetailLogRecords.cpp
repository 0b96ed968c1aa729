#include "tests/profiler/meters/DetailLogRecords.h"

#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/window/ProfilerHubSupport.h"

#include <QStringList>
#include <QTreeWidgetItem>

namespace QivProfilerTest {

namespace {

constexpr std::uint16_t kCueSheetHn = 64, kParentPlaybackId = 110, kVoiceHn = 113, kCausePlaybackId = 114,
                        kConeVector = 169, kPriorityDecay = 171, kResult3dPos = 175, kUserLogText = 183,
                        kStreamType = 188, kStopReason = 219, kPanType = 282, kUniquePlaybackId = 456,
                        kUniqueVoiceId = 459, kCueSheetName = 123;

constexpr std::uint64_t kPlayer = 0x1000, kCueSheet = 0x2000, kSource = 0x3000, kListener = 0x6000;
constexpr std::uint32_t kPlayback = 7;
constexpr std::uint64_t kUniquePlayback = 70, kUniqueVoice = 900;

RecordBuilder At(std::uint16_t index, std::uint64_t millisecond)
{
    RecordBuilder record(std::uint16_t(2000 + index));
    record.TimeStamp(kDetailOrigin + millisecond * 1000);
    return record;
}

void AddLines(const QTreeWidgetItem& item, int depth, QStringList& lines)
{
    QString line = QString(depth * 2, QLatin1Char(' ')) + item.text(0) + QStringLiteral(" = ") + item.text(1);
    if (item.childCount() > 0)
        line += item.isExpanded() ? QStringLiteral(" [+]") : QStringLiteral(" [-]");
    lines << line;
    for (int child = 0; child < item.childCount(); ++child)
        AddLines(*item.child(child), depth + 1, lines);
}

} // namespace

std::vector<std::vector<std::uint8_t>> DetailLogRecords()
{
    using namespace Id;
    return {
        Hub::StartRecord(kStartLog, kDetailOrigin),
        At(81, 50).Handle(kPlayerHn, kPlayer).LogId(kPlayerLog).Bytes(),
        At(86, 100)
            .Handle(kPlayerHn, kPlayer)
            .Text(kCueSheetName, "BGM")
            .Handle(kCueSheetHn, kCueSheet)
            .Text(kCueName, "Theme")
            .U32(kParentPlaybackId, 0xFFFFFFFF)
            .U64(kUniquePlaybackId, kUniquePlayback)
            .U32(kPlaybackId, kPlayback)
            .LogId(kPlaybackLog)
            .Bytes(),
        At(143, 150)
            .Handle(kSourceHn, kSource)
            .Vector(kPosition, 1.0F, 2.0F, 3.0F)
            .Vector(kVelocity, 0.0F, 0.5F, 0.0F)
            .Vector(kConeVector, 0.0F, 0.0F, 1.0F)
            .Float(k3dMaxAngleTavenDelta, 0.25F)
            .U32(kPriorityDecay, 1)
            .Handle(kRegionHn, 0x40)
            .Handle(kTransceiverHn, 0x50)
            .LogId(kSourceLog)
            .Bytes(),
        At(131, 200)
            .U64(kUniquePlaybackId, kUniquePlayback)
            .U64(kUniqueVoiceId, kUniqueVoice)
            .Handle(kVoiceHn, 0xabc)
            .U32(kPanType, 1)
            .U8(kStreamType, 1)
            .U8(kResult3dPos, 1)
            .U32(kRackId, 0)
            .Handle(kSourceHn, kSource)
            .LogId(kVoiceLog)
            .Bytes(),
        At(192, 250)
            .U8(kBusNo, 0)
            .U8(kNumCh, 2)
            .Text(kBusName, "MasterOut")
            .Float(kPeakLevel, 0.5F)
            .Float(kRmsLevel, 0.25F)
            .Float(kPeakHoldLevel, 0.5F)
            .Float(kPeakLevel, 0.0F)
            .Float(kRmsLevel, 100000.0F)
            .Float(kPeakHoldLevel, 0.0F)
            .U32(kRackId, 3)
            .LogId(kBusLog)
            .Bytes(),
        Hub::ErrorRecord(kErrorLog, kDetailOrigin + 300'000, "E2010030101:Invalid cue name."),
        At(149, 320).Text(kUserLogText, "checkpoint reached").LogId(kUserLog).Bytes(),
        At(118, 400).U32(kPlaybackId, kPlayback).U32(kCausePlaybackId, 0xFFFFFFFF).U16(kStopReason, 54).LogId(kLimitLog).Bytes(),
        At(126, 500)
            .U64(kUniquePlaybackId, kUniquePlayback)
            .U64(kUniqueVoiceId, kUniqueVoice)
            .U16(kStopReason, 0)
            .LogId(kFreeVoiceLog)
            .Bytes(),
        At(59, 600).U32(kPlaybackId, kPlayback).U64(kUniquePlaybackId, kUniquePlayback).LogId(kFreePlaybackLog).Bytes(),
        At(202, 650).Handle(kPlayerHn, kPlayer).U32(kParamId, 5).Float(kParamFloat32, 0.25F).LogId(kParameterLog).Bytes(),
        At(144, 700)
            .Handle(kListenerHn, kListener)
            .Vector(kPosition, 0.0F, 1.5F, 0.0F)
            .Vector(kForward, 0.0F, 0.0F, -1.0F)
            .Vector(kUpward, 0.0F, 1.0F, 0.0F)
            .LogId(kListenerLog)
            .Bytes(),
    };
}

QString TreeText(const QTreeWidget& tree)
{
    QStringList lines;
    for (int row = 0; row < tree.topLevelItemCount(); ++row)
        AddLines(*tree.topLevelItem(row), 0, lines);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace QivProfilerTest
