#include "editing/KfMaterialFolderDrop.h"

#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>

#include "build/convert/KfMidiImport.h"
#include "editing/KfCreationShared.h"
#include "editing/KfCueCreation.h"
#include "editing/KfEditingUtility.h"
#include "editing/KfMaterialRelinkAcrossWorkUnits.h"
#include "editing/KfMidiCueCreation.h"
#include "editing/KfWaveformReLink.h"
#include "model/KfObjectTreeQuery.h"
#include "project/KfModelIncludes.h"
#include "project/KfWorkUnitUtility.h"
#include "project/core/KfCoreManager.h"
#include "project/core/KfQuestionPrompt.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

using Selka::Selka2Object;

namespace {

std::string TrString(const char* text) { return QCoreApplication::translate("Utils", text).toStdString(); }

std::string ArgPath(const char* text, const std::string& a, const std::string& b = {})
{
    QString line = QCoreApplication::translate("Utils", text).arg(QString::fromStdString(a));
    if (line.contains(QStringLiteral("%2")))
        line = line.arg(QString::fromStdString(b));
    return line.toStdString();
}

bool IsCueSheetFolderLike(const Selka2Object* object)
{
    return IsExactly<KfOoCueSheetFolder>(object) || IsExactly<KfOoCueSheetSubFolder>(object);
}

bool IsCueFolderLike(const Selka2Object* object)
{
    return IsExactly<KfOoCueFolder>(object) || IsExactly<KfOoCueFolderPrivate>(object);
}

// The ancestor of `made` (or `made` itself) that sits directly under the
// target: what the drop created there.
Selka2Object* TopUnder(Selka2Object* made, const Selka2Object* target)
{
    Selka2Object* top = made;
    while (top && top->GetParent() && top->GetParent() != target)
        top = top->GetParent();
    return top && top->GetParent() == target ? top : made;
}

struct WorkUnits {
    KfOoMaterialInfoFile* sourceInfo = nullptr;
    KfOoWorkUnit* sourceUnit = nullptr;
    KfOoMaterialInfoFile* targetInfo = nullptr;
    KfOoWorkUnit* targetUnit = nullptr;
    bool Differ() const { return sourceInfo && targetInfo && sourceInfo != targetInfo; }
};

WorkUnits WorkUnitsOf(Selka2Object* source, Selka2Object* target)
{
    WorkUnits units;
    std::tie(units.sourceInfo, units.sourceUnit) = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(source);
    std::tie(units.targetInfo, units.targetUnit) = KfWorkUnitUtility::GetMaterialInfoAndWorkUnit(target);
    return units;
}

void RelinkRegionsToTarget(KfCoreManager* coreManager, const WorkUnits& units, Selka2Object* made,
                           Core::ComponentBase* sender)
{
    if (!made || !units.Differ())
        return;
    std::vector<Selka2Object*> regions = CollectChildObjects(made, ChildKind::WaveformRegions, true);
    if (IsExactly<KfOoCueSynthWaveform>(made))
        regions.insert(regions.begin(), made);
    if (regions.empty())
        return;
    if (CopyMaterialsWhenOverWorkUnit(units.sourceInfo, units.targetInfo, regions, units.sourceUnit,
                                      units.targetUnit, coreManager))
        ReLinkWaveformLink(units.sourceInfo, units.targetInfo, regions, coreManager, sender);
}

Selka2Object* DropWaveform(KfCoreManager* coreManager, KfOoWaveform* waveform, Selka2Object* target,
                           const DropRenameMap& renameMap, Core::ComponentBase* sender)
{
    const QFileInfo file(QString::fromStdString(waveform->GetSrcFileAbsolutePath()));
    if (!file.exists()) {
        coreManager->SendLogs(sender, KfLogError,
                              ArgPath("The audio file is not found. \"%1\"", file.absoluteFilePath().toStdString()));
        return nullptr;
    }
    const WorkUnits units = WorkUnitsOf(waveform, target);
    if (units.Differ() &&
        !ConfirmMaterialCopyWhenOverWorkUnit(units.sourceInfo, units.targetInfo, {waveform}, coreManager, sender,
                                             true))
        return nullptr;

    const std::string baseName = file.completeBaseName().toStdString();
    Selka2Object* made = nullptr;
    if (IsExactly<KfOoCueSynthTrack>(target)) {
        made = CreateWaveformRegionFromFile(coreManager, target, waveform, file, 0.0, sender);
    } else {
        coreManager->BeginUpdate("Add Waveform");
        UpdateGroupGuard close(coreManager);
        if (IsExactly<KfOoCueSynthCue>(target)) {
            auto* track = FindChildOfType<KfOoCueSynthTrack>(target, true, false);
            const bool hasBlock = FindChildOfType<KfOoBlock>(target, false, false) != nullptr;
            made = track && hasBlock ? CreateWaveformRegionFromFile(coreManager, track, waveform, file, -1.0, sender)
                                     : CreateTrackFromWaveform(coreManager, target, waveform, file, -1.0, sender);
            made = TopUnder(made, target);
        } else if (IsExactly<KfOoCueSynthSubSynth>(target)) {
            made = TopUnder(CreateTrackFromWaveform(coreManager, target, waveform, file, -1.0, sender), target);
        } else if (IsExactly<KfOoCueSheet>(target) || IsCueFolderLike(target)) {
            std::string name = LookUpRenamedName(renameMap, baseName);
            made = TopUnder(CreateCueFromWaveform(coreManager, target, waveform, file, -1.0, sender, name), target);
        } else if (IsCueSheetFolderLike(target)) {
            std::string name = LookUpRenamedName(renameMap, file.fileName().toStdString());
            made = TopUnder(CreateCueSheetFromWaveform(coreManager, target, waveform, file, -1.0, sender, name),
                            target);
        }
    }
    RelinkRegionsToTarget(coreManager, units, made, sender);
    return made;
}

Selka2Object* DropMaterialFolder(KfCoreManager* coreManager, KfOoWaveformFolder* folder, Selka2Object* target,
                                 int folderChoice, const DropRenameMap& renameMap, Core::ComponentBase* sender)
{
    const WorkUnits units = WorkUnitsOf(folder, target);
    if (units.Differ()) {
        std::vector<Selka2Object*> materials;
        for (Selka2Object* child : CollectChildObjects(folder, ChildKind::All, true)) {
            if (IsExactly<KfOoWaveform>(child) || IsExactly<KfOoMIDI>(child))
                materials.push_back(child);
        }
        if (!ConfirmMaterialCopyWhenOverWorkUnit(units.sourceInfo, units.targetInfo, materials, coreManager, sender,
                                                 true))
            return nullptr;
        CopyMaterialsWhenOverWorkUnit(units.sourceInfo, units.targetInfo, materials, units.sourceUnit,
                                      units.targetUnit, coreManager, true);
    }
    const std::string name = LookUpRenamedName(renameMap, folder->GetName());
    Selka2Object* made = nullptr;
    if (folderChoice == kFolderChoiceWhole && IsCueSheetFolderLike(target)) {
        coreManager->BeginUpdate("Add CueSheet");
        UpdateGroupGuard close(coreManager);
        made = CreateCueSheetFromWaveformFolder(coreManager, target, folder, sender, name);
    } else if (folderChoice == kFolderChoiceWhole && IsExactly<KfOoCueSheet>(target)) {
        coreManager->BeginUpdate("Add a Cue from material folder");
        UpdateGroupGuard close(coreManager);
        made = CreateCueFromWaveformFolder(coreManager, target, folder, sender, name);
    } else if (folderChoice == kFolderChoicePerMaterial && IsCueSheetFolderLike(target)) {
        coreManager->BeginUpdate("Add CueSheets from materials");
        UpdateGroupGuard close(coreManager);
        made = CreateCueSheetSubFolderFromWaveformFolder(coreManager, target, folder, sender, name);
    } else if (folderChoice == kFolderChoicePerMaterial && IsExactly<KfOoCueSheet>(target)) {
        coreManager->BeginUpdate("Add Cues from materials");
        UpdateGroupGuard close(coreManager);
        made = CreateCueFolderFromWaveformFolder(coreManager, target, folder, sender, name);
    }
    if (made && units.Differ()) {
        std::vector<Selka2Object*> regions = CollectChildObjects(made, ChildKind::WaveformRegions, true);
        if (!regions.empty())
            ReLinkWaveformLink(units.sourceInfo, units.targetInfo, regions, coreManager, sender);
    }
    return made;
}

// The file's tracks added to the cue; a read error is logged with its text.
void AddMidiTracks(KfCoreManager* coreManager, KfOoCueSynthCue* cue, KfOoMIDI* midi, Core::ComponentBase* sender)
{
    KfMidiImport::MidiParser reader;
    const int status = KfMidiImport::LoadMidiFile(reader, midi->GetMidiPath());
    if (status != KfMidiImport::MidiLoaded) {
        const std::string text = KfMidiImport::EnumTextForKind(status);
        if (!text.empty())
            coreManager->SendLogs(sender, KfLogError, text);
        return;
    }
    coreManager->BeginUpdate("Add MIDI Track");
    UpdateGroupGuard close(coreManager);
    CreateMidiTracks(coreManager, cue, reader, sender);
}

Selka2Object* DropMidi(KfCoreManager* coreManager, KfOoMIDI* midi, Selka2Object* target,
                       const DropRenameMap& renameMap, Core::ComponentBase* sender)
{
    if (IsExactly<KfOoCueSynthCue>(target)) {
        AddMidiTracks(coreManager, dynamic_cast<KfOoCueSynthCue*>(target), midi, sender);
        return nullptr;
    }
    if (!IsExactly<KfOoCueSheet>(target) && !IsCueFolderLike(target))
        return nullptr;
    const QFileInfo file(QString::fromStdString(midi->GetMidiPath()));
    if (!file.exists()) {
        coreManager->SendLogs(sender, KfLogError,
                              ArgPath("Not found Refferd MIDI file \"%1\" from \"%2\"",
                                      file.absoluteFilePath().toStdString(), midi->GetPath()));
        return nullptr;
    }
    std::string name = LookUpRenamedName(renameMap, QFileInfo(file.completeBaseName()).completeBaseName().toStdString());
    if (name.empty())
        name = QFileInfo(QString::fromStdString(midi->GetName())).completeBaseName().toStdString();
    coreManager->BeginUpdate("Add MIDI Cue");
    UpdateGroupGuard close(coreManager);
    Selka2Object* cue = CreateCueFromMidi(coreManager, target, midi, name, sender);
    if (!cue)
        coreManager->SendLogs(sender, KfLogError,
                              ArgPath("Failed to create MIDI Cue. MIDI files in this format cannot be read. (\"%1\")",
                                      midi->GetPath()));
    return cue;
}

} // namespace

int ChooseMaterialFolderCreation(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* target)
{
    if (!IsExactly<KfOoWaveformSubFolder>(source) && !IsExactly<KfOoWaveformFolder>(source))
        return kFolderChoiceNotApplicable;
    KfPromptQuestion question;
    if (IsCueSheetFolderLike(target))
        question.buttons = {TrString("Create a CueSheet from MaterialFolder"),
                            TrString("Create CueSheets from materials")};
    else if (IsExactly<KfOoCueSheet>(target))
        question.buttons = {TrString("Create a Cue from material folder"), TrString("Create Cues from materials")};
    else
        return kFolderChoiceWhole;
    question.buttons.emplace_back("Cancel");
    question.title = "QIV Kesto Forge";
    question.safeButton = 2;
    const int button = coreManager->GetPrompt().Ask(question).button;
    return button == 0 ? kFolderChoiceWhole : button == 1 ? kFolderChoicePerMaterial : kFolderChoiceCancelled;
}

std::string LookUpRenamedName(const DropRenameMap& renameMap, const std::string& name)
{
    const auto found = renameMap.find(name);
    return found == renameMap.end() ? std::string() : found->second;
}

bool IsDroppedMaterial(const Selka2Object* source)
{
    return IsExactly<KfOoWaveform>(source) || IsExactly<KfOoWaveformFolder>(source) ||
           IsExactly<KfOoWaveformSubFolder>(source) || IsExactly<KfOoMIDI>(source);
}

Selka2Object* DropMaterial(KfCoreManager* coreManager, Selka2Object* source, Selka2Object* target, int folderChoice,
                           const DropRenameMap& renameMap, Core::ComponentBase* sender)
{
    if (!coreManager || !source || !target)
        return nullptr;
    if (auto* waveform = dynamic_cast<KfOoWaveform*>(source); waveform && IsExactly<KfOoWaveform>(source))
        return DropWaveform(coreManager, waveform, target, renameMap, sender);
    if (auto* midi = dynamic_cast<KfOoMIDI*>(source))
        return DropMidi(coreManager, midi, target, renameMap, sender);
    if (auto* folder = dynamic_cast<KfOoWaveformFolder*>(source))
        return DropMaterialFolder(coreManager, folder, target, folderChoice, renameMap, sender);
    return nullptr;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
