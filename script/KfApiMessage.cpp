#include "script/KfApiMessage.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include <QCoreApplication>
#include <QString>

#include "framework/reflection/FrameworkError.h"
#include "framework/utilities/LocalizeTextAttribute.h"
#include "model/KfOoBusMap.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoDspFx.h"
#include "model/KfOoProject.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTaven.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

namespace {

using namespace KfCore;

QString Translate(const char* english) { return QCoreApplication::translate("KfApiMessage", english); }

QString Utf8ToQString(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

std::string Text(const char* english) { return Translate(english).toStdString(); }

std::string Text(const char* english, const std::string& first)
{
    return Translate(english).arg(Utf8ToQString(first)).toStdString();
}

// "%1" first, then "%2": a first value that holds "%2" is filled in turn.
std::string Text(const char* english, const std::string& first, const std::string& second)
{
    return Translate(english).arg(Utf8ToQString(first)).arg(Utf8ToQString(second)).toStdString();
}

struct TypeLabelRow {
    TypeInfo type;
    const char* label;
};

const std::vector<TypeLabelRow>& TypeLabelRows()
{
    static const std::vector<TypeLabelRow> rows = {
        {TypeInfoOf<KfOoTavenPoint>(), "TAVEN Point"},
        {TypeInfoOf<KfOoKestoForgeV2Root>(), "Root"},
        {TypeInfoOf<KfOoBookMarkFolder>(), "Bookmark Folder"},
        {TypeInfoOf<KfOoBusMapFolder>(), "BusMap Folder for Cue"},
        {TypeInfoOf<KfOoBusMapRootFolder>(), "BusMap Folder"},
        {TypeInfoOf<KfOoCueSheetFolder>(), "CueSheet Root Folder"},
        {TypeInfoOf<KfOoDspBus>(), "Bus"},
        {TypeInfoOf<KfOoDspBusMaster>(), "MasterOut Bus"},
        {TypeInfoOf<KfOoDspFxBase>(), "Bus Effect"},
        {TypeInfoOf<KfOoDspSetting>(), "Mixer"},
        {TypeInfoOf<KfOoDspSettingFolder>(), "Mixer Folder"},
        {TypeInfoOf<KfOoDspSettingSnapshot>(), "Mixer Snapshot"},
        {TypeInfoOf<KfOoLanguageSetting>(), "LanguageSettings"},
        {TypeInfoOf<KfOoLanguageSettingFolder>(), "LanguageSettings Folder"},
        {TypeInfoOf<KfOoProjectV2>(), "Project"},
        {TypeInfoOf<KfOoTargetConfigBase>(), "Target Config"},
        {TypeInfoOf<KfOoTargetConfigFolder>(), "TargetConfig Folder"},
        {TypeInfoOf<KfOoWorkUnitFolder>(), "WorkUnit Folder"},
    };
    return rows;
}

using TypeLabelTable = std::unordered_map<TypeInfo, std::string, TypeInfoHash>;

// Filled once under the flag, read-only once `typeLabelsReady` is set.
TypeLabelTable& TypeLabels()
{
    static TypeLabelTable table;
    return table;
}
std::once_flag typeLabelsBuilt;
std::atomic<bool> typeLabelsReady{false};

std::string LocalizedClassName(const TypeInfo& type)
{
    try {
        if (const auto* attribute = SprockQt::Attributes::GetLocalizeTextAttribute(type))
            return attribute->GetSystemLocaleText().toStdString();
    } catch (const FrameworkError&) {
        // An unregistered class has no localized name.
    }
    return {};
}

} // namespace

void KfApiMessage::BuildTypeLabels()
{
    std::call_once(typeLabelsBuilt, [] {
        for (const TypeLabelRow& row : TypeLabelRows())
            TypeLabels().emplace(row.type, Text(row.label));
        typeLabelsReady.store(true, std::memory_order_release);
    });
}

std::string KfApiMessage::GetTypeLabel(const TypeInfo& type)
{
    if (typeLabelsReady.load(std::memory_order_acquire)) {
        const auto found = TypeLabels().find(type);
        if (found != TypeLabels().end())
            return found->second;
    } else {
        // Before start-up has built the table: the same label, not kept.
        for (const TypeLabelRow& row : TypeLabelRows())
            if (row.type == type)
                return Text(row.label);
    }
    return LocalizedClassName(type);
}

// Missing, malformed or unusable arguments.
std::string KfApiMessage::NotSpecified(const std::string& label) { return Text("%1 is not specified.", label); }
std::string KfApiMessage::EitherNeedsToBeSpecified(const std::string& firstKey, const std::string& secondKey) { return Text("Either [%1] or [%2] needs to be specified.", firstKey, secondKey); }
std::string KfApiMessage::FailedToParse(const std::string& keyOrLabel) { return Text("Failed to parse [%1].", keyOrLabel); }
std::string KfApiMessage::OutOfRange(const std::string& label) { return Text("%1 is out of range.", label); }
std::string KfApiMessage::FieldNotAvailable(const std::string& fieldName) { return Text("Specified field [%1] is not available.", fieldName); }
std::string KfApiMessage::TypeNotAvailable(const std::string& typeName) { return Text("Specified type [%1] is not currently available.", typeName); }
std::string KfApiMessage::GraphTypeNotSupported() { return Text("Specified graph type is not supported."); }
std::string KfApiMessage::CannotUseAs(const std::string& value, const std::string& label) { return Text("Cannot use [%1] as %2.", value, label); }
std::string KfApiMessage::CannotUseAsName(const std::string& value) { return CannotUseAs(value, LabelName()); }
std::string KfApiMessage::AlreadyUsedAs(const std::string& value, const std::string& label) { return Text("[%1] is already used as %2.", value, label); }
std::string KfApiMessage::UseInstead(const std::string& functionName) { return Text("Use [%1].", functionName); }
std::string KfApiMessage::ButtonsLimitedToThree() { return Text("The number of buttons is limited to three."); }
std::string KfApiMessage::FileDoesNotExist() { return Text("Specified file does not exist."); }
std::string KfApiMessage::FolderDoesNotExist() { return Text("Specified folder does not exist."); }
std::string KfApiMessage::NotProjectFile() { return Text("Specified file is not a project file of QIV Kesto Forge."); }
std::string KfApiMessage::AutomationTimeNegative() { return Text("Automation time is negative."); }

// Objects that are missing or of the wrong kind.
std::string KfApiMessage::SpecifiedButNotFound(const std::string& key) { return Text("[%1] is specified, but the object is not found.", key); }
std::string KfApiMessage::TargetNotFound() { return Text("Target is not found."); }
std::string KfApiMessage::TargetNotMaterial() { return Text("Target is not Material nor Material Folder."); }
std::string KfApiMessage::ObjectNotFound() { return Text("Object is not found."); }
std::string KfApiMessage::ParentNotFound() { return Text("Parent object is not found."); }
std::string KfApiMessage::NotFound(const std::string& label) { return Text("%1 is not found.", label); }
std::string KfApiMessage::NotFound(const TypeInfo& type) { return NotFound(GetTypeLabel(type)); }
std::string KfApiMessage::NotFoundInSnapshot(const TypeInfo& type) { return Text("%1 is not found in the Snapshot.", GetTypeLabel(type)); }
std::string KfApiMessage::SpecifiedObjectIsNot(const TypeInfo& type) { return SpecifiedObjectIsNot(GetTypeLabel(type)); }
std::string KfApiMessage::SpecifiedObjectIsNot(const std::string& label) { return Text("Specified object is not %1.", label); }
std::string KfApiMessage::ParentIsNot(const std::string& label) { return Text("Parent object is not %1.", label); }
std::string KfApiMessage::ParentIsNot(const TypeInfo& type) { return ParentIsNot(GetTypeLabel(type)); }
std::string KfApiMessage::ParentNotCueSheetOrFolder() { return Text("Parent object is not CueSheet, CueSheetFolder nor CueFolder."); }
std::string KfApiMessage::ParentNotCueTrackOrSubSequence() { return Text("Parent object is not Cue, Track nor SubSequence."); }
std::string KfApiMessage::BusMapNotForCue() { return Text("The specified BusMap is not for Cue."); }
std::string KfApiMessage::TavenNotGlobalNorReference() { return Text("Specified TAVEN is not Global TAVEN nor Reference TAVEN."); }
std::string KfApiMessage::ReferenceTavenOfOtherWorkUnit(const std::string& tavenName)
{
    return Text("Reference TAVEN [%1] belongs to another WorkUnit and cannot be linked from this one.", tavenName);
}
std::string KfApiMessage::NoBusEffectOfName() { return Text("No Bus Effect corresponding to the specified name."); }
std::string KfApiMessage::NoAvailableEffects() { return Text("No available effects were found."); }
std::string KfApiMessage::OriginalAudioFileNotFound() { return Text("Original audio file is not found."); }
std::string KfApiMessage::ProjectRootFolderMissing() { return Text("Project root folder does not exists."); }

// Rules of the project that a request would break.
std::string KfApiMessage::CustomBusMapExists() { return Text("Already Custom Busmap exists."); }
std::string KfApiMessage::TavenPointExists() { return Text("Already a point of the same TAVEN Control value exists."); }
std::string KfApiMessage::AutomationPointExists() { return Text("Already a point of the same time exists."); }
std::string KfApiMessage::BusSendExists() { return Text("Already the same Bus send exists."); }
std::string KfApiMessage::SameNameExists() { return Text("Already an object of the same name exists."); }
std::string KfApiMessage::SameTypeExists() { return Text("Already an object of the same type exists."); }
std::string KfApiMessage::AutomationExists() { return Text("An automation of the same type already exists."); }
std::string KfApiMessage::GraphExists() { return Text("A graph of the same type already exists."); }
std::string KfApiMessage::BeatSyncLabelExists(const std::string& label) { return Text("The beat sync label %1 already exists. Beat synch labels must be unique within the cue.", label); }
std::string KfApiMessage::SendBusesSame() { return Text("Buses (send source and destination) are same."); }
std::string KfApiMessage::SendCannotBeMirrored(const std::string& holder, const std::string& destinationBus) { return Text("The send cannot be mirrored: %1 has no Bus %2.", holder, destinationBus); }
std::string KfApiMessage::DestinationAlreadySendsTo(const std::string& destinationBus, const std::string& sourceBus) { return Text("The send destination Bus %1 already has a send to %2.", destinationBus, sourceBus); }
std::string KfApiMessage::SendMixersDiffer() { return Text("Mixers of Buses (send source and destination) are different."); }
std::string KfApiMessage::MoveMixersDiffer() { return Text("Mixers of Buses (move source and destination) are different."); }
std::string KfApiMessage::CannotLinkMoreThan8() { return Text("Cannot link more than 8."); }
std::string KfApiMessage::CannotAddBusEffectMoreThan8() { return Text("Cannot add Bus Effect more than 8."); }
std::string KfApiMessage::BusEffectAlreadyAdded() { return Text("Selected Bus Effect is already added."); }
std::string KfApiMessage::CategoryGroupTaken(const std::string& cueName, const std::string& groupName) { return Text("Cannot add category to %1 because already another category in %2 exists.", cueName, groupName); }
std::string KfApiMessage::SeveralCategoriesInGroup() { return Text("Cannot set several Categories in a same CategoryGroup."); }
std::string KfApiMessage::CannotCopyUnder(const std::string& name, const std::string& parentName) { return Text("Cannot copy %1 under %2.", name, parentName); }
std::string KfApiMessage::CannotCopyToSameBus() { return Text("Cannot copy to the same Bus."); }
std::string KfApiMessage::CopyBetweenMixers() { return Text("Copying between different Mixer is not available now."); }
std::string KfApiMessage::DestinationBusMismatch() { return Text("Both of move destination Bus and move destination Bus Effect are specified, but the Bus of the move destination Bus Effect is not match to the move destination Bus."); }
std::string KfApiMessage::DestinationParentMismatch() { return Text("Both of move destination parent and move position object are specified, but the parent of the move position object is not match to the move destination parent."); }
std::string KfApiMessage::CannotCreateUnder(const std::string& what, const std::string& parentName) { return Text("Cannot create %1 under %2.", what, parentName); }
std::string KfApiMessage::CannotCreateUnder(const TypeInfo& type, const std::string& parentName) { return CannotCreateUnder(GetTypeLabel(type), parentName); }
std::string KfApiMessage::CannotCreateInRegion(const TypeInfo& type, const std::string& regionPath)
{
    // Both placeholders in one call: a "%2" inside the label stays as it is.
    return Translate("Cannot create [%1] in the region if language or encode-job is specified. %2")
        .arg(Utf8ToQString(GetTypeLabel(type)), Utf8ToQString(regionPath))
        .toStdString();
}
std::string KfApiMessage::BusEffectCreationUnsupported() { return Text("Creating Bus Effect is not supported now."); }
std::string KfApiMessage::CueLinkAcrossCueSheets() { return Text("CueSheet of the link target Cue and CueSheet of the link destination (Cue, Track or SubSequence) are different. Please use [create_external_cue_link]."); }
std::string KfApiMessage::CannotEditColor() { return Text("Cannot edit color of the target."); }
std::string KfApiMessage::SnapshotIsParent() { return Text("Specified Snapshot is same to the parent Snapshot of the Bus Effect."); }
std::string KfApiMessage::ProjectFolderExists() { return Text("Project folder already exists."); }
std::string KfApiMessage::ViewModuleUnavailable() { return Text("The view module is not available from the console tool."); }

// Operations that failed.
std::string KfApiMessage::FailedToAdd(const std::string& label) { return Text("Failed to add %1.", label); }
std::string KfApiMessage::FailedToAdd(const TypeInfo& type) { return FailedToAdd(GetTypeLabel(type)); }
std::string KfApiMessage::FailedToBuild() { return Text("Failed to build."); }
std::string KfApiMessage::BuildInterrupted(const std::string& signalName)
{
    return Text("Failed to build: the build was interrupted (%1).", signalName);
}
std::string KfApiMessage::FailedToCopyObject() { return Text("Failed to copy the object."); }
std::string KfApiMessage::FailedToCreateObject() { return Text("Failed to create an object."); }
std::string KfApiMessage::FailedToCreate(const std::string& label) { return Text("Failed to create %1.", label); }
std::string KfApiMessage::FailedToCreate(const TypeInfo& type) { return FailedToCreate(GetTypeLabel(type)); }
std::string KfApiMessage::FailedToDelete(const std::string& what) { return Text("Failed to delete %1.", what); }
std::string KfApiMessage::FailedToDeleteObject() { return Text("Failed to delete the object."); }
std::string KfApiMessage::FailedToDuplicateObject() { return Text("Failed to duplicate the object."); }
std::string KfApiMessage::FailedToExcludeWorkUnit() { return Text("Failed to exclude WorkUnit from editing."); }
std::string KfApiMessage::FailedToIncludeWorkUnit() { return Text("Failed to include WorkUnit for editing."); }
std::string KfApiMessage::FailedToMoveObject() { return Text("Failed to move the object."); }
std::string KfApiMessage::FailedToOpenProject() { return Text("Failed to open the Project."); }
std::string KfApiMessage::FailedToRegisterMaterial() { return Text("Failed to register a Material."); }
std::string KfApiMessage::FailedToRemoveBusSend() { return Text("Failed to remove bus send."); }
std::string KfApiMessage::FailedToSave(const TypeInfo& type) { return Text("Failed to save %1.", GetTypeLabel(type)); }
std::string KfApiMessage::FailedToSetValue() { return Text("Failed to set a value."); }
std::string KfApiMessage::FailedToSyncLocalFiles() { return Text("Failed to sync local files."); }
std::string KfApiMessage::FailedToSyncEffectParameters() { return Text("Failed to sync the effect parameters."); }
std::string KfApiMessage::FailedToStartInGamePreview() { return Text("Failed to start the in-game preview."); }
std::string KfApiMessage::FailedToStopInGamePreview() { return Text("Failed to stop the in-game preview."); }
std::string KfApiMessage::TooManyResponseObjects() { return Text("Too many response objects."); }
std::string KfApiMessage::ResponseTooLong(int capacity) { return Text("The response does not fit in the reply buffer of %1 bytes.", std::to_string(capacity)); }

// Labels that fill the placeholders.
std::string KfApiMessage::LabelTavenControlValue() { return Text("TAVEN control value"); }
std::string KfApiMessage::LabelTavenDestinationValue() { return Text("TAVEN destination value"); }
std::string KfApiMessage::LabelAutomation() { return Text("Automation"); }
std::string KfApiMessage::LabelAutomationDestinationValue() { return Text("Automation destination value"); }
std::string KfApiMessage::LabelAutomationGraph() { return Text("Automation graph"); }
std::string KfApiMessage::LabelAutomationPoint() { return Text("Automation point"); }
std::string KfApiMessage::LabelBusEffectName() { return Text("Bus Effect name"); }
std::string KfApiMessage::LabelBusMapName() { return Text("BusMap name"); }
std::string KfApiMessage::LabelBusSend() { return Text("Bus send"); }
std::string KfApiMessage::LabelSendDestinationBus() { return Text("Bus (send destination)"); }
std::string KfApiMessage::LabelSendSourceBus() { return Text("Bus (send source)"); }
std::string KfApiMessage::LabelColor() { return Text("Color"); }
std::string KfApiMessage::LabelFieldName() { return Text("Field name"); }
std::string KfApiMessage::LabelFilePath() { return Text("File path"); }
std::string KfApiMessage::LabelGraphType() { return Text("Graph type"); }
std::string KfApiMessage::LabelLanguageName() { return Text("Language name"); }
std::string KfApiMessage::LabelMixerName() { return Text("Mixer name"); }
std::string KfApiMessage::LabelObjectName() { return Text("Object name"); }
std::string KfApiMessage::LabelObjectPath() { return Text("Object path"); }
std::string KfApiMessage::LabelObjectType() { return Text("Object type"); }
std::string KfApiMessage::LabelOutputFolderName() { return Text("Output folder name"); }
std::string KfApiMessage::LabelProjectFilePath() { return Text("Project file path"); }
std::string KfApiMessage::LabelProjectFolder() { return Text("Project folder"); }
std::string KfApiMessage::LabelProjectName() { return Text("Project name"); }
std::string KfApiMessage::LabelReferenceFolderName() { return Text("Reference folder name"); }
std::string KfApiMessage::LabelSendLevel() { return Text("Send level"); }
std::string KfApiMessage::LabelWorkUnitName() { return Text("WorkUnit name"); }
std::string KfApiMessage::LabelName() { return Text("Name"); }
std::string KfApiMessage::LabelGlobalTavenLink() { return Text("Global TAVEN link"); }
std::string KfApiMessage::LabelReferenceTavenLink() { return Text("Reference TAVEN link"); }
std::string KfApiMessage::LabelColorArgument() { return Text("color"); }
std::string KfApiMessage::LabelMessage() { return Text("message"); }

} // namespace Qivx::Zel2::QivKestoForge::KfApi
