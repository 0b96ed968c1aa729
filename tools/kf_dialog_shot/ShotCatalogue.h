#pragma once

#include <functional>
#include <string>
#include <vector>

namespace QivDialogShot {

class DialogShotSession;

// A named dialog or widget the harness can open: it builds it over the
// session's project, runs it through the session and answers its result.
struct Shot {
    std::string name;
    std::string description;
    bool needsProject = false;
    std::function<int(DialogShotSession&)> run;
};

class ShotCatalogue {
public:
    void Add(Shot shot) { shots_.push_back(std::move(shot)); }
    const Shot* Find(const std::string& name) const;
    const std::vector<Shot>& All() const { return shots_; }

private:
    std::vector<Shot> shots_;
};

// Each group of dialogs registers its shots in a file of its own.
void RegisterBuildShots(ShotCatalogue& catalogue);
void RegisterCreationShots(ShotCatalogue& catalogue);
void RegisterProjectShots(ShotCatalogue& catalogue);
void RegisterSettingsShots(ShotCatalogue& catalogue);
void RegisterWidgetShots(ShotCatalogue& catalogue);

// Every shot of the program.
ShotCatalogue MakeShotCatalogue();

} // namespace QivDialogShot
