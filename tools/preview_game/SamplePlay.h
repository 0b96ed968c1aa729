#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/preview_game/GameMixer.h"

struct QivKestoExKcbObj;
struct QivKestoExPlayerObj;
struct QivKestoEx3dSourceObj;

// What a game does while someone profiles it: its own runtime with a
// project's built data (the KCF and every cue sheet of one folder), played
// through the KCF's mixer on rack 0, its cues played in turn on a few
// players whose 3D sources move and a category's volume changed every two
// seconds; when asked, one error provoked each time, as a game's slip.
class SamplePlay {
public:
    SamplePlay(std::filesystem::path folder, GameMixer::Choice mixer, bool provokeErrors)
        : folder_(std::move(folder)), mixer_(std::move(mixer)), provokeErrors_(provokeErrors)
    {
    }
    ~SamplePlay();
    SamplePlay(const SamplePlay&) = delete;
    SamplePlay& operator=(const SamplePlay&) = delete;

    // False, with the reason, when the data cannot be loaded.
    bool Start(std::string* error);
    // One pass of the game's loop.
    void Step(std::int64_t nowMs);

private:
    struct Sheet {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint8_t> work;
        QivKestoExKcbObj* kcb = nullptr;
    };
    struct Cue {
        QivKestoExKcbObj* kcb = nullptr;
        std::string name;
    };

    std::filesystem::path folder_;
    GameMixer::Choice mixer_;
    bool provokeErrors_ = false;
    bool snapshotApplied_ = false;
    std::vector<std::uint8_t> kcf_;
    bool registered_ = false;
    std::vector<Sheet> sheets_;
    std::vector<Cue> cues_;
    std::vector<QivKestoExPlayerObj*> players_;
    std::vector<QivKestoEx3dSourceObj*> sources_;
    std::size_t nextCue_ = 0;
    std::int64_t nextStart_ = 0;
    std::int64_t nextVolume_ = 0;
    bool quieter_ = false;
};
