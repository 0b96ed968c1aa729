// The edges of the command families that the table test cannot see: which of
// two occurrences a field keeps, parameters a class must not take, arrays of
// changing length, and records whose counts lie.
#include "profiler/objects/CommandFactory.h"
#include "profiler/objects/generated/Commands.h"
#include "tests/profiler/objects/ParameterIds.h"
#include "tests/profiler/objects/RecordBuilder.h"
#include "tests/profiler/objects/generated/CommandTableCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace Qivx::Zel2::Profiler::Objects;
using QivProfilerTest::RecordBuilder;

using namespace QivProfilerTest::Id;

using Check = std::function<void(const CommandBaseObject&)>;

// Checks an object of class T.
template <typename T, typename F>
Check As(F check)
{
    return [check](const CommandBaseObject& object) {
        const auto* typed = dynamic_cast<const T*>(&object);
        ASSERT_NE(typed, nullptr) << typeid(T).name();
        check(*typed);
    };
}

struct Case {
    const char* name;
    RecordBuilder record;
    Check check;
};

void Expect(const Case& c)
{
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = c.record.Bytes();
    const CommandBaseObjectPtr object = CommandFactory::Create(bytes.data(), bytes.size());
    ASSERT_NE(object, nullptr);
    c.check(*object);
}

std::vector<std::uint8_t> Id16(std::uint16_t id) { return {std::uint8_t(id >> 8), std::uint8_t(id & 0xFF)}; }

// The id and a count, then `itemBytes` bytes of items, whatever the count says.
std::vector<std::uint8_t> CountedItems(std::uint16_t id, std::uint16_t count, std::size_t itemBytes)
{
    std::vector<std::uint8_t> bytes = Id16(id);
    bytes.push_back(std::uint8_t(count >> 8));
    bytes.push_back(std::uint8_t(count & 0xFF));
    for (std::size_t i = 0; i < itemBytes; ++i)
        bytes.push_back(std::uint8_t(0x40 + i % 16));
    return bytes;
}

} // namespace

TEST(CommandFamilyTest, EachClassKeepsTheOccurrenceItsFamilyGivesAndIgnoresWhatItMustNotTake)
{
    const Case cases[] = {
        {"a rack id of -1 then a later one", RecordBuilder(2466).U32(kRackId, 0xFFFFFFFF).U8(kBusNo, 1).U32(kRackId, 3).Float(kVolume, 0.5F),
         As<ExKsrRackSetBusVolume>([](const auto& o) {
             EXPECT_EQ(o.rackId, 3);
             EXPECT_EQ(o.busNo, 1);
             EXPECT_EQ(o.volume, 0.5F);
         })},
        {"a rack id then -1", RecordBuilder(2435).U32(kRackId, 2).U32(kRackId, 0xFFFFFFFF),
         As<ExKsrRackDestroy>([](const ExKsrRackIdObject& o) { EXPECT_EQ(o.rackId, -1); })},
        // The rack configuration's own rack id is a plain number that starts at 0.
        {"a rack configuration without a rack id", RecordBuilder(2434).Float(kServerFrequency, 60.0F),
         As<ExKsrRackConfig>([](const auto& o) { EXPECT_EQ(o.rackId, 0U); })},
        {"a bus matrix of six then of two", RecordBuilder(2422).Text(kBusName, "Master").Array(kBusMatrix, {1, 2, 3, 4, 5, 6}).Array(kBusMatrix, {7, 8}),
         As<ExKsrRackSetBusMatrixByName>([](const auto& o) {
             EXPECT_EQ(o.busMatrix, (Array32{7, 8}));
             EXPECT_EQ(o.busName, "Master");
         })},
        {"a bus matrix of none", RecordBuilder(2469).Array(kBusMatrix, {}),
         As<ExKsrRackSetBusMatrix>([](const auto& o) { EXPECT_TRUE(o.busMatrix.empty()); })},
        {"the destination bus before the source", RecordBuilder(2423).Text(kSendToBusName, "Reverb").Text(kBusName, "Master"),
         As<ExKsrRackSetBusSendLevelByName>([](const auto& o) {
             EXPECT_EQ(o.busName, "Master");
             EXPECT_EQ(o.sendToBusName, "Reverb");
         })},
        {"a position list of two", RecordBuilder(2340).VectorArray(kVectorArray, {{1, 2, 3}, {4, 5, 6}}),
         As<Ex3dSourceSetRandomPositionList>([](const auto& o) { EXPECT_EQ(o.vectorArray, (Vector3Array{{1, 2, 3}, {4, 5, 6}})); })},
        {"a position list of five", RecordBuilder(2340).VectorArray(kVectorArray, {{1, 1, 1}, {2, 2, 2}}).VectorArray(kVectorArray, {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}, {0, 0, 5}}),
         As<Ex3dSourceSetRandomPositionList>([](const auto& o) {
             ASSERT_EQ(o.vectorArray.size(), 5U);
             EXPECT_EQ(o.vectorArray[4], (Vector3{0, 0, 5}));
         })},
        {"a source setter keeps its first source", RecordBuilder(2318).Handle(kSourceHn, 1).Vector(kPosition, 1, 2, 3).Handle(kSourceHn, 2),
         As<Ex3dSourceSetPosition>([](const auto& o) {
             EXPECT_EQ(o.sourceHn, 1U);
             EXPECT_EQ(o.posVectorPosition, (Vector3{1, 2, 3}));
         })},
        {"a created source keeps its last", RecordBuilder(2525).Handle(kSourceHn, 1).Handle(kSourceHn, 2),
         As<Ex3dSourceCreateSuccess>([](const auto& o) { EXPECT_EQ(o.sourceHn, 2U); })},
        {"a list removal takes the source and not a configuration", RecordBuilder(2345).Handle(kSourceConfig, 9).Handle(kSourceHn, 1).Handle(kSourceHn, 2),
         As<Ex3dSourceListRemove>([](const auto& o) { EXPECT_EQ(o.sourceHn, 2U); })},
        {"a list addition takes the configuration and not a source", RecordBuilder(2344).Handle(kSourceHn, 1).Handle(kSourceConfig, 9),
         As<Ex3dSourceListAdd>([](const auto& o) { EXPECT_EQ(o.sourceConfig, 9U); })},
        {"a transceiver's input takes its angle delta from 170 only", RecordBuilder(2180).Float(kMaxAngleTavenDelta, 0.5F).Vector(kUpward, 0, 1, 0),
         As<Ex3dTransceiverUpdateInput>([](const auto& o) {
             EXPECT_EQ(o.maxAngleTavenDelta, 0.0F);
             EXPECT_EQ(o.posVectorUpward, (Vector3{0, 1, 0}));
         })},
        {"and from 170", RecordBuilder(2180).Float(k3dMaxAngleTavenDelta, 0.25F).Float(kMaxAngleTavenDelta, 0.5F),
         As<Ex3dTransceiverUpdateInput>([](const auto& o) { EXPECT_EQ(o.maxAngleTavenDelta, 0.25F); })},
        {"the wave-bank binder before the cue-sheet binder", RecordBuilder(2537).Handle(kKwbBinderHn, 8).Handle(kKcbBinderHn, 7).Text(kKcbPath, "a.kcb"),
         As<ExKcbLoadKcbFileSuccess>([](const auto& o) {
             EXPECT_EQ(o.kcbBinderHn, 7U);
             EXPECT_EQ(o.kwbBinderHn, 8U);
             EXPECT_EQ(o.kcbPath, "a.kcb");
             EXPECT_EQ(o.kwbPath, "");
         })},
        {"the cue-sheet binder first", RecordBuilder(2537).Handle(kKcbBinderHn, 7).Handle(kKwbBinderHn, 8),
         As<ExKcbLoadKcbFileSuccess>([](const auto& o) {
             EXPECT_EQ(o.kcbBinderHn, 7U);
             EXPECT_EQ(o.kwbBinderHn, 8U);
         })},
        {"a load from memory keeps its last binder", RecordBuilder(2042).Handle(kFsBinderHn, 11).Handle(kFsBinderHn, 22),
         As<ExKcbLoadKcbData>([](const auto& o) { EXPECT_EQ(o.fsBinderHn, 22U); })},
        {"the two holds of a ducking set-up", RecordBuilder(2497).U32(kHoldTime, 700).U16(kHoldTimeMs, 500).Text(kKavunName, "Voice"),
         As<ExCategorySetKavunParameter>([](const auto& o) {
             EXPECT_EQ(o.holdTimeMs, 500U);
             EXPECT_EQ(o.holdTime, 700U);
             EXPECT_EQ(o.kavunName, "Voice");
             EXPECT_EQ(o.duckerLevel, 0.0F);
         })},
        {"one hold only", RecordBuilder(2497).U16(kHoldTimeMs, 500),
         As<ExCategorySetKavunParameter>([](const auto& o) {
             EXPECT_EQ(o.holdTimeMs, 500U);
             EXPECT_EQ(o.holdTime, 0U);
         })},
        {"a type-10 array of three", RecordBuilder(2298).Array(kKsrRackIdArray, {1, 2, 3}),
         As<ExPlayerSetKsrRackIdArray>([](const auto& o) { EXPECT_EQ(o.ksrRackIdArray, (Array32{1, 2, 3})); })},
        {"type-10 arrays of five then of two", RecordBuilder(2306).Array(kChannelsPerTrack, {2, 2, 1, 1, 6}).Array(kChannelsPerTrack, {2, 1}),
         As<ExPlayerSetTrackInfo>([](const auto& o) { EXPECT_EQ(o.channelsPerTrack, (Array32{2, 1})); })},
        {"a type-10 array of five", RecordBuilder(2306).Array(kChannelsPerTrack, {2, 2, 1, 1, 6}),
         As<ExPlayerSetTrackInfo>([](const auto& o) { EXPECT_EQ(o.channelsPerTrack, (Array32{2, 2, 1, 1, 6})); })},
        {"the AIFF configuration takes no sound_renderer_type", RecordBuilder(2146).U8(kSoundRendererType, 2),
         As<ExAiffVoicePoolConfig>([](const auto& o) { EXPECT_EQ(o.soundRendererTyoe, 0U); })},
        {"only SoundRendererTyoe", RecordBuilder(2146).U32(kSoundRendererTyoe, 5).U8(kSoundRendererType, 2).U32(kNumVoices, 16),
         As<ExAiffVoicePoolConfig>([](const auto& o) {
             EXPECT_EQ(o.soundRendererTyoe, 5U);
             EXPECT_EQ(o.numVoices, 16U);
             EXPECT_EQ(o.identifier, 0U);
         })},
        {"a player configuration keeps its last player", RecordBuilder(2105).Handle(kPlayerHn, 1).Handle(kPlayerHn, 2),
         As<ExPlayerConfig>([](const auto& o) { EXPECT_EQ(o.playerHn, 2U); })},
        {"so does a sound object's player", RecordBuilder(2417).Handle(kPlayerHn, 1).Handle(kPlayerHn, 2).Handle(kSoundObjectHn, 5),
         As<ExSoundObjectAddPlayer>([](const auto& o) {
             EXPECT_EQ(o.playerHn, 2U);
             EXPECT_EQ(o.soundObjectHn, 5U);
         })},
        {"a fader handle's inherited player is the first", RecordBuilder(2113).Handle(kPlayerHn, 1).Handle(kFaderHn, 7).Handle(kPlayerHn, 2),
         As<ExFaderHn>([](const auto& o) {
             EXPECT_EQ(o.playerHn, 1U);
             EXPECT_EQ(o.faderHn, 7U);
         })},
        {"a setter keeps its first player and its last value", RecordBuilder(2242).Handle(kPlayerHn, 1).Float(kVolume, 0.5F).Handle(kPlayerHn, 2).Float(kVolume, 0.25F),
         As<ExPlayerSetVolume>([](const auto& o) {
             EXPECT_EQ(o.playerHn, 1U);
             EXPECT_EQ(o.volume, 0.25F);
         })},
        {"four of the eight speaker angles",
         RecordBuilder(2382).Float(kLeftSpeakerAngle, -30).Float(kRightSpeakerAngle, 30).Float(kCenterSpeakerAngle, 1)
             .Float(kLfeSpeakerAngle, 2).Float(kSurroundLeftSpeakerAngle, -110).Float(kSurroundRightSpeakerAngle, 110)
             .Float(kSurroundBackLeftSpeakerAngle, 3).Float(kSurroundBackRightSpeakerAngle, 4),
         As<ExSetSpeakerAngles>([](const auto& o) {
             EXPECT_EQ(o.leftSpeakerAngle, -30.0F);
             EXPECT_EQ(o.rightSpeakerAngle, 30.0F);
             EXPECT_EQ(o.surroundLeftSpeakerAngle, -110.0F);
             EXPECT_EQ(o.surroundRightSpeakerAngle, 110.0F);
         })},
        {"the mixer's own output channels and renderer type",
         RecordBuilder(2005).U8(kOutputChannels4Xpamx, 6).U8(kOutputChannels, 2).U8(kSoundRendererType4Xpamx, 3).U8(kOutputChannels4Xpamx, 8),
         As<ExXpaMxInitialize>([](const auto& o) {
             EXPECT_EQ(o.outputChannels, 2U);
             EXPECT_EQ(o.soundRendererTyoe, 0U);
         })},
        {"a library configuration of its file system alone",
         RecordBuilder(2505).U32(kFsThreadModel, 1).U32(kMaxFiles, 100000).U16(kMaxPath, 260).Text(kFsVersionString, "2.1").U8(kEnableCrcCheck, 1).TextBytes(kVersionString, 0, ""),
         As<ExAddResource>([](const auto& o) {
             EXPECT_EQ(o.fsThreadModel, 1U);
             EXPECT_EQ(o.maxFiles, 100000U);
             EXPECT_EQ(o.maxPath, 260U);
             EXPECT_EQ(o.fsVersionString, "2.1");
             EXPECT_EQ(o.enableCrcCheck, 1U);
             EXPECT_EQ(o.threadModel, 0U);
             EXPECT_EQ(o.serverFrequency, 0.0F);
             EXPECT_EQ(o.maxVirtualVoices, 0U);
             EXPECT_EQ(o.path, "");
             EXPECT_EQ(o.versionString, "");
             EXPECT_EQ(o.versionExString, "");
         })},
    };
    for (const Case& c : cases)
        Expect(c);

    // The library configuration's table: 47 fields of its own.
    std::size_t fields = 0;
    for (const QivProfilerTest::ClassCase& c : QivProfilerTest::TableClassCases())
        if (c.index == 505)
            fields = c.fields.size();
    EXPECT_EQ(fields, 47U);
}

// Counts that claim more than the record holds, and items of one layout sent
// in another: each object is made, reads nothing outside its copy (the
// sanitizers watch), keeps what came before the broken item, and an array
// keeps the whole items the record holds.
TEST(CommandFamilyTest, CountsThatLieAreReadOnlyAsFarAsTheRecordGoes)
{
    const Case cases[] = {
        {"a bus matrix of five with room for three", RecordBuilder(2422).Text(kBusName, "Master").Raw(CountedItems(kBusMatrix, 5, 12)),
         As<ExKsrRackSetBusMatrixByName>([](const auto& o) {
             EXPECT_EQ(o.busName, "Master");
             EXPECT_EQ(o.busMatrix.size(), 3U);
             EXPECT_EQ(o.GetParameters().size(), 2U);
         })},
        {"a rack-id array of five with room for three", RecordBuilder(2298).Handle(kPlayerHn, 4).Raw(CountedItems(kKsrRackIdArray, 5, 12)),
         As<ExPlayerSetKsrRackIdArray>([](const auto& o) {
             EXPECT_EQ(o.playerHn, 4U);
             EXPECT_EQ(o.ksrRackIdArray.size(), 3U);
         })},
        {"an angle array whose count is all ones", RecordBuilder(2383).U8(kSpeakerSystem, 1).Raw(CountedItems(kAngleArray, 0xFFFF, 24)),
         As<ExSetSpeakerAngleArray>([](const auto& o) {
             EXPECT_EQ(o.speakerSystem, 1U);
             EXPECT_EQ(o.angleArray.size(), 6U);
         })},
        // Three 4-byte items as a type-10 array would hold them: the list
        // wants 36 bytes and the record has 12, one whole vector.
        {"a position list laid out as a type-10 array", RecordBuilder(2340).Handle(kSourceHn, 3).Raw(CountedItems(kVectorArray, 3, 12)),
         As<Ex3dSourceSetRandomPositionList>([](const auto& o) {
             EXPECT_EQ(o.sourceHn, 3U);
             EXPECT_EQ(o.vectorArray.size(), 1U);
         })},
        // Followed by enough bytes, the list takes them as its vectors and
        // the walk ends inside the record.
        {"a type-10 layout with more bytes after it", RecordBuilder(2340).Raw(CountedItems(kVectorArray, 1, 4)).Float(kVolume, 1).Handle(kSourceHn, 3),
         As<Ex3dSourceSetRandomPositionList>([](const auto& o) { EXPECT_LE(o.vectorArray.size(), 1U); })},
        {"a parameter array cut after its count", RecordBuilder(2378).Handle(kVoicePoolHn, 6).Raw(CountedItems(kConfigParameters, 2, 0)),
         As<ExVoicePoolAttachDspKfx>([](const auto& o) {
             EXPECT_EQ(o.voicePoolHn, 6U);
             EXPECT_TRUE(o.configParameters.empty());
         })},
        {"a bus name longer than the record", RecordBuilder(2420).U32(kRackId, 1).Raw(CountedItems(kBusName, 900, 10)),
         As<ExKsrRackSetBusVolumeByName>([](const auto& o) {
             EXPECT_EQ(o.rackId, 1);
             EXPECT_EQ(o.busName, "");
         })},
        {"a bus name without its NUL", RecordBuilder(2420).TextBytes(kBusName, 3, "Bus").Float(kVolume, 0.5F),
         As<ExKsrRackSetBusVolumeByName>([](const auto& o) {
             EXPECT_EQ(o.busName, "Bus");
             EXPECT_EQ(o.volume, 0.5F);
         })},
        {"a vector cut short", RecordBuilder(2359).Handle(kTransceiverHn, 2).Raw(Id16(kPosition)).Raw({0x3F, 0x80, 0, 0}),
         As<Ex3dTransceiverSetOutputPosition>([](const auto& o) {
             EXPECT_EQ(o.transceiverHn, 2U);
             EXPECT_EQ(o.posVectorPosition, Vector3{});
         })},
    };
    testing::internal::CaptureStderr();
    for (const Case& c : cases)
        Expect(c);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
