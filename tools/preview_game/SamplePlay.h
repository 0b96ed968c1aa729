#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct QivKestoExKcbObj;
struct QivKestoExPlayerObj;
struct QivKestoEx3dSourceObj;

// What a game does while someone profiles it: its own runtime with a
// project's built data (the KCF and every cue sheet of one folder), its
// cues played in turn on a few players whose 3D sources move, a category's
// volume changed and one error provoked every two seconds.
class SamplePlay {
public:
    explicit SamplePlay(std::filesystem::path folder) : folder_(std::move(folder)) {}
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
    std::vector<std::uint8_t> kcf_;
    std::vector<Sheet> sheets_;
    std::vector<Cue> cues_;
    std::vector<QivKestoExPlayerObj*> players_;
    std::vector<QivKestoEx3dSourceObj*> sources_;
    std::size_t nextCue_ = 0;
    std::int64_t nextStart_ = 0;
    std::int64_t nextVolume_ = 0;
    bool quieter_ = false;
};
