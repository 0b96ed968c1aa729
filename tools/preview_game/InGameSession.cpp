#include "tools/preview_game/InGameSession.h"

#include "tools/preview_game/LoadedCueSheet.h"
#include "tools/preview_game/LocalPacket.h"

#include "runtime/data/QivKestoExKcb.h"
#include "runtime/log/QivKestoExMonitor.h"
#include "runtime/log/QivKestoMonitorInGame.h"
#include "runtime/monitor/QivKestoMonitorPacket.h"
#include "runtime/monitor/QivKestoMonitorParameters.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// The game's own player, far from the ids a tool gives its items.
constexpr std::uint32_t kPlayer = QIVKESTO_ITEM_BIT | 0x7FFF0001u;
constexpr std::int32_t kVoices = 8;
constexpr std::uint16_t kCreatePlayer = 1006, kStop = 1008, kRelease = 1011, kCueByName = 1012, kStart = 1026;

void Print(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

bool InGameSession::ParseCueSheet(const std::string& text, CueSheet* cueSheet)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    CueSheet parsed;
    parsed.name = text.substr(0, colon);
    int digits = 0;
    for (std::size_t at = colon + 1; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '-' || c == '{' || c == '}')
            continue;
        const int value = HexValue(c);
        if (value < 0 || digits >= 32)
            return false;
        parsed.guid[digits / 2] = static_cast<std::uint8_t>(parsed.guid[digits / 2] << 4 | value);
        ++digits;
    }
    if (digits != 32)
        return false;
    *cueSheet = parsed;
    return true;
}

bool InGameSession::Start()
{
    items_.assign(options_.cueSheets.size(), 0);
    bankRefused_.assign(options_.cueSheets.size(), false);
    // A game starts its runtime itself; the tool sends it data only.
    if (!SetUpOwnRuntime(kVoices))
        return false;
    return LocalPacket{kCreatePlayer, kPlayer, {}, {}}.Execute() != 0;
}

void InGameSession::RequestNextKcb()
{
    const CueSheet& sheet = options_.cueSheets[sheetIndex_];
    QivKestoExMonitorKcbRequest request;
    request.size = options_.reserve;
    request.guid = sheet.guid;
    request.name = sheet.name.c_str();
    request.requestId = nextRequestId_;
    if (!qivKestoExMonitor_RequestKcb(request))
        return;
    pendingRequest_ = nextRequestId_++;
    Print("requested cue sheet " + sheet.name);
    phase_ = Phase::WaitForKcb;
}

namespace {

// The first "<name>.kwb" in the folder or below it, in path order, one in
// an "inGamePreview" folder first: the tool builds the banks for in-game
// preview there, beside those of its own preview. Empty when there is none
// or the folder cannot be read.
std::filesystem::path FindBank(const std::filesystem::path& folder, const std::string& name)
{
    std::error_code failure;
    std::vector<std::filesystem::path> found;
    const std::string file = name + ".kwb";
    for (auto it = std::filesystem::recursive_directory_iterator(folder, failure);
         !failure && it != std::filesystem::recursive_directory_iterator(); it.increment(failure))
        if (it->path().filename() == file)
            found.push_back(it->path());
    const auto inGame = [](const std::filesystem::path& path) {
        return path.parent_path().filename() == "inGamePreview";
    };
    std::sort(found.begin(), found.end(), [&](const std::filesystem::path& a, const std::filesystem::path& b) {
        return inGame(a) != inGame(b) ? inGame(a) : a < b;
    });
    return found.empty() ? std::filesystem::path() : found.front();
}

} // namespace

bool InGameSession::TakeLoaded(std::uint32_t item, const std::string& asked)
{
    QivKestoExKcbObj* kcb = qivKestoMonitor_GetPreviewKcb(item);
    if (kcb == nullptr)
        return true;
    bool refused = false;
    if (const std::string other = LoadedCueSheet::DescribeOtherName(kcb, asked); !other.empty())
        Print(other);
    // A streamed cue plays silent without its bank: each one is attached or
    // said.
    for (std::int32_t index = 0; const char* bank = qivKestoExKcb_GetStreamBankName(kcb, index); ++index) {
        if (options_.banks.empty()) {
            Print("cannot read the stream bank " + std::string(bank) + " of cue sheet " + asked +
                  ": no --banks folder is given");
            continue;
        }
        const std::filesystem::path path = FindBank(options_.banks, bank);
        if (path.empty())
            Print("cannot read the stream bank " + std::string(bank) + " of cue sheet " + asked + ": no " + bank +
                  ".kwb in " + options_.banks);
        else if (!LoadedCueSheet::AttachStreamBank(kcb, path, bank)) {
            Print("cannot read the stream bank " + std::string(bank) + " of cue sheet " + asked + ": " +
                  path.string());
            refused = true;
            ++refusedBanks_;
        } else {
            Print("attached stream bank " + std::string(bank) + " from " + path.string());
        }
    }
    return !refused;
}

void InGameSession::PlayLoaded(std::int64_t nowMs)
{
    playUntil_ = nowMs + options_.playMilliseconds;
    phase_ = Phase::Playing;
    if (options_.cue.empty()) {
        Print("loaded round " + std::to_string(round_));
        return;
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::uint32_t item = items_[i];
        QivKestoExKcbObj* kcb = item != 0 ? qivKestoMonitor_GetPreviewKcb(item) : nullptr;
        if (kcb == nullptr || qivKestoExKcb_HasCueName(kcb, options_.cue.c_str()) == 0)
            continue;
        // Its cues would stream from the refused bank, or from nothing.
        if (bankRefused_[i]) {
            Print("cue " + options_.cue + " not played in round " + std::to_string(round_) + ": a stream bank of "
                  "cue sheet " + options_.cueSheets[i].name + " was refused");
            return;
        }
        LocalPacket{kCueByName, kPlayer, {{QIVKESTO_PARAM_CUE_SHEET_ID, QIVKESTO_ITEM_BIT | item}},
                    {{QIVKESTO_PARAM_CUE_NAME, options_.cue}}}
            .Execute();
        if (LocalPacket{kStart, kPlayer, {}, {}}.Execute() != 0) {
            Print("playing " + options_.cue + " round " + std::to_string(round_));
            GameMixer::ApplySnapshot(options_.mixer, &snapshotApplied_);
            return;
        }
    }
    Print("cue " + options_.cue + " not found in round " + std::to_string(round_));
}

void InGameSession::Step(std::int64_t nowMs, std::int32_t inputLines)
{
    QivKestoExMonitorReply reply;
    switch (phase_) {
    case Phase::WaitForTool: {
        QivKestoExMonitorKcfRequest request;
        request.size = options_.reserve;
        request.numCategories = options_.categories;
        request.name = options_.kcfName.c_str();
        request.requestId = nextRequestId_;
        if (qivKestoExMonitor_RequestKcf(request)) {
            pendingRequest_ = nextRequestId_++;
            Print("requested the KCF");
            phase_ = Phase::WaitForKcf;
        }
        return;
    }
    case Phase::WaitForKcf:
        while (qivKestoExMonitor_TakeReply(&reply)) {
            if (reply.kind != QIVKESTO_PACKET_KCF_REPLY || reply.requestId != pendingRequest_)
                continue;
            Print("kcf result " + std::to_string(reply.result));
            if (std::string why; reply.result == 1 && !GameMixer::Start(options_.mixer, &why))
                Print("mixer refused: " + why);
            phase_ = options_.cueSheets.empty() ? Phase::Done : Phase::RequestKcb;
            sheetIndex_ = 0;
            return;
        }
        return;
    case Phase::RequestKcb:
        RequestNextKcb();
        return;
    case Phase::WaitForKcb:
        while (qivKestoExMonitor_TakeReply(&reply)) {
            if (reply.requestId != pendingRequest_)
                continue;
            if (reply.kind == QIVKESTO_PACKET_BUSY) {
                phase_ = Phase::RequestKcb;
                return;
            }
            if (reply.kind != QIVKESTO_PACKET_KCB_REPLY)
                continue;
            const std::string& name = options_.cueSheets[sheetIndex_].name;
            items_[sheetIndex_] = reply.result == 1 ? reply.item : 0;
            Print("cue sheet " + name + " result " + std::to_string(reply.result));
            bankRefused_[sheetIndex_] = reply.result == 1 && !TakeLoaded(reply.item, name);
            if (++sheetIndex_ < options_.cueSheets.size())
                phase_ = Phase::RequestKcb;
            else
                PlayLoaded(nowMs);
            return;
        }
        return;
    case Phase::Playing:
        if (nowMs < playUntil_)
            return;
        LocalPacket{kStop, kPlayer, {}, {}}.Execute();
        if (round_ >= options_.rounds) {
            Print("rounds done");
            phase_ = Phase::Done;
            return;
        }
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i] == 0)
                continue;
            LocalPacket{kRelease, QIVKESTO_ITEM_BIT | items_[i], {}, {}}.Execute();
            qivKestoExMonitor_ReleaseKcb(items_[i], options_.cueSheets[i].guid);
            Print("released cue sheet " + options_.cueSheets[i].name);
            items_[i] = 0;
        }
        ++round_;
        sheetIndex_ = 0;
        phase_ = options_.step ? Phase::WaitForStep : Phase::RequestKcb;
        return;
    case Phase::WaitForStep:
        if (inputLines >= round_ - 1)
            phase_ = Phase::RequestKcb;
        return;
    case Phase::Done:
        return;
    }
}
