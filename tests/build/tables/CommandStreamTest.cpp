#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "build/tables/MakeCommandTable.h"
#include "build/tom/KfTomCueSheet.h"
#include "build/tom/KfTomPlayables.h"

using namespace Qivx::Zel2::TomToBinary;
using namespace Qivx::Zel2::TomToBinary::MakeBinaryTable;
using namespace Qivx::Zel2::QivKestoForge::KfTomObjects;

namespace {

struct CommandSpec {
    CommandSpec(std::int32_t code, std::vector<std::int32_t> ints = {}, std::vector<float> floats = {},
                float range = 0.0f, std::int64_t time = KfTomCommand::kNoTime, std::uint8_t enabled = 1)
        : code(code), ints(std::move(ints)), floats(std::move(floats)), range(range), time(time), enabled(enabled)
    {
    }

    std::int32_t code;
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    float range;
    std::int64_t time;
    std::uint8_t enabled;
};

// Owns the commands of a test and the settings of the maker.
class Streams {
public:
    explicit Streams(std::int32_t binaryType = kBinaryNormal, BinaryVersion kcf = {}, BinaryVersion kcb = {})
    {
        base_.binaryType = binaryType;
        base_.kcfVersion = kcf;
        base_.kcbVersion = kcb;
        base_.propertys = std::make_shared<Propertys>();
        base_.callbacks.error = [this](const std::string& text) { errors.push_back(text); };
        base_.callbacks.warning = [this](const std::string& text) { warnings.push_back(text); };
    }

    KfTomCommand* Command(const CommandSpec& spec)
    {
        auto command = std::make_unique<KfTomCommand>();
        command->SetCode(spec.code);
        command->SetIntParams(spec.ints);
        command->SetFloatParams(spec.floats);
        command->SetValue1(spec.range);
        command->SetTime(spec.time);
        command->SetVariant(spec.enabled);
        commands_.push_back(std::move(command));
        return commands_.back().get();
    }

    KfTomCommand::List List(std::initializer_list<CommandSpec> specs)
    {
        KfTomCommand::List list;
        for (const CommandSpec& spec : specs)
            list.push_back(Command(spec));
        return list;
    }

    Bytes Encode(const KfTomCommand::List& list, const KfTomCueSheet* owner = nullptr)
    {
        MakeCommandTable maker(base_);
        return maker.MakeCommandBytes(owner, list);
    }

    MakeBinaryTableBase& Base() { return base_; }

    std::vector<std::string> errors;
    std::vector<std::string> warnings;

private:
    MakeBinaryTableBase base_;
    std::vector<std::unique_ptr<KfTomCommand>> commands_;
};

constexpr BinaryVersion kKcfNewest{1, 33, 0, 0};

} // namespace

TEST(CommandStreamTest, CommandsEncodeToHandWorkedBytes)
{
    struct Case {
        const char* what;
        std::int32_t binaryType;
        BinaryVersion kcb;
        CommandSpec command;
        Bytes expected;
        BinaryVersion kcf = kKcfNewest;
    };
    const BinaryVersion unset{};
    const std::vector<Case> cases = {
        {"default level is elided", kBinaryNormal, unset, {5, {}, {0.0f}}, {}},
        {"value-only level", kBinaryNormal, unset, {5, {}, {3.0f}}, {0x00, 0x05, 0x02, 0x00, 0x03}},
        {"range-only level", kBinaryNormal, unset, {60, {}, {0.0f}, 4.0f}, {0x00, 0x08, 0x02, 0x00, 0x04}},
        {"preview keeps both", kBinaryPreview, unset, {5, {}, {3.0f}}, {0x00, 0x3C, 0x04, 0x00, 0x03, 0x00, 0x00}},
        {"pitch scaled by ten", kBinaryNormal, unset, {11, {}, {-120.0f}}, {0x00, 0x0B, 0x02, 0xFB, 0x50}},
        {"NaN scales to zero", kBinaryNormal, unset, {23, {}, {NAN}}, {0x00, 0x17, 0x02, 0x00, 0x00}},
        {"huge value saturates", kBinaryNormal, unset, {16, {}, {1e30f}}, {0x00, 0x10, 0x02, 0xFF, 0xFF}},
        {"80 with no first byte becomes 72", kBinaryNormal, unset, {80, {0, 5}}, {0x00, 0x48, 0x01, 0x05}},
        {"80 with no second byte becomes 81", kBinaryNormal, unset, {80, {3, 0}}, {0x00, 0x51, 0x01, 0x03}},
        {"31 is seven bytes", kBinaryNormal, unset, {64, {2}, {1.0f, 0.5f, 0.25f}},
         {0x00, 0x1F, 0x07, 0x02, 0x27, 0x10, 0x00, 0x32, 0x00, 0x19}},
        {"switched off is elided", kBinaryNormal, unset, {95, {}, {1.0f}, 0.0f, KfTomCommand::kNoTime, 0}, {}},
        {"switched off in preview", kBinaryPreview, unset, {95, {}, {1.0f}, 0.0f, KfTomCommand::kNoTime, 0},
         {0x00, 0x68, 0x02, 0x00, 0x00}},
        {"8004 without values becomes 8003", kBinaryPreview, unset, {8004, {0, 0, 9}},
         {0x1F, 0x43, 0x02, 0x00, 0x00}},
        {"125 unknown to KCB 1.29", kBinaryNormal, {1, 29, 0, 0}, {125, {1, 2}}, {}},
        {"125 with unset versions", kBinaryNormal, unset, {125, {1, 2}}, {0x00, 0x7D, 0x04, 0x00, 0x01, 0x00, 0x02}},
        {"997 before KCB 1.35 is 999", kBinaryNormal, {1, 34, 0, 0}, {997, {0x01020304, 5}},
         {0x03, 0xE7, 0x04, 0x01, 0x02, 0x03, 0x04}},
        {"997 from KCB 1.35", kBinaryNormal, {1, 35, 0, 0}, {997, {0x01020304, 5}},
         {0x03, 0xE5, 0x06, 0x01, 0x02, 0x03, 0x04, 0x00, 0x05}},
        {"995 before KCB 1.35 is 998", kBinaryNormal, {1, 30, 0, 0}, {995, {7, 8}},
         {0x03, 0xE6, 0x0C, 0x00, 0x02, 0xFF, 0xFF, 0, 0, 0, 7, 0, 0, 0, 8}},
        {"995 before KCB 1.42 is 996", kBinaryNormal, {1, 41, 0, 0}, {995, {7, 8}},
         {0x03, 0xE4, 0x0C, 0x00, 0x02, 0xFF, 0xFF, 0, 0, 0, 7, 0, 0, 0, 8}},
        {"995 in pairs from KCB 1.42", kBinaryNormal, {1, 42, 0, 0}, {995, {7, 8}},
         {0x03, 0xE3, 0x0A, 0x00, 0x01, 0xFF, 0xFF, 0, 0, 0, 7, 0, 8}},
        {"136 before KCB 1.40 is 115", kBinaryNormal, {1, 39, 0, 0}, {136, {1, 2}, {1.0f}},
         {0x00, 0x73, 0x0C, 0x3F, 0x80, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2}},
        {"119 writes as many bytes as its length says", kBinaryNormal, unset, {119, {5, 0x0102, 3, 4, 5}},
         {0x00, 0x77, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05}},
        {"150 with a matching count", kBinaryNormal, unset, {150, {2, 9, 8}}, {0x00, 0x96, 0x03, 0x02, 0x09, 0x08}},
        {"150 with another count", kBinaryNormal, unset, {150, {5, 9}}, {0x00, 0x96, 0x00}},
        {"154 just below KCB 1.44.1", kBinaryNormal, {1, 44, 0, 0}, {154, {}, {2.0f}}, {}},
        {"154 from KCB 1.44.1", kBinaryNormal, {1, 44, 1, 0}, {154, {}, {2.0f}}, {0x00, 0x9A, 0x02, 0x00, 0x14}},
        {"137 needs both versions", kBinaryNormal, {1, 42, 0, 0}, {137, {1}}, {}, {1, 31, 2, 0}},
        {"137 with both versions", kBinaryNormal, {1, 42, 0, 0}, {137, {1}}, {0x00, 0x89, 0x04, 0, 0, 0, 1},
         {1, 31, 3, 0}},
        {"7117 before KCB 1.44 has no parameters", kBinaryNormal, {1, 43, 0, 0}, {7117, {1, 2}},
         {0x1B, 0xCD, 0x00}},
        {"7117 from KCB 1.44", kBinaryNormal, {1, 44, 0, 0}, {7117, {1, 2}},
         {0x1B, 0xCD, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02}},
    };
    for (const Case& c : cases) {
        Streams streams(c.binaryType, c.kcb.IsUnset() ? BinaryVersion{} : c.kcf, c.kcb);
        const KfTomCommand::List list = streams.List({c.command});
        EXPECT_EQ(streams.Encode(list), c.expected) << c.what;
    }
}

TEST(CommandStreamTest, WaitsPrecedeCommandsWhereTimeAdvances)
{
    Streams normal;
    const KfTomCommand::List list = normal.List({{34, {1}, {}, 0.0f, 0}, {34, {2}, {}, 0.0f, 0}, {34, {3}, {}, 0.0f, 2'500'000}});
    EXPECT_EQ(normal.Encode(list), (Bytes{0x00, 0x22, 0x02, 0x00, 0x01, 0x00, 0x22, 0x02, 0x00, 0x02,
                                          0x07, 0xD1, 0x04, 0x00, 0x00, 0x09, 0xC4, 0x07, 0xD5, 0x02, 0x00, 0x00,
                                          0x00, 0x22, 0x02, 0x00, 0x03}));

    Streams preview(kBinaryPreview);
    const KfTomCommand::List first = preview.List({{34, {1}, {}, 0.0f, 1'000'250}});
    EXPECT_EQ(preview.Encode(first), (Bytes{0x07, 0xD1, 0x04, 0x00, 0x00, 0x03, 0xE8, 0x07, 0xD5, 0x02, 0x00, 0xFA,
                                            0x00, 0x22, 0x02, 0x00, 0x01}));
    const KfTomCommand::List atZero = preview.List({{34, {1}, {}, 0.0f, 0}});
    EXPECT_EQ(preview.Encode(atZero), (Bytes{0x07, 0xD1, 0x04, 0x00, 0x00, 0x00, 0x00, 0x07, 0xD5, 0x02, 0x00, 0x00,
                                             0x00, 0x22, 0x02, 0x00, 0x01}));
}

TEST(CommandStreamTest, NestedListIsWrittenInsideItsCommand)
{
    Streams streams;
    KfTomCommand* outer = streams.Command({7099});
    outer->SetSubCommands(streams.List({{34, {7}}, {5, {}, {0.0f}}}));
    EXPECT_EQ(streams.Encode({outer}), (Bytes{0x1B, 0xBB, 0x05, 0x00, 0x22, 0x02, 0x00, 0x07}));

    Streams old(kBinaryNormal, {1, 20, 0, 0}, {1, 30, 0, 0});
    KfTomCommand* oldOuter = old.Command({7099});
    oldOuter->SetSubCommands(old.List({{34, {7}}}));
    EXPECT_EQ(old.Encode({oldOuter}), (Bytes{0x1B, 0xBC, 0x00}));
}

TEST(CommandStreamTest, OverlongParametersAreRefusedNotWritten)
{
    Streams streams;
    std::vector<std::int32_t> ints(80, 1);
    ints[0] = 79; // 79 words of four bytes cannot fit one length byte
    const KfTomCommand::List list = streams.List({{65, ints}, {34, {7}}});
    EXPECT_EQ(streams.Encode(list), (Bytes{0x00, 0x41, 0x00, 0x00, 0x22, 0x02, 0x00, 0x07}));
    ASSERT_EQ(streams.errors.size(), 1u);
    EXPECT_NE(streams.errors[0].find("65"), std::string::npos);
}

TEST(CommandStreamTest, UnknownCodeIsWrittenBareAndReportedOnce)
{
    Streams streams;
    const KfTomCommand::List first = streams.List({{12345, {1, 2}}});
    const KfTomCommand::List second = streams.List({{12345}});
    EXPECT_EQ(streams.Encode(first), (Bytes{0x30, 0x39, 0x00}));
    EXPECT_EQ(streams.Encode(second), (Bytes{0x30, 0x39, 0x00}));
    ASSERT_EQ(streams.warnings.size(), 1u);
    EXPECT_NE(streams.warnings[0].find("12345"), std::string::npos);
}

TEST(CommandStreamTest, ReferenceFindsTheObjectItselfBeforeItsGuid)
{
    KfTomCueSheet cueSheet;
    KfTomWaveform first;
    KfTomWaveform second;
    KfTomSynth synth;
    qiv_uuid shared;
    qiv_uuid::Create(shared);
    first.SetGuid(shared);
    second.SetGuid(shared);
    cueSheet.SetWaveforms({&first, &second});
    KfTomSynth copyOfSynth;
    qiv_uuid synthGuid;
    qiv_uuid::Create(synthGuid);
    synth.SetGuid(synthGuid);
    copyOfSynth.SetGuid(synthGuid);
    cueSheet.SetSynths({&synth});

    Streams streams;
    KfTomCommand* toSecond = streams.Command({2000});
    toSecond->SetTarget(&second);
    KfTomCommand* byGuid = streams.Command({2003, {6}});
    byGuid->SetTarget(&copyOfSynth);
    EXPECT_EQ(streams.Encode({toSecond, byGuid}, &cueSheet),
              (Bytes{0x07, 0xD0, 0x04, 0x00, 0x01, 0x00, 0x01, 0x07, 0xD3, 0x06, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06}));
    EXPECT_TRUE(streams.errors.empty());

    KfTomWaveform stranger;
    KfTomCommand* missing = streams.Command({2000});
    missing->SetTarget(&stranger);
    EXPECT_EQ(streams.Encode({missing}, &cueSheet), (Bytes{0x07, 0xD0, 0x04, 0x00, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(streams.errors.size(), 1u);
}

TEST(CommandStreamTest, EqualStreamsShareARowOnlyInNormalBuilds)
{
    for (const std::int32_t type : {kBinaryNormal, kBinaryPreview}) {
        Streams streams(type);
        SharedCommandTable shared;
        const auto list = CommandSchema().Evaluate({});
        ASSERT_TRUE(shared.table.DefineColumns(list));
        MakeCommandTable maker(streams.Base());
        const std::uint16_t a = maker.MakeCommandIndex(nullptr, streams.List({{34, {1}}}), shared);
        const std::uint16_t b = maker.MakeCommandIndex(nullptr, streams.List({{34, {1}}}), shared);
        const std::uint16_t none = maker.MakeCommandIndex(nullptr, streams.List({{34, {0}}}), shared);
        const std::uint16_t c = maker.MakeCommandIndex(nullptr, streams.List({{94, {1, 2}}}), shared);
        const std::uint16_t d = maker.MakeCommandIndex(nullptr, streams.List({{94, {1, 2}}}), shared);
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, type == kBinaryNormal ? 0 : 1) << type;
        EXPECT_EQ(none, type == kBinaryNormal ? kNoRow : b + 1) << "a zero 34 is elided only in normal builds";
        EXPECT_NE(c, d) << "a stream holding 94 gets a row of its own";
        FreeDataCells(shared.table);
    }
}

TEST(CommandStreamTest, UpdateRowCarriesTheStreamAndTheId)
{
    Streams streams;
    QivUtfDefScript update;
    ASSERT_TRUE(update.DefineColumns(UpdateSchema().Evaluate({})));
    MakeCommandTable maker(streams.Base());
    maker.AddCommandUpdateRowById(nullptr, {}, 7, update);
    EXPECT_EQ(update.GetRowCount(), 0u);
    maker.AddCommandUpdateRowById(nullptr, streams.List({{34, {1}}}), 7, update);
    ASSERT_EQ(update.GetRowCount(), 1u);
    EXPECT_EQ(update.GetCell(0, update.GetColumnIndex("Type")).value, 13u);
    EXPECT_EQ(update.GetCell(0, update.GetColumnIndex("Id")).value, 7u);
    const UtfCell guid = update.GetCell(0, update.GetColumnIndex("Guid"));
    ASSERT_EQ(guid.extra, 16u);
    EXPECT_EQ(Bytes(static_cast<const std::uint8_t*>(guid.Blob()), static_cast<const std::uint8_t*>(guid.Blob()) + 16),
              Bytes(16, 0));
    EXPECT_EQ(update.GetCell(0, update.GetColumnIndex("Data")).extra, 5u);
    FreeDataCells(update);
}
