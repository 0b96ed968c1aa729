#include "script/commands/ApiRefusalReasons.h"

#include <cctype>

#include <QCoreApplication>

#include "editing/KfEditingUtility.h"
#include "framework/objects/Selka2Tree.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/KfWorkUnitUtility.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

using Selka::Selka2Object;

LoggedErrors::LoggedErrors(KfCore::KfCoreManager& manager) : manager_(manager), previous_(manager.GetLogSink())
{
    manager_.SetLogSink([this](int level, const std::string& text) {
        if (level == KfCore::KfLogError && !text.empty())
            lines_.push_back(text);
        if (previous_)
            previous_(level, text);
    });
}

LoggedErrors::~LoggedErrors() { manager_.SetLogSink(std::move(previous_)); }

std::string LoggedErrors::Text() const
{
    std::string text;
    for (std::string line : lines_) {
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        if (std::isalnum(static_cast<unsigned char>(line.back())))
            line += '.';
        text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

std::string Fill(const char* english, const std::string& argument)
{
    std::string text = QCoreApplication::translate("KfApiMessage", english).toStdString();
    if (const std::size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

std::string WorkUnitRefusal(Selka2Object* target, const std::string& verb)
{
    if (KfCore::IsExactly<KfCore::KfOoWorkUnitFolder>(target))
        return Fill("\"%1\" is the project's folder of work units", target->GetName()) + ": " +
               Fill("it is never %1.", verb);
    if (KfCore::IsExactly<KfCore::KfOoWorkUnit>(target))
        return Fill("Work unit \"%1\" is in edit status", target->GetName()) + ": " +
               Fill("it is not %1 with this command; exclude it with [exclude_workunit] first.", verb);
    const std::vector<KfCore::KfOoWorkUnit*> units =
        dynamic_cast<KfCore::KfOoWorkUnitFolder*>(target) ? KfCore::KfSearchObjectUtility::GetAllWorkUnits(target)
                                                            : std::vector<KfCore::KfOoWorkUnit*>{};
    if (units.empty())
        return {};
    std::string names;
    for (const KfCore::KfOoWorkUnit* unit : units)
        names += (names.empty() ? "\"" : ", \"") + unit->GetName() + "\"";
    return Fill("Folder \"%1\" holds work units in edit status", target->GetName()) + " (" + names + "): " +
           Fill("it is not %1 with this command; exclude them with [exclude_workunit] first.", verb);
}

namespace {

std::string MaterialsOwner(const std::pair<KfCore::KfOoMaterialInfoFile*, KfCore::KfOoWorkUnit*>& info)
{
    return info.second && info.second->GetUsedMaterialFlag() ? Fill("work unit \"%1\"", info.second->GetName())
                                                             : Fill("the project", "");
}

} // namespace

std::string MaterialFileRefusal(Selka2Object* target, Selka2Object* destination, const std::string& verb)
{
    if (!target || !destination)
        return {};
    const auto source = KfCore::KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(target);
    const auto goal = KfCore::KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(destination);
    if (!source.first || source.first == goal.first)
        return {};
    return Fill("Its materials are registered in the material file of %1", MaterialsOwner(source)) + ", " +
           Fill("the destination's in that of %1", MaterialsOwner(goal)) + ": " +
           Fill("it is not %1 with this command, since copying the material files over needs an answer.", verb);
}

std::string WithReason(const std::string& failure, const std::string& reason)
{
    return reason.empty() ? failure : failure + " " + reason;
}

} // namespace Qivx::Zel2::QivKestoForge::KfApi
