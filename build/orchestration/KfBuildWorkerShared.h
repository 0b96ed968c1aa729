#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "build/messages/KfBuildMessageList.h"

namespace Qivx::Selka {
class Selka2Object;
}

// What the two build workers share: their texts cross between the maker's
// UTF-8 strings and Qt's, they take the maker's messages the same way, end
// with the same summary and counts, and keep their error logs in the
// project's folder.
namespace Qivx::Zel2::QivKestoForge::KfView::BuildWorkerShared {

inline QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// One to one, empty lines included.
QStringList ToLines(const std::vector<std::string>& texts);

// The file of that name in the folder of the project file of the project
// directly below the root; empty without a project.
QString ProjectFolderFile(const Selka::Selka2Object* root, const char* fileName);

// Moves what the maker reported since the last call to the run's lists, so
// that a second call without a build between takes nothing twice.
void TakeMessages(KfBuildMessageList& maker, std::vector<std::string>& mainTexts, std::vector<std::string>& errors,
                  std::vector<std::string>& warnings, std::vector<std::string>& sendLog);

// The maker's progress within the step `index` of steps `fraction` wide: it
// stores and reports the overall progress and hands the thread's cancel
// request back to the maker.
KfBuildMessageList::ProgressFunction MakeProgressCallback(std::function<void(double)> report, double fraction,
                                                          const int& index, double& progress, bool& canceled);

// The run's result (0 canceled, 1 success, 2 failure) and its summary line.
struct Outcome {
    int result = 1;
    QString summary;
};
Outcome Conclude(bool canceled, int failures);
// "===================== <summary> ====================="
QString SeparatorLine(const QString& summary);
// The closing lines of a run that was not canceled: the KCF and then the KCB
// failure counts that are above zero; the canceled text for a canceled one.
std::vector<std::string> ClosingLines(int result, int kcfFailures, int kcbFailures, const std::string& canceledText);

} // namespace Qivx::Zel2::QivKestoForge::KfView::BuildWorkerShared
