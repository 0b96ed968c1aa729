#include <cmath>

#include "plugins/vst3/VST3PluginImpl.h"
#include "plugins/PluginText.h"
#include "plugins/vst3/Vst3Trace.h"

namespace Qivx::SprockQt {

using namespace Vst3;

namespace {

constexpr CString kProgramAttributeIds[] = {
    PresetAttributes::kPlugInName, PresetAttributes::kPlugInCategory, PresetAttributes::kInstrument,
    PresetAttributes::kStyle,      PresetAttributes::kCharacter,      PresetAttributes::kStateType,
    PresetAttributes::kFilePathStringType, PresetAttributes::kName,
};

} // namespace

void VST3Plugin::Impl::LoadParameters()
{
    parameters.clear();
    // The count is asked again after every parameter.
    for (int32 index = 0; index < controller->getParameterCount(); ++index) {
        WithSlack<ParameterInfo> info;
        controller->getParameterInfo(index, info.value);
        const ParameterInfo& p = info.value;
        ParameterRecord record;
        record.id = p.id;
        record.title = Text128(p.title);
        record.shortTitle = Text128(p.shortTitle);
        record.units = Text128(p.units);
        record.stepCount = p.stepCount;
        record.defaultValue = p.defaultNormalizedValue;
        record.unitId = p.unitId;
        record.canAutomate = (p.flags & ParameterInfo::kCanAutomate) != 0;
        record.readOnly = (p.flags & ParameterInfo::kIsReadOnly) != 0;
        record.wrapAround = (p.flags & ParameterInfo::kIsWrapAround) != 0;
        record.list = (p.flags & ParameterInfo::kIsList) != 0;
        record.programChange = (p.flags & ParameterInfo::kIsProgramChange) != 0;
        record.bypass = (p.flags & ParameterInfo::kIsBypass) != 0;
        parameters.push_back(std::move(record));
    }
}

ProgramListRecord VST3Plugin::Impl::ReadProgramList(ProgramListID listId) const
{
    ProgramListRecord record;
    const int32 count = unitInfo->getProgramListCount();
    WithSlack<ProgramListInfo> list;
    int32 index = 0;
    for (; index < count; ++index) {
        list = {};
        unitInfo->getProgramListInfo(index, list.value);
        if (list.value.id == listId)
            break;
    }
    if (index == count)
        return record;
    record.id = list.value.id;
    record.name = Text128(list.value.name);
    for (int32 program = 0; program < list.value.programCount; ++program) {
        ProgramRecord entry;
        WithSlack<String128> name;
        unitInfo->getProgramName(listId, program, name.value);
        entry.name = Text128(name.value);
        for (std::size_t attribute = 0; attribute < std::size(kProgramAttributeIds); ++attribute) {
            WithSlack<String128> value;
            unitInfo->getProgramInfo(listId, program, kProgramAttributeIds[attribute], value.value);
            entry.attributes[attribute] = Text128(value.value);
        }
        record.programs.push_back(std::move(entry));
    }
    return record;
}

void VST3Plugin::Impl::LoadUnits()
{
    units.clear();
    if (!unitInfo)
        return;
    for (int32 index = 0; index < unitInfo->getUnitCount(); ++index) {
        WithSlack<UnitInfo> info;
        unitInfo->getUnitInfo(index, info.value);
        UnitRecord record;
        record.id = info.value.id;
        record.parentId = info.value.parentUnitId;
        record.name = Text128(info.value.name);
        if (info.value.programListId != kNoProgramListId) {
            ProgramListRecord list = ReadProgramList(info.value.programListId);
            record.programListName = std::move(list.name);
            record.programListId = list.id;
            record.programs = std::move(list.programs);
            for (const ParameterRecord& parameter : parameters) {
                if (parameter.unitId == record.id && parameter.programChange) {
                    record.programChangeParameterId = static_cast<std::int32_t>(parameter.id);
                    break;
                }
            }
        }
        units.push_back(std::move(record));
    }
    const bool hasRoot =
        std::any_of(units.begin(), units.end(), [](const UnitRecord& unit) { return unit.id == kRootUnitId; });
    if (!hasRoot) {
        UnitRecord root;
        root.id = kRootUnitId;
        root.parentId = kNoParentUnitId;
        root.name = "Root";
        units.push_back(std::move(root));
    }
}

const UnitRecord* VST3Plugin::Impl::FindUnit(std::int32_t unitId, std::size_t* position) const
{
    for (std::size_t index = 0; index < units.size(); ++index) {
        if (units[index].id == unitId) {
            if (position)
                *position = index;
            return &units[index];
        }
    }
    return nullptr;
}

std::int32_t VST3Plugin::GetNumParameters() const { return static_cast<std::int32_t>(impl_->parameters.size()); }

const ParameterRecord& VST3Plugin::GetParameterInfoByIndex(std::int32_t index) const
{
    return impl_->parameters.at(static_cast<std::size_t>(index));
}

double VST3Plugin::GetParameterValueByIndex(std::int32_t index) const
{
    return impl_->controller->getParamNormalized(GetParameterInfoByIndex(index).id);
}

double VST3Plugin::PlainToNormalizedByIndex(std::int32_t index, double plainValue) const
{
    return impl_->controller->plainParamToNormalized(GetParameterInfoByIndex(index).id, plainValue);
}

std::string VST3Plugin::GetParameterValueString(ParamID id, double normalizedValue) const
{
    WithSlack<String128> text;
    if (impl_->controller->getParamStringByValue(id, normalizedValue, text.value) != kResultOk)
        return std::string();
    return Text128(text.value);
}

std::int32_t VST3Plugin::GetNumUnits() const { return static_cast<std::int32_t>(impl_->units.size()); }

const UnitRecord& VST3Plugin::GetUnitInfoByIndex(std::int32_t index) const
{
    return impl_->units.at(static_cast<std::size_t>(index));
}

std::int32_t VST3Plugin::GetProgramIndex(std::int32_t unitId) const
{
    const UnitRecord* unit = impl_->FindUnit(unitId);
    if (!unit || unit->programChangeParameterId == -1 || unit->programs.empty())
        return -1;
    const double value = impl_->controller->getParamNormalized(static_cast<ParamID>(unit->programChangeParameterId));
    // Reading scales by count - 1 and rounds half away from zero; selecting
    // divides by the count.
    return static_cast<std::int32_t>(std::lround(static_cast<double>(unit->programs.size() - 1) * value));
}

void VST3Plugin::SetProgramIndex(std::uint32_t programIndex, std::int32_t unitId)
{
    std::size_t position = 0;
    const UnitRecord* unit = impl_->FindUnit(unitId, &position);
    if (!unit || unit->programChangeParameterId == -1 || unit->programs.empty())
        return;
    Vst3TraceLine("Set Program[", programIndex, "] of Unit[", position, "]");
    const double value = static_cast<double>(programIndex) / static_cast<double>(unit->programs.size());
    const auto id = static_cast<ParamID>(unit->programChangeParameterId);
    impl_->controller->setParamNormalized(id, value);
    // The audio side gets the change with its next block.
    impl_->PushBackParameterChange(id, value, 0);
}

} // namespace Qivx::SprockQt
