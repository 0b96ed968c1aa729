#include "runtime/playback/command/QivKestoExCommandStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/base/QivErr.h"
#include "runtime/base/QivThread.h"
#include "runtime/data/QivKestoExKcb.h"
#include "runtime/data/QivKestoExKcf.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoLog.h"
#include "runtime/monitor/QivKestoMonitorNames.h"
#include "runtime/playback/core/QivKestoEx.h"
#include "runtime/playback/spatial/QivKestoEx3d.h"
#include "runtime/playback/parameter/QivKestoExCueParameter.h"
#include "runtime/playback/player/QivKestoExPlaybackInfo.h"
#include "runtime/playback/parameter/QivKestoSoundParameter.h"
#include "runtime/playback/parameter/QivKestoSoundParameterBus.h"
#include "runtime/playback/parameter/QivKestoSoundParameterIds.h"

namespace {

constexpr std::uint32_t kOldCategoryFormat = 0x00700000;
constexpr std::uint32_t kKcfNamedMasterOut = 0x01090000;
constexpr std::uint32_t kLegacyDefaultSendBefore = 0x01240000;
constexpr std::uint32_t kLegacyDefaultSendExact = 0x01250000;
constexpr std::uint32_t kPanTypeDefaultBefore = 0x01200000;
constexpr std::int32_t kApiCancelByProbability = 120;
constexpr std::uint8_t kCancelCategory = 7;
constexpr std::uint16_t kParamPlaybackId = 51;
constexpr std::uint16_t kParamUniqueId = 456;
constexpr float kPi = 3.14159265358979323846F;

QivKestoExCommandServices g_services{};

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::int16_t S16(const std::uint8_t* p) { return static_cast<std::int16_t>(U16(p)); }
std::uint32_t U32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}
std::uint64_t U64(const std::uint8_t* p) { return (static_cast<std::uint64_t>(U32(p)) << 32) | U32(p + 4); }
float F32(const std::uint8_t* p)
{
    const std::uint32_t bits = U32(p);
    float value = 0.0F;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
void PutU64(std::uint8_t* p, std::uint64_t value)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}
float BitsToFloat(std::uint32_t bits)
{
    float value = 0.0F;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// R(base, range, min, max): the base clamped when the range is 0, else a
// draw between the range's ends inside [min, max].
float Random(QivKestoExRngHn rng, float base, float range, float min, float max)
{
    float value = base;
    if (range == 0.0F) {
        value = std::clamp(base, min, max);
    } else {
        const float lo = std::max(base - range, min);
        const float hi = std::min(base + range, max);
        std::int32_t g = rng != nullptr ? qivKestoRandom_GetRange(rng, 0, 0x7FFFFFFF) : 0;
        if (g < 0)
            g = 0;
        value = lo + static_cast<float>(static_cast<double>(g) * static_cast<double>(hi - lo) / 2147483648.0);
    }
    if (value <= min)
        return min;
    if (value >= max)
        return max;
    return value;
}

// Reads the current value of a float parameter, `fallback` when unset.
float CurrentFloat(const KestoSoundParameter* set, std::int32_t id, float fallback)
{
    const std::uint32_t* cell = nullptr;
    const std::uint8_t* flag = nullptr;
    if (qivKestoSoundParameter_Find(set, id, &cell, &flag) == 0 || *cell == KESTO_PARAMETER_UNSET)
        return fallback;
    return BitsToFloat(*cell);
}

// `unknownToo`: a name the KCF has no bus of keeps a stand-in index, so the
// send is heard on the rack's output (a cue sheet built before its mixer's
// bus was renamed) instead of dropped.
void SendToNamedBus(KestoSoundParameter* set, const char* name, float level, bool unknownToo = false)
{
    const std::int32_t bus =
        unknownToo ? qivKestoExKcf_GetSendBusIndexByName(name) : qivKestoExKcf_GetBusIndexByName(name);
    if (bus >= 0)
        qivKestoSoundParameter_SetBusSendLevel(set, static_cast<std::uint16_t>(bus), level, KESTO_BUS_BY_KEY);
}

std::uint64_t Now() { return qivKestoLog_GetTimeStamp(); }

class Interpreter {
public:
    Interpreter(KestoSoundParameter* set, const QivKestoExCommandBytes* stream, QivKestoCueEngineContext* engine,
                QivKestoExCueLimitRecord* record, std::int32_t mode, std::int32_t* continueFlag)
        : set_(set), stream_(stream), engine_(engine), record_(record), mode_(mode), continue_(continueFlag),
          reader_{stream != nullptr ? stream->data : nullptr, stream != nullptr ? stream->size : 0}
    {
        cue_ = engine != nullptr && mode != QIVKESTO_COMMAND_MODE_PLAIN;
        kcb_ = engine != nullptr ? engine->cue_sheet : nullptr;
        playback_ = engine != nullptr ? engine->playback : nullptr;
        rng_ = engine != nullptr && engine->rng != nullptr ? engine->rng : qivKestoEx_GetRng();
    }

    void Run()
    {
        *continue_ = 1;
        std::uint16_t code = 0;
        while (running_ && reader_.Header(&code, &length_)) {
            if (!Command(code))
                break;
        }
        if (*continue_ != 0)
            Finish();
    }

private:
    // The record's payload of a fixed size; null ends the stream.
    const std::uint8_t* Fixed(std::uint32_t count)
    {
        const std::uint8_t* p = reader_.Take(count);
        if (p == nullptr)
            running_ = false;
        return p;
    }
    // Skips the record by its length; false when that runs past the end.
    bool ByLength()
    {
        if (reader_.Take(length_) == nullptr) {
            running_ = false;
            return false;
        }
        return true;
    }
    std::uint8_t* Writable(const std::uint8_t* p) const
    {
        if (stream_ == nullptr || stream_->writable == nullptr)
            return nullptr;
        return stream_->writable + (p - stream_->data);
    }
    void Cancel()
    {
        *continue_ = 0;
        running_ = false;
        if (engine_ != nullptr)
            engine_->register_cue_limit = 0;
    }
    std::uint32_t KcbVersion() const { return kcb_ != nullptr ? qivKestoExKcb_GetFormatVersion(kcb_) : 0; }
    std::int32_t CategorySlots() const
    {
        return playback_ != nullptr && playback_->pool != nullptr
                   ? qivKestoExPlaybackInfo_GetCategoriesPerPlayback(playback_->pool)
                   : 0;
    }
    void SetF(std::int32_t id, float value) { qivKestoSoundParameter_SetFloat(set_, id, value); }
    void SetI(std::int32_t id, std::int32_t value) { qivKestoSoundParameter_SetInt(set_, id, value); }

    bool Command(std::uint16_t code);
    bool Level(std::uint16_t code);
    bool Filters(std::uint16_t code);
    bool CueCommand(std::uint16_t code);
    bool RegisterCueSheetLimit();
    void Categories();
    void CueLimit(std::uint16_t code);
    void Prohibition(const std::uint8_t* p);
    void Probability(std::uint8_t percent);
    void BeatSyncRows(std::uint16_t count, const std::uint8_t* pairs);
    void Finish();

    KestoSoundParameter* set_;
    const QivKestoExCommandBytes* stream_;
    QivKestoCueEngineContext* engine_;
    QivKestoExCueLimitRecord* record_;
    std::int32_t mode_;
    std::int32_t* continue_;
    QivKestoExCommandReader reader_;
    QivKestoExKcbHn kcb_ = nullptr;
    QivKestoExPlaybackInfo* playback_ = nullptr;
    QivKestoExRngHn rng_ = nullptr;
    bool cue_ = false;
    bool running_ = true;
    std::uint8_t length_ = 0;
    bool read70_ = false;
    bool set12_ = false;
    bool set13_ = false;
    bool finalPhase_ = false;
    std::int32_t playerCategories_ = 0;
};

bool Interpreter::Command(std::uint16_t code)
{
    if (Level(code) || Filters(code))
        return running_;
    const std::uint8_t* p = nullptr;
    switch (code) {
    case 33:
        if ((p = Fixed(1)) != nullptr) {
            SetI(182, p[0]);
            SetF(183, p[0] != 0 ? 0.0F : 1.0F);
        }
        break;
    case 34:
        if (engine_ != nullptr && (p = reader_.Peek(2)) != nullptr && length_ >= 2) {
            engine_->control_byte = p[0];
            SetI(150, p[1]);
        }
        ByLength();
        break;
    case 36:
    case 38:
    case 40: {
        const std::int32_t first = code == 36 ? 126 : code == 38 ? 130 : 134;
        if ((p = Fixed(2)) == nullptr)
            break;
        SetF(first, static_cast<float>(U16(p)));
        if (length_ == 3) {
            Fixed(1);
        } else if ((p = Fixed(2)) != nullptr) {
            SetI(first + 1, p[0]);
            SetF(first + 2, static_cast<float>(p[1]) * 0.01F);
        }
        break;
    }
    case 37:
        if ((p = Fixed(4)) != nullptr)
            SetF(129, static_cast<float>(U16(p + 2)));
        break;
    case 39:
        if ((p = Fixed(2)) != nullptr)
            SetF(133, static_cast<float>(U16(p)) * 0.0001F);
        break;
    case 43:
        if ((p = Fixed(1)) != nullptr && engine_ != nullptr)
            Probability(p[0]);
        break;
    case 44:
        if ((p = Fixed(2)) != nullptr) {
            const std::uint32_t kcf = qivKestoExKcf_IsRegistered(0) != 0 ? qivKestoExKcf_GetFormatVersion() : 0;
            SendToNamedBus(set_, kcf != 0 && kcf < kKcfNamedMasterOut ? "BUS0" : "MasterOut",
                           static_cast<float>(U16(p)) * 0.0001F);
        }
        break;
    case 65:
        if (cue_ && engine_->register_cue_limit != 0 && !RegisterCueSheetLimit())
            break;
        if (cue_ && record_ != nullptr)
            Categories();
        else
            ByLength();
        break;
    case 66:
        if ((p = Fixed(2)) != nullptr)
            SetF(99, static_cast<float>(U16(p)) * 0.0001F);
        break;
    case 67:
        if ((p = Fixed(4)) != nullptr) {
            const float a = static_cast<float>(U16(p)) * 0.036F;
            const float b = static_cast<float>(U16(p + 2)) * 0.036F;
            SetF(86, std::min(a, b) / 2.0F * kPi / 180.0F);
            SetF(87, std::min(b / 2.0F, 180.0F) * kPi / 180.0F);
        }
        break;
    case 68:
    case 69:
        if ((p = Fixed(4)) != nullptr)
            SetF(code == 68 ? 89 : 90, F32(p));
        break;
    case 70:
        if ((p = Fixed(1)) != nullptr) {
            SetI(101, p[0]);
            read70_ = true;
        }
        break;
    case 72:
        if ((p = Fixed(1)) != nullptr && cue_ && playback_ != nullptr)
            playback_->cue_priority += p[0];
        break;
    case 73:
    case 79:
        CueLimit(code);
        break;
    case 74:
        if ((p = Fixed(2)) != nullptr)
            SetF(93, static_cast<float>(U16(p)) * 0.01F);
        break;
    case 75:
    case 78:
    case 108:
    case 127:
    case 128:
        if ((p = Fixed(2)) != nullptr && U16(p) != 0xFFFF) {
            const std::int32_t id = code == 75 ? 94 : code == 78 ? 95 : code == 108 ? 97 : code == 127 ? 96 : 98;
            SetI(id, U16(p));
        }
        break;
    case 76:
    case 77:
        if ((p = Fixed(4)) != nullptr) {
            SetF(12, static_cast<float>(U16(p)) * 0.0001F);
            SetF(13, static_cast<float>(U16(p + 2)) * 0.0001F);
            set12_ = set13_ = true;
        }
        break;
    case 80:
        if ((p = Fixed(2)) != nullptr && cue_ && playback_ != nullptr) {
            playback_->cue_limit_flag = p[0];
            playback_->cue_priority += p[1];
        }
        break;
    case 81:
        if ((p = Fixed(1)) != nullptr && cue_ && playback_ != nullptr)
            playback_->cue_limit_flag = p[0];
        break;
    case 82:
        if ((p = Fixed(1)) != nullptr && p[0] != 0)
            SetI(152, p[0]);
        break;
    case 83:
    case 84:
        if ((p = Fixed(2)) != nullptr) {
            SetF(12, static_cast<float>(U16(p)) * 0.0001F);
            set12_ = true;
        }
        break;
    case 85:
    case 86:
        if ((p = Fixed(2)) != nullptr) {
            SetF(13, static_cast<float>(U16(p)) * 0.0001F);
            set13_ = true;
        }
        break;
    case 90:
        if ((p = Fixed(2)) != nullptr)
            SetF(165, static_cast<float>(U16(p)) * 0.01F);
        break;
    case 95:
    case 96:
    case 97:
        if ((p = Fixed(2)) != nullptr)
            SetF(158 + (code - 95), static_cast<float>(U16(p)) * 0.01F);
        break;
    case 104:
    case 106:
    case 107:
    case 112:
        ByLength();
        break;
    case 111:
        if (kcb_ == nullptr) {
            ByLength();
        } else if ((p = Fixed(4)) != nullptr) {
            const char* name = qivKestoExKcb_GetString(kcb_, U16(p));
            if (name == nullptr || name[0] == '\0')
                qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2020031100:Bus name \"%s\" is invalid.",
                               reinterpret_cast<std::intptr_t>(name != nullptr ? name : ""));
            else
                SendToNamedBus(set_, name, static_cast<float>(U16(p + 2)) * 0.0001F, true);
        }
        break;
    case 120:
        if ((p = reader_.Peek(10)) != nullptr && (cue_ || (mode_ == QIVKESTO_COMMAND_MODE_CATEGORY && record_ != nullptr)))
            Prohibition(Fixed(10));
        else
            ByLength();
        break;
    case 121:
        if ((p = Fixed(2)) != nullptr)
            SetF(4, static_cast<float>(S16(p)));
        break;
    case 129:
        if (record_ == nullptr)
            ByLength();
        else if ((p = Fixed(1)) != nullptr)
            record_->cue_limit_type = p[0];
        break;
    case 130:
        if ((p = Fixed(1)) != nullptr)
            SetI(189, p[0]);
        break;
    case 131:
        if ((p = Fixed(1)) != nullptr)
            SetI(190, static_cast<std::int8_t>(p[0]));
        break;
    case 132:
    case 133:
    case 134: {
        const std::uint32_t count = code - 131U;
        if ((p = Fixed(4 * count)) != nullptr)
            for (std::uint32_t i = 0; i < count; ++i)
                SetF(191 + static_cast<std::int32_t>(i), F32(p + 4 * i));
        break;
    }
    default:
        if (CueCommand(code))
            break;
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2010022401:Not support parameter(%d)", code);
        ByLength();
        break;
    }
    return running_;
}

// How a plain value command reads its operand and what it sets.
enum class LevelValue : std::uint8_t { kU16, kS16, kF32 };
enum class LevelForm : std::uint8_t {
    kSet,        // the value as read
    kAround,     // a draw of the value's range around `base`
    kRange,      // a draw between two values
    kRangeToOne, // a draw between two values, the ceiling at least 1
};
struct LevelCommand {
    std::uint16_t code;
    std::int32_t id;
    LevelValue value;
    float scale;
    LevelForm form;
    float base;
    float min;
    float max;
};

// Volume, pitch, pan, the filters' plain values and the elevation.
constexpr LevelCommand kLevelCommands[] = {
    {2, 0, LevelValue::kU16, 0.0001F, LevelForm::kSet, 0.0F, 0.0F, 0.0F},
    {4, 0, LevelValue::kU16, 0.0001F, LevelForm::kAround, 1.0F, 0.0F, 1.0F},
    {5, 3, LevelValue::kS16, 1.0F, LevelForm::kSet, 0.0F, 0.0F, 0.0F},
    {8, 3, LevelValue::kS16, 1.0F, LevelForm::kAround, 0.0F, -2400.0F, 2400.0F},
    {11, 5, LevelValue::kS16, 0.1F, LevelForm::kSet, 0.0F, 0.0F, 0.0F},
    {12, 5, LevelValue::kS16, 0.1F, LevelForm::kAround, 0.0F, -360.0F, 360.0F},
    {14, 7, LevelValue::kU16, 0.0001F, LevelForm::kSet, 0.0F, 0.0F, 0.0F},
    {16, 8, LevelValue::kU16, 0.0001F, LevelForm::kSet, 0.0F, 0.0F, 0.0F},
    {59, 0, LevelValue::kU16, 0.0001F, LevelForm::kRangeToOne, 0.0F, 0.0F, 0.0F},
    {60, 3, LevelValue::kS16, 1.0F, LevelForm::kRange, 0.0F, -2400.0F, 2400.0F},
    {61, 5, LevelValue::kS16, 0.1F, LevelForm::kRange, 0.0F, -360.0F, 360.0F},
    {62, 7, LevelValue::kU16, 0.0001F, LevelForm::kAround, 1.0F, 0.0F, 1.0F},
    {63, 7, LevelValue::kU16, 0.0001F, LevelForm::kRange, 0.0F, 0.0F, 1.0F},
    {87, 0, LevelValue::kU16, 0.01F, LevelForm::kSet, 0.0F, 0.0F, 0.0F},
    {88, 0, LevelValue::kU16, 0.01F, LevelForm::kAround, 1.0F, 0.0F, 1.0F},
    {89, 0, LevelValue::kU16, 0.01F, LevelForm::kRangeToOne, 0.0F, 0.0F, 0.0F},
    {146, 0, LevelValue::kF32, 1.0F, LevelForm::kSet, 0.0F, 0.0F, 0.0F},
    {147, 0, LevelValue::kF32, 1.0F, LevelForm::kAround, 1.0F, 0.0F, 1.0F},
    {148, 0, LevelValue::kF32, 1.0F, LevelForm::kRangeToOne, 0.0F, 0.0F, 0.0F},
    {154, 6, LevelValue::kS16, 0.1F, LevelForm::kSet, 0.0F, 0.0F, 0.0F},
    {155, 6, LevelValue::kS16, 0.1F, LevelForm::kAround, 0.0F, -90.0F, 90.0F},
    {156, 6, LevelValue::kS16, 0.1F, LevelForm::kRange, 0.0F, -90.0F, 90.0F},
};

float ReadLevel(const std::uint8_t* at, LevelValue value, float scale)
{
    switch (value) {
    case LevelValue::kU16:
        return static_cast<float>(U16(at)) * scale;
    case LevelValue::kS16:
        return static_cast<float>(S16(at)) * scale;
    case LevelValue::kF32:
        break;
    }
    return F32(at);
}

// Volume, pitch, pan and the other plain values with their random ranges.
bool Interpreter::Level(std::uint16_t code)
{
    const std::uint8_t* p = nullptr;
    const auto u = [](const std::uint8_t* at, float scale) { return static_cast<float>(U16(at)) * scale; };
    const auto* const command = std::find_if(std::begin(kLevelCommands), std::end(kLevelCommands),
                                             [code](const LevelCommand& c) { return c.code == code; });
    if (command != std::end(kLevelCommands)) {
        const LevelCommand& c = *command;
        const std::uint32_t width = c.value == LevelValue::kF32 ? 4U : 2U;
        const bool pair = c.form == LevelForm::kRange || c.form == LevelForm::kRangeToOne;
        if ((p = Fixed(pair ? 2 * width : width)) == nullptr)
            return true;
        const float a = ReadLevel(p, c.value, c.scale);
        switch (c.form) {
        case LevelForm::kSet:
            SetF(c.id, a);
            break;
        case LevelForm::kAround:
            SetF(c.id, Random(rng_, c.base, a, c.min, c.max));
            break;
        case LevelForm::kRange:
            SetF(c.id, Random(rng_, a, ReadLevel(p + width, c.value, c.scale), c.min, c.max));
            break;
        case LevelForm::kRangeToOne:
            SetF(c.id, Random(rng_, a, ReadLevel(p + width, c.value, c.scale), 0.0F, std::max(a, 1.0F)));
            break;
        }
        return true;
    }
    switch (code) {
    case 9:
    case 10:
        if (engine_ == nullptr) {
            Fixed(2);
        } else if ((p = Fixed(2)) != nullptr) {
            const float add = code == 9 ? u(p, 1.0F) : Random(rng_, 0.0F, u(p, 1.0F), 0.0F, 60000.0F);
            SetF(149, CurrentFloat(set_, 149, 0.0F) + add);
        }
        return true;
    case 18:
    case 19:
        if ((p = Fixed(4)) != nullptr) {
            SetF(10, u(p, 0.0001F));
            SetF(11, u(p + 2, 0.0001F));
        }
        return true;
    case 71:
        if ((p = Fixed(4)) != nullptr)
            SetF(149, CurrentFloat(set_, 149, 0.0F) + Random(rng_, u(p, 1.0F), u(p + 2, 1.0F), 0.0F, 60000.0F));
        return true;
    default:
        break;
    }
    if (code >= 23 && code <= 30) {
        if ((p = Fixed(2)) != nullptr)
            SetF(143 + code, u(p, 0.01F));
        return true;
    }
    if (code >= 45 && code <= 58) {
        static const char* const kBuses[] = {"BUS1", "BUS2", "BUS3", "BUS4", "BUS5", "BUS6", "BUS7"};
        if ((p = Fixed(2)) != nullptr)
            SendToNamedBus(set_, kBuses[(code - 45) / 2], u(p, 0.0001F));
        return true;
    }
    return false;
}

bool Interpreter::Filters(std::uint16_t code)
{
    if (code != 31 && code != 32 && code != 64)
        return false;
    const std::uint8_t* p = nullptr;
    if (code == 32) {
        if ((p = reader_.Peek(4)) != nullptr && S16(p) >= 0) {
            Fixed(4);
            qivKestoSoundParameter_SetOverrideBandpassLow(set_, static_cast<float>(S16(p)) * 0.0001F);
            qivKestoSoundParameter_SetOverrideBandpassHigh(set_, static_cast<float>(U16(p + 2)) * 0.0001F);
        } else {
            qivKestoSoundParameter_ClearFilterOverride(set_);
            ByLength();
        }
        return true;
    }
    const std::uint32_t size = code == 31 ? 7U : 11U;
    p = reader_.Peek(size);
    if (p == nullptr || p[0] == 0 || p[0] == 255) {
        if (p != nullptr || reader_.Peek(1) != nullptr)
            qivKestoSoundParameter_ClearFilterOverride(set_);
        ByLength();
        return true;
    }
    Fixed(size);
    qivKestoSoundParameter_SetOverrideBiquadType(set_, p[0]);
    if (code == 31) {
        qivKestoSoundParameter_SetOverrideBiquadFrequency(set_, static_cast<float>(U16(p + 1)) * 0.0001F);
        qivKestoSoundParameter_SetOverrideBiquadQ(set_, static_cast<float>(U16(p + 3)) * 0.01F);
        qivKestoSoundParameter_SetOverrideBiquadGain(set_, static_cast<float>(U16(p + 5)) * 0.01F);
    } else {
        qivKestoSoundParameter_SetOverrideBiquadFrequency(
            set_, Random(rng_, static_cast<float>(U16(p + 1)) * 0.0001F, static_cast<float>(U16(p + 3)) * 0.0001F,
                         0.0F, 1.0F));
        qivKestoSoundParameter_SetOverrideBiquadQ(
            set_, Random(rng_, static_cast<float>(U16(p + 5)) * 0.01F, static_cast<float>(U16(p + 7)) * 0.01F,
                         0.01F, 10.0F));
        qivKestoSoundParameter_SetOverrideBiquadGain(set_, static_cast<float>(U16(p + 9)) * 0.01F);
    }
    return true;
}

// Commands that act on the cue engine; outside a cue they are skipped by
// their length. False for a code this table does not know.
bool Interpreter::CueCommand(std::uint16_t code)
{
    static const std::uint16_t kCueCodes[] = {91,  92,  93,  94,  98,  99,  100, 101, 102, 103,  105,  109, 110,
                                              113, 114, 115, 116, 117, 118, 119, 122, 123, 124,  125,  126, 135,
                                              136, 149, 4051, 4052};
    if (std::find(std::begin(kCueCodes), std::end(kCueCodes), code) == std::end(kCueCodes))
        return false;
    if (!cue_) {
        ByLength();
        return true;
    }
    QivKestoCueEngineContext& e = *engine_;
    QivKestoExCommandTrackItem* track = e.current_track;
    const std::uint8_t* p = nullptr;
    const auto name = [this](std::uint16_t index) {
        return kcb_ != nullptr ? qivKestoExKcb_GetString(kcb_, index) : nullptr;
    };
    switch (code) {
    case 91:
        if ((p = Fixed(2)) != nullptr) {
            QivKestoExKcfGameVariable variable{};
            if (qivKestoExKcf_GetGameVariableById(U16(p), &variable) != 0)
                e.switch_value = variable.value;
        }
        break;
    case 92:
        if ((p = Fixed(2)) != nullptr) {
            const char* variableName = name(U16(p));
            QivKestoExKcfGameVariable variable{};
            if (variableName != nullptr && qivKestoExKcf_GetGameVariableByName(variableName, &variable) != 0)
                e.switch_value = variable.value;
        }
        break;
    case 93:
        if ((p = Fixed(1)) != nullptr && track != nullptr)
            track->byte_value = p[0];
        break;
    case 94:
        if ((p = Fixed(14)) != nullptr) {
            e.combo_interval = U32(p);
            e.combo_loop_back_index = static_cast<std::int16_t>(U16(p + 4));
            e.combo_time_stamp = U64(p + 6);
            if (std::uint8_t* stamp = Writable(p + 6))
                PutU64(stamp, Now());
        }
        break;
    case 98:
        if ((p = Fixed(10)) != nullptr) {
            QivKestoExBeatSyncSetting setting{};
            setting.bpm = F32(p);
            setting.num_beats = p[4];
            setting.beat_denominator = p[5];
            setting.sync_beat_flags = U32(p + 6);
            // An inline setting holds for the whole playback.
            setting.end_time_us = -1;
            setting.num_wait_start_action = 1;
            setting.enable_callback = 1;
            if (g_services.attach_beat_sync != nullptr) {
                if (g_services.attach_beat_sync(&e, &setting, 1) == 0)
                    Cancel();
            } else if (e.beat_sync_count < static_cast<std::int32_t>(std::size(e.beat_sync))) {
                e.beat_sync[e.beat_sync_count++] = setting;
            }
        }
        break;
    case 99:
        if ((p = Fixed(2)) != nullptr) {
            const char* selector = name(U16(p));
            std::int32_t index = -1;
            QivKestoExKcfSelectorRow row{};
            if (selector != nullptr && qivKestoExKcf_FindSelectorByName(selector, &index, &row) != 0)
                e.selector = index;
        }
        break;
    case 100:
    case 125:
        if ((p = Fixed(4)) != nullptr) {
            std::int32_t selector = -1;
            std::int32_t label = -1;
            const char* selectorName = name(U16(p));
            const char* labelName = name(U16(p + 2));
            if (qivKestoExKcf_FindSelectorLabel(selectorName, labelName, &selector, &label) == 0 || selector < 0 ||
                label < 0) {
                Cancel();
                break;
            }
            const std::uint32_t value = (static_cast<std::uint32_t>(selector) << 16) | static_cast<std::uint16_t>(label);
            if (code == 100)
                e.selector_label = value;
            else if (e.selector_label_count < static_cast<std::int32_t>(std::size(e.selector_labels)))
                e.selector_labels[e.selector_label_count++] = value;
        }
        break;
    case 101:
        if ((p = Fixed(4)) != nullptr) {
            e.transition_fade_in = U16(p);
            e.transition_fade_out = U16(p + 2);
        }
        break;
    case 102:
        if ((p = Fixed(4)) != nullptr) {
            e.transition_offsets[0] = U16(p);
            e.transition_offsets[1] = U16(p + 2);
        }
        break;
    case 103:
    case 116:
    case 123:
        if ((p = Fixed(1)) != nullptr)
            (code == 103 ? e.value_103 : code == 116 ? e.value_116 : e.value_123) = p[0];
        break;
    case 105:
        if ((p = Fixed(1)) != nullptr && playback_ != nullptr)
            playback_->fader_use = p[0] != 0 ? 2 : 0;
        break;
    case 109:
        if ((p = Fixed(1)) != nullptr) {
            bool present = false;
            for (std::uint8_t id : e.rack_ids)
                present = present || id == p[0];
            for (std::uint8_t& id : e.rack_ids)
                if (!present && id == 0xFF) {
                    id = p[0];
                    break;
                }
        }
        break;
    case 110:
        if ((p = Fixed(1)) != nullptr)
            e.value_8 = p[0];
        break;
    case 113:
        if ((p = Fixed(4)) != nullptr && (playback_ == nullptr || playback_->beat_sync_count == 0))
            BeatSyncRows(1, p);
        break;
    case 149: {
        const std::uint8_t* head = reader_.Peek(2);
        if (head == nullptr) {
            Fixed(2);
            break;
        }
        const std::uint16_t count = U16(head);
        if ((p = Fixed(2U + 4U * count)) != nullptr && (playback_ == nullptr || playback_->beat_sync_count == 0))
            BeatSyncRows(count, p + 2);
        break;
    }
    case 114:
        if ((p = Fixed(1)) != nullptr && playback_ != nullptr) {
            playback_->parameters_locked = p[0];
            if (p[0] != 0) {
                e.has_3d_value = 0;
                qivKestoEx3dSource_ReleasePlayerReference(
                    static_cast<QivKestoEx3dSourceHn>(qivKestoSoundParameter_Get3dSource(set_)));
                qivKestoEx3dListener_ReleasePlayerReference(
                    static_cast<QivKestoEx3dListenerHn>(qivKestoSoundParameter_Get3dListener(set_)));
                qivKestoSoundParameter_Set3dSource(set_, nullptr);
                qivKestoSoundParameter_Set3dListener(set_, nullptr);
            }
        }
        break;
    case 115:
    case 136:
        if ((p = Fixed(12)) != nullptr && track != nullptr) {
            QivKestoExBeatSyncSetting tempo{};
            tempo.bpm = F32(p);
            if (code == 136) {
                tempo.end_time_us = static_cast<std::int64_t>(U64(p + 4));
            } else {
                const std::uint32_t rate = U32(p + 4);
                const std::uint32_t samples = U32(p + 8);
                tempo.end_time_us =
                    rate != 0 ? static_cast<std::int64_t>(static_cast<double>(samples) / rate * 1000000.0) : 0;
            }
            track->tempo = tempo;
            track->has_tempo = 1;
        }
        break;
    case 117:
        if ((p = Fixed(1)) != nullptr && p[0] == 1)
            SetI(157, 0);
        break;
    case 118:
        Fixed(1);
        break;
    case 119: {
        const std::uint8_t* start = reader_.Peek(0);
        if (ByLength() && track != nullptr && length_ >= 2)
            track->data_position = start + 2;
        break;
    }
    case 122:
        if ((p = Fixed(1)) != nullptr && p[0] == 1)
            SetI(103, 4);
        break;
    case 124:
        if ((p = Fixed(1)) != nullptr && p[0] == 1)
            e.value_11 = 1;
        break;
    case 126:
        if ((p = Fixed(2)) != nullptr)
            e.first_block_index = U16(p);
        break;
    case 135:
        if ((p = Fixed(2)) != nullptr && track != nullptr)
            track->name = name(U16(p));
        break;
    case 4051:
    case 4052:
        if (ByLength() && e.has_sequence_playback != 0) {
            if (code == 4051)
                e.sequence_restart = 0;
            if (track != nullptr)
                track->transition_state = code == 4051 ? 1 : 2;
        }
        break;
    default:
        break;
    }
    return true;
}

void Interpreter::BeatSyncRows(std::uint16_t count, const std::uint8_t* pairs)
{
    for (std::uint16_t i = 0; i < count && running_; ++i) {
        const std::uint16_t rows = U16(pairs + 4 * i);
        const std::uint16_t first = U16(pairs + 4 * i + 2);
        QivKestoExBeatSyncSetting settings[8] = {};
        std::int32_t made = 0;
        for (std::uint16_t r = 0; r < rows; ++r) {
            QivKestoExKcbBeatSyncInfo row{};
            if (made == 8 || kcb_ == nullptr || qivKestoExKcb_GetBeatSyncInfo(kcb_, first + r, &row) == 0) {
                Cancel();
                return;
            }
            QivKestoExBeatSyncSetting& s = settings[made++];
            s.bpm = row.bpm;
            s.num_beats = row.numBeats;
            s.beat_denominator = row.beatDenominator;
            s.sync_beat_flags = row.syncBeatFlags;
            s.start_time_us = row.startTimeUs;
            s.end_time_us = row.endTimeUs;
            s.num_wait_start_action = row.numWaitStartAction;
            s.enable_callback = row.enableCallback;
            s.label = row.label != 0xFFFF ? qivKestoExKcb_GetString(kcb_, row.label) : nullptr;
        }
        if (g_services.attach_beat_sync != nullptr) {
            if (g_services.attach_beat_sync(engine_, settings, made) == 0)
                Cancel();
            continue;
        }
        QivKestoCueEngineContext& e = *engine_;
        for (std::int32_t k = 0; k < made && e.beat_sync_count < static_cast<std::int32_t>(std::size(e.beat_sync)); ++k)
            e.beat_sync[e.beat_sync_count++] = settings[k];
    }
}

void Interpreter::Probability(std::uint8_t percent)
{
    const auto draw = static_cast<std::int32_t>(Random(rng_, 0.0F, 100.0F, 0.0F, 100.0F));
    if (draw < percent)
        return;
    const QivKestoExPlaybackId id = qivKestoExPlaybackId_FromInfo(playback_);
    if (g_services.cancel_callback != nullptr)
        g_services.cancel_callback(2, playback_);
    const std::uint64_t unique = playback_ != nullptr ? playback_->unique_id : 0;
    qivKestoLog_Print(1U << (kCancelCategory - 1), "%s, %lld, %lld, %s, P:0x%08X", qivKestoMonitor_GetParameterName(1),
                      static_cast<long long>(qivKestoLog_GetTimeStamp()),
                      static_cast<long long>(qivThread_GetCurrentId()),
                      qivKestoMonitor_GetApiName(kApiCancelByProbability), id);
    const QivKestoLogParam params[] = {{kParamPlaybackId, &id}, {kParamUniqueId, &unique}};
    qivKestoLog_WriteRecord(QIVKESTO_PACKET_LOG_RECORD, kCancelCategory, 0, qivThread_GetCurrentId(),
                            qivKestoLog_GetTimeStamp(), kApiCancelByProbability, 2, params);
    Cancel();
}

void Interpreter::Prohibition(const std::uint8_t* p)
{
    if (p == nullptr)
        return;
    const std::uint16_t ms = U16(p);
    std::uint8_t* stamp = Writable(p + 2);
    if (!cue_) {
        record_->stamp = stamp;
        record_->prohibition_ms = ms;
        return;
    }
    const std::uint64_t interval = static_cast<std::uint64_t>(ms) * 1000U;
    const std::uint64_t last = U64(p + 2);
    const std::uint64_t now = Now();
    if (last != 0 && now >= last && now - last < interval) {
        Cancel();
        return;
    }
    if (stamp != nullptr)
        PutU64(stamp, now);
}

void Interpreter::CueLimit(std::uint16_t code)
{
    const std::uint32_t size = code == 79 ? 5U : 4U;
    if (record_ == nullptr) {
        ByLength();
        return;
    }
    const std::uint8_t* p = Fixed(size);
    if (p == nullptr)
        return;
    record_->count = U16(p);
    record_->list_index = U16(p + 2);
    if (code == 79)
        record_->type = p[4];
    if (engine_ == nullptr)
        return;
    if (kcb_ != nullptr && KcbVersion() < kOldCategoryFormat) {
        qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                      "W2013082901:Ignore the cue limit information, because the KCB file format is old.");
        record_->count = 0;
        record_->list_index = 0xFFFF;
        return;
    }
    if (g_services.register_cue_limit != nullptr && g_services.register_cue_limit(engine_, record_) == 0)
        Cancel();
}

// The cue sheet's own cue limit, registered once per set-up before the
// first category command; false when it refuses the playback.
bool Interpreter::RegisterCueSheetLimit()
{
    engine_->register_cue_limit = 0;
    if (record_ == nullptr)
        return true;
    if (kcb_ != nullptr) {
        record_->count = kcb_->NumCueLimit;
        record_->list_index = 0;
        record_->type = kcb_->CuePriorityType;
    }
    if (g_services.register_cue_limit != nullptr && g_services.register_cue_limit(engine_, record_) == 0) {
        Cancel();
        return false;
    }
    return true;
}

void Interpreter::Categories()
{
    QivKestoCueEngineContext& e = *engine_;
    const std::int32_t slots = CategorySlots();
    playerCategories_ = 0;
    if (playback_ != nullptr && playback_->categories != nullptr)
        for (std::int32_t i = 0; i < slots && playback_->categories[i] != QIVKESTOEX_CATEGORY_NONE; ++i)
            ++playerCategories_;
    qivKestoSoundParameter_ClearCategories(set_);
    if (playerCategories_ > 0 && qivKestoCueParameterPool_IsCategoryOverrideByPlayer() != 0) {
        ByLength();
        return;
    }
    const std::uint8_t* p = Fixed(length_);
    if (p == nullptr)
        return;
    finalPhase_ = playback_ == nullptr || playback_->depth == 0 || qivKestoExKcf_IsChildCategoryLimitEnabled() != 0;
    std::int32_t stored = playerCategories_;
    for (std::uint32_t i = 0; i + 4 <= length_; i += 4) {
        const std::uint16_t index = qivKestoExKcf_FindCategoryById(U32(p + i));
        if (index == QIVKESTOEX_CATEGORY_NONE) {
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2021061001:The Category specified for Cue '%s' is not found.",
                           reinterpret_cast<std::intptr_t>(e.cue_name != nullptr ? e.cue_name : ""));
            continue;
        }
        if (kcb_ != nullptr && KcbVersion() < kOldCategoryFormat) {
            qivErr_Notify(QIV_ERR_LEVEL_WARNING,
                          "W2013082900:Ignore the category information, because the KCB file format is old.");
            continue;
        }
        QivKestoExKcfCategoryRow row{};
        const std::uint16_t group = qivKestoExKcf_GetCategoryRow(index, &row) != 0 ? row.groupIndex : 0xFFFF;
        bool playerWins = false;
        for (std::int32_t k = 0; k < playerCategories_ && !playerWins; ++k) {
            QivKestoExKcfCategoryRow own{};
            playerWins = group != 0xFFFF && qivKestoExKcf_GetCategoryRow(playback_->categories[k], &own) != 0 &&
                         own.groupIndex == group;
        }
        if (playerWins || qivKestoSoundParameter_AddCategory(set_, index, group) == 0)
            continue;
        if (playback_ == nullptr)
            continue;
        if ((playback_->pause_flags & QIVKESTOEX_PAUSE_RELEASES_CATEGORIES) == 0) {
            if (g_services.count_category != nullptr)
                g_services.count_category(playback_, index);
            if (playback_->category_playing_count == 0)
                playback_->category_playing_count = 1;
        }
        if (playback_->categories != nullptr && stored < slots)
            playback_->categories[stored++] = index;
    }
    if (playback_ != nullptr && g_services.is_multiple_playback_prohibited != nullptr &&
        g_services.is_multiple_playback_prohibited(playback_) != 0)
        Cancel();
}

void Interpreter::Finish()
{
    if (finalPhase_ && playback_ != nullptr) {
        if ((playback_->pause_flags & QIVKESTOEX_PAUSE_RELEASES_CATEGORIES) != 0) {
            playback_->category_registration = 2;
        } else {
            playback_->category_registration = 1;
            const std::int32_t slots = CategorySlots();
            for (std::int32_t i = playerCategories_; i < slots && playback_->categories != nullptr; ++i) {
                const std::uint16_t category = playback_->categories[i];
                if (category == QIVKESTOEX_CATEGORY_NONE)
                    break;
                if (g_services.acquire_category_cue_limit != nullptr &&
                    g_services.acquire_category_cue_limit(playback_, category) == 0) {
                    Cancel();
                    return;
                }
            }
        }
    }
    switch (mode_) {
    case QIVKESTO_COMMAND_MODE_CUE:
        if (kcb_ != nullptr) {
            const std::uint32_t version = KcbVersion();
            if (version < kLegacyDefaultSendBefore || version == kLegacyDefaultSendExact) {
                const std::uint16_t bus = qivKestoExKcf_GetDefaultBusIndex();
                if (bus != 0xFFFF && qivKestoSoundParameter_FindBusSend(set_, bus) == nullptr)
                    qivKestoSoundParameter_SetBusSendLevel(set_, bus, 1.0F, KESTO_BUS_BY_KEY);
            }
        }
        if (!read70_)
            SetI(101, 0);
        break;
    case QIVKESTO_COMMAND_MODE_TRACK:
        if (!set12_)
            SetF(12, 0.0F);
        if (!set13_)
            SetF(13, 0.0F);
        break;
    case QIVKESTO_COMMAND_MODE_SEQUENCE:
        if (!read70_ && engine_ != nullptr && kcb_ != nullptr && KcbVersion() < kPanTypeDefaultBefore)
            SetI(101, 0);
        break;
    default:
        break;
    }
}

} // namespace

void qivKestoExParameterCommand_SetServices(const QivKestoExCommandServices* services)
{
    g_services = services != nullptr ? *services : QivKestoExCommandServices{};
}

const QivKestoExCommandServices& qivKestoExParameterCommand_GetServices()
{
    return g_services;
}

void qivKestoExParameterCommand_Apply(KestoSoundParameter* set, const QivKestoExCommandBytes* stream,
                                      QivKestoCueEngineContext* engine, QivKestoExCueLimitRecord* record,
                                      std::int32_t mode, std::int32_t* continueFlag)
{
    std::int32_t ignored = 1;
    if (continueFlag == nullptr)
        continueFlag = &ignored;
    *continueFlag = 1;
    if (set == nullptr)
        return;
    Interpreter(set, stream, engine, record, mode, continueFlag).Run();
}

namespace {

// The volume commands shared by the preview and relative forms: the value
// they give, or false for another code (the record is then not taken).
bool VolumeValue(QivKestoExCommandReader& reader, std::uint16_t code, QivKestoExRngHn rng, float* value,
                 bool* ended)
{
    const std::uint32_t size = code == 87 ? 2U : code == 89 || code == 146 || code == 147 ? 4U : code == 148 ? 8U : 0U;
    if (size == 0)
        return false;
    const std::uint8_t* p = reader.Take(size);
    if (p == nullptr) {
        *ended = true;
        return true;
    }
    switch (code) {
    case 87:
        *value = static_cast<float>(U16(p)) * 0.01F;
        break;
    case 89: {
        const float a = static_cast<float>(U16(p)) * 0.01F;
        *value = Random(rng, a, static_cast<float>(U16(p + 2)) * 0.01F, 0.0F, std::max(a, 1.0F));
        break;
    }
    case 146:
        *value = F32(p);
        break;
    case 147:
        *value = Random(rng, 1.0F, F32(p), 0.0F, 1.0F);
        break;
    default: {
        const float a = F32(p);
        *value = Random(rng, a, F32(p + 4), 0.0F, std::max(a, 1.0F));
        break;
    }
    }
    return true;
}

} // namespace

void qivKestoExParameterCommand_ApplyVolume(const QivKestoExCommandBytes* stream, KestoSoundParameter* set,
                                            QivKestoExRngHn rng)
{
    if (stream == nullptr || set == nullptr)
        return;
    QivKestoExCommandReader reader{stream->data, stream->size};
    std::uint16_t code = 0;
    std::uint8_t length = 0;
    while (reader.Header(&code, &length)) {
        float value = 0.0F;
        bool ended = false;
        if (VolumeValue(reader, code, rng, &value, &ended)) {
            if (ended)
                break;
            qivKestoSoundParameter_SetFloat(set, 0, value);
            continue;
        }
        qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2022040100:Not support parameter(%d)", code);
        if (reader.Take(length) == nullptr)
            break;
    }
}

void qivKestoExParameterCommand_ApplyRelativeVolume(const QivKestoExCommandBytes* stream,
                                                    QivKestoExPlaybackInfo* playback, KestoSoundParameter* set,
                                                    QivKestoExRngHn rng, std::int32_t* continueFlag)
{
    std::int32_t ignored = 1;
    if (continueFlag == nullptr)
        continueFlag = &ignored;
    *continueFlag = 1;
    if (stream == nullptr || stream->data == nullptr || stream->size == 0 || set == nullptr)
        return;
    const float current = CurrentFloat(set, 0, 1.0F);
    QivKestoExCommandReader reader{stream->data, stream->size};
    std::uint16_t code = 0;
    std::uint8_t length = 0;
    while (reader.Header(&code, &length)) {
        float value = 0.0F;
        bool ended = false;
        if (VolumeValue(reader, code, rng, &value, &ended)) {
            if (ended)
                break;
            qivKestoSoundParameter_SetFloat(set, 0, code == 87 || code == 89 ? value * current : value);
            continue;
        }
        if (code == 65 && playback != nullptr && g_services.is_multiple_playback_prohibited != nullptr &&
            g_services.is_multiple_playback_prohibited(playback) != 0) {
            *continueFlag = 0;
            return;
        }
        if (code != 65)
            qivErr_Notify1(QIV_ERR_LEVEL_WARNING, "W2021072803:Not support parameter(%d)", code);
        if (reader.Take(length) == nullptr)
            break;
    }
    *continueFlag = 1;
}

void qivKestoExParameterCommand_SetLegacyBusSendDefaults(KestoSoundParameter* set)
{
    if (set == nullptr)
        return;
    qivKestoSoundParameter_SetFloat(set, 106, 1.0F);
    for (std::int32_t id = 107; id <= 113; ++id)
        qivKestoSoundParameter_SetFloat(set, id, 0.0F);
}

float qivKestoExParameterCommand_ReadVolume(const std::uint8_t* stream, std::uint32_t size)
{
    if (stream == nullptr || size == 0)
        return 1.0F;
    // Room for the sends a category's stream may set, so that none of them
    // is reported as overflowing this temporary set.
    constexpr KestoSoundParameterConfig kConfig{0, 0, 8, 0};
    alignas(8) unsigned char memory[sizeof(KestoSoundParameter) + 8 * sizeof(KestoBusSend) + 64];
    KestoSoundParameter* set = qivKestoSoundParameter_Create(kConfig, memory, sizeof memory);
    if (set == nullptr)
        return 1.0F;
    const QivKestoExCommandBytes bytes{stream, size, nullptr};
    std::int32_t proceed = 1;
    qivKestoExParameterCommand_Apply(set, &bytes, nullptr, nullptr, QIVKESTO_COMMAND_MODE_LEVEL, &proceed);
    const float volume = CurrentFloat(set, 0, 1.0F);
    qivKestoSoundParameter_Release(set);
    return volume;
}
