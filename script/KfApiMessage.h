#pragma once

#include <string>

#include "framework/reflection/TypeInfo.h"

namespace Qivx::Zel2::QivKestoForge::KfApi {

// The failure texts of the script commands and the labels that fill their
// placeholders. Each English text is looked up through the installed
// translators in the context "KfApiMessage" before "%1" and "%2" are filled
// (one QString::arg call per placeholder, "%1" first), and comes back as
// UTF-8. Functions taking a TypeInfo name the class by its type label.
class KfApiMessage {
public:
    // Builds the type label table: start-up only, after every class is
    // registered and the translators are installed. Later calls keep it.
    static void BuildTypeLabels();
    // The label of exactly that class: its own entry of the label table, else
    // its localized class name for the system language, else empty.
    static std::string GetTypeLabel(const TypeInfo& type);

    // Missing, malformed or unusable arguments.
    static std::string NotSpecified(const std::string& label);
    static std::string EitherNeedsToBeSpecified(const std::string& firstKey, const std::string& secondKey);
    static std::string FailedToParse(const std::string& keyOrLabel);
    static std::string OutOfRange(const std::string& label);
    static std::string FieldNotAvailable(const std::string& fieldName);
    static std::string TypeNotAvailable(const std::string& typeName);
    static std::string GraphTypeNotSupported();
    static std::string CannotUseAs(const std::string& value, const std::string& label);
    static std::string CannotUseAsName(const std::string& value);
    static std::string AlreadyUsedAs(const std::string& value, const std::string& label);
    static std::string UseInstead(const std::string& functionName);
    static std::string ButtonsLimitedToThree();
    static std::string FileDoesNotExist();
    static std::string FolderDoesNotExist();
    static std::string NotProjectFile();
    static std::string AutomationTimeNegative();

    // Objects that are missing or of the wrong kind.
    static std::string SpecifiedButNotFound(const std::string& key);
    static std::string TargetNotFound();
    static std::string TargetNotMaterial();
    static std::string ObjectNotFound();
    static std::string ParentNotFound();
    static std::string NotFound(const std::string& label);
    static std::string NotFound(const TypeInfo& type);
    static std::string NotFoundInSnapshot(const TypeInfo& type);
    static std::string SpecifiedObjectIsNot(const TypeInfo& type);
    static std::string SpecifiedObjectIsNot(const std::string& label);
    static std::string ParentIsNot(const std::string& label);
    static std::string ParentIsNot(const TypeInfo& type);
    static std::string ParentNotCueSheetOrFolder();
    static std::string ParentNotCueTrackOrSubSequence();
    static std::string BusMapNotForCue();
    static std::string TavenNotGlobalNorReference();
    static std::string ReferenceTavenOfOtherWorkUnit(const std::string& tavenName);
    static std::string NoBusEffectOfName();
    static std::string NoAvailableEffects();
    static std::string OriginalAudioFileNotFound();
    static std::string ProjectRootFolderMissing();

    // Rules of the project that a request would break.
    static std::string CustomBusMapExists();
    static std::string TavenPointExists();
    static std::string AutomationPointExists();
    static std::string BusSendExists();
    static std::string SameNameExists();
    static std::string SameTypeExists();
    static std::string AutomationExists();
    static std::string GraphExists();
    static std::string BeatSyncLabelExists(const std::string& label);
    static std::string SendBusesSame();
    static std::string DestinationAlreadySendsTo(const std::string& destinationBus, const std::string& sourceBus);
    static std::string SendCannotBeMirrored(const std::string& holder, const std::string& destinationBus);
    static std::string SendMixersDiffer();
    static std::string MoveMixersDiffer();
    static std::string CannotLinkMoreThan8();
    static std::string CannotAddBusEffectMoreThan8();
    static std::string BusEffectAlreadyAdded();
    static std::string CategoryGroupTaken(const std::string& cueName, const std::string& groupName);
    static std::string SeveralCategoriesInGroup();
    static std::string CannotCopyUnder(const std::string& name, const std::string& parentName);
    static std::string CannotCopyToSameBus();
    static std::string CopyBetweenMixers();
    static std::string DestinationBusMismatch();
    static std::string DestinationParentMismatch();
    static std::string CannotCreateUnder(const std::string& what, const std::string& parentName);
    static std::string CannotCreateUnder(const TypeInfo& type, const std::string& parentName);
    static std::string CannotCreateInRegion(const TypeInfo& type, const std::string& regionPath);
    static std::string BusEffectCreationUnsupported();
    static std::string CueLinkAcrossCueSheets();
    static std::string CannotEditColor();
    static std::string SnapshotIsParent();
    static std::string ProjectFolderExists();
    static std::string ViewModuleUnavailable();

    // Operations that failed.
    static std::string FailedToAdd(const std::string& label);
    static std::string FailedToAdd(const TypeInfo& type);
    static std::string FailedToBuild();
    // The build stopped on the signal named.
    static std::string BuildInterrupted(const std::string& signalName);
    static std::string FailedToCopyObject();
    static std::string FailedToCreateObject();
    static std::string FailedToCreate(const std::string& label);
    static std::string FailedToCreate(const TypeInfo& type);
    static std::string FailedToDelete(const std::string& what);
    static std::string FailedToDeleteObject();
    static std::string FailedToDuplicateObject();
    static std::string FailedToExcludeWorkUnit();
    static std::string FailedToIncludeWorkUnit();
    static std::string FailedToMoveObject();
    static std::string FailedToOpenProject();
    static std::string FailedToRegisterMaterial();
    static std::string FailedToRemoveBusSend();
    static std::string FailedToSave(const TypeInfo& type);
    static std::string FailedToSetValue();
    static std::string FailedToSyncLocalFiles();
    static std::string FailedToSyncEffectParameters();
    static std::string FailedToStartInGamePreview();
    static std::string FailedToStopInGamePreview();
    static std::string TooManyResponseObjects();
    // A reply longer than the caller's buffer holds.
    static std::string ResponseTooLong(int capacity);

    // Labels that fill the placeholders.
    static std::string LabelTavenControlValue();
    static std::string LabelTavenDestinationValue();
    static std::string LabelAutomation();
    static std::string LabelAutomationDestinationValue();
    static std::string LabelAutomationGraph();
    static std::string LabelAutomationPoint();
    static std::string LabelBusEffectName();
    static std::string LabelBusMapName();
    static std::string LabelBusSend();
    static std::string LabelSendDestinationBus();
    static std::string LabelSendSourceBus();
    static std::string LabelColor();
    static std::string LabelFieldName();
    static std::string LabelFilePath();
    static std::string LabelGraphType();
    static std::string LabelLanguageName();
    static std::string LabelMixerName();
    static std::string LabelObjectName();
    static std::string LabelObjectPath();
    static std::string LabelObjectType();
    static std::string LabelOutputFolderName();
    static std::string LabelProjectFilePath();
    static std::string LabelProjectFolder();
    static std::string LabelProjectName();
    static std::string LabelReferenceFolderName();
    static std::string LabelSendLevel();
    static std::string LabelWorkUnitName();
    static std::string LabelName();
    static std::string LabelGlobalTavenLink();
    static std::string LabelReferenceTavenLink();
    static std::string LabelColorArgument();
    static std::string LabelMessage();
};

} // namespace Qivx::Zel2::QivKestoForge::KfApi
