#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/preview_game/GameMixer.h"

// What a game does in in-game preview: once a tool has connected it asks
// for the KCF, attaches the KCF's mixer to rack 0, then asks for each of its
// cue sheets, loads what it is sent, plays its cue and, for further rounds,
// releases the cue sheet, asks for it again and plays it again. It prints
// one line per step.
class InGameSession {
public:
    struct CueSheet {
        std::string name;
        std::uint8_t guid[16] = {};
    };
    struct Options {
        std::vector<CueSheet> cueSheets;
        std::string cue;
        std::int32_t rounds = 1;
        // The space reserved for each binary.
        std::int32_t reserve = 8 * 1024 * 1024;
        std::int32_t categories = -1;
        std::string kcfName;
        std::int32_t playMilliseconds = 2000;
        // Each round after the first waits for a line on the input.
        bool step = false;
        GameMixer::Choice mixer;
        // Where the stream banks of the cue sheets are looked for, by name,
        // in the folder and below it: where the tool put the ones it built
        // for in-game preview, or the game's own data.
        std::string banks;
    };

    explicit InGameSession(Options options) : options_(std::move(options)) {}

    // Sets the game's own runtime up; false when it cannot.
    bool Start();
    // One pass of the game's loop; `inputLines` counts the lines read.
    void Step(std::int64_t nowMs, std::int32_t inputLines);

    // Whether a stream bank found for a cue sheet was refused: the run then
    // fails.
    bool RefusedABank() const { return refusedBanks_ != 0; }

    // "name:guid" with the GUID's 32 hexadecimal digits in text order
    // (dashes and braces are skipped); false when it does not read.
    static bool ParseCueSheet(const std::string& text, CueSheet* cueSheet);

private:
    enum class Phase { WaitForTool, WaitForKcf, RequestKcb, WaitForKcb, Playing, WaitForStep, Done };

    void RequestNextKcb();
    void PlayLoaded(std::int64_t nowMs);
    // Says what is wrong with a cue sheet the tool sent and attaches its
    // stream banks.
    // False when one of them was refused.
    bool TakeLoaded(std::uint32_t item, const std::string& asked);

    Options options_;
    Phase phase_ = Phase::WaitForTool;
    std::int32_t nextRequestId_ = 1;
    std::int32_t pendingRequest_ = 0;
    std::size_t sheetIndex_ = 0;
    std::int32_t round_ = 1;
    std::vector<std::uint32_t> items_;
    // Per cue sheet, whether a bank of it was refused this round.
    std::vector<bool> bankRefused_;
    std::int32_t refusedBanks_ = 0;
    std::int64_t playUntil_ = 0;
    bool snapshotApplied_ = false;
};
