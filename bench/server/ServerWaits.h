#pragma once
// How long another client of the script server waits at most while other
// requests wait: the longest round trip of a ping, sent one after another
// on a connection of its own, while (a) three builds of three clients wait
// for the project's lock, which this program holds; (b) a start waits for
// a previewer that takes the connection and never answers; (c) an edit
// resets a previewer gone silent; (d) the internal previewer starts (an
// edit that restarts it, then a start). The pings of (a) and (b) run for a
// second of the wait, those of (c) from the edit to its answer, those of (d)
// from the edit to 0.2 s after the start's answer.
#include <string>
#include <vector>

#include <QString>

namespace QivBench {

struct WaitHolds {
    double lockMs = 0.0;
    double silentStartMs = 0.0;
    double silentResetMs = 0.0;
    double internalStartMs = 0.0;
    std::string failure;
};

// `rounds` of each, in programs started below `folder`.
WaitHolds MeasureWaitHolds(const QString& folder, int rounds, const std::vector<int>& serverCpus,
                           const std::vector<int>& clientCpus);
// Prints the figures and the goal's verdict; false when it is missed.
bool ReportWaitHolds(const WaitHolds& holds);

} // namespace QivBench
