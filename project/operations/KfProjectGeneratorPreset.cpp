#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectTexts.h"
#include "project/KfProjectWriter.h"
#include "project/operations/KfProjectGeneratorSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;

namespace {

constexpr const char* kDefaultPresetName = "Default";

} // namespace

bool KfProjectGenerator::IsDefaultPresetFileName(const std::string& fileName)
{
    return FileUtility::GetFileNameWithoutExtension(fileName) == kDefaultPresetName;
}

void KfProjectGenerator::CreateDefaultValuePresetFile(KfOoProjectV2* project)
{
    const std::string directory = GetPresetFolderPath(project);
    if (directory.empty() || !core_)
        return;
    if (!FileUtility::Exists(directory))
        FileUtility::CreateDirectories(directory);
    for (const std::string& file : FileUtility::GetFiles(directory, false))
        if (IsDefaultPresetFileName(file))
            return;
    Selka2Object* root = core_->GetRootObject();
    Selka2Object* folder = FindChildObject<KfOoBasePresetFolder>(root, false, false);
    core_->SuspendNotifyEvent();
    if (!folder)
        folder = CreatePresetFolder(root, "Preset");
    KfOoDefaultValuePreset* preset = CreateDefaultValuePreset(folder, kDefaultPresetName);
    InitializeDefaultValuePreset(preset);
    core_->ResumeNotifyEvent();
    if (preset)
        KfProjectWriter(core_, {}, {}).SaveDefaultValuePreset(preset, directory);
}

KfOoBasePresetFolder* KfProjectGenerator::CreatePresetFolder(Selka2Object* parent, const std::string& name)
{
    Log(KfLogDetail, TranslateProjectText("Creaet PresetFolder. \"") + (parent ? parent->GetPath() : "") + "\"");
    return Make<KfOoBasePresetFolder>(parent, name);
}

KfOoDefaultValuePreset* KfProjectGenerator::CreateDefaultValuePreset(Selka2Object* folder, const std::string& name)
{
    const std::string path = folder ? folder->GetPath() : std::string();
    if (!IsExactly<KfOoBasePresetFolder>(folder)) {
        Log(KfLogDetail, TranslateProjectText("Failed to create Preset. Parent is invalid.\"") + path + "\"");
        return nullptr;
    }
    Log(KfLogDetail, TranslateProjectText("Creaet Preset. \"") + path + "\"");
    return Make<KfOoDefaultValuePreset>(folder, name);
}

void KfProjectGenerator::InitializeDefaultValuePreset(KfOoDefaultValuePreset* preset)
{
    if (!preset || !core_)
        return;
    core_->SuspendNotifyEvent();
    if (preset->HasChildren()) {
        Core::ObjectList children;
        for (Selka2Object* child = preset->GetFirstChild(); child; child = child->GetNextSibling())
            children.push_back(child);
        core_->SuspendUndo();
        core_->DeleteObjects(children, nullptr);
        core_->ResumeUndo();
        // No undo command took the old content over.
        for (Selka2Object* child : children)
            if (!Selka::IsAttached(child))
                Selka::DeleteTree(child);
    }
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(Selka::CreateNamedObject(KfOoCueSynthCue::kTypeName, "Cue"));
    if (cue) {
        cue->SetPos3dDistanceMax(500.0f);
        cue->SetPos3dDistanceMin(1.0f);
        if (core_->AddObject(preset, cue, nullptr)) {
            cue->SetPos3dDistanceMax(500.0f);
            cue->SetPos3dDistanceMin(1.0f);
        } else {
            Selka::DeleteTree(cue);
        }
    }
    CreateTrack(preset, "Track");
    CreateWaveformRegion(preset, "WaveformRegion");
    if (auto* loop = dynamic_cast<KfOoEventLoop*>(
            CreateObject(preset, KfOoEventLoop::kTypeName, "SequenceLoopMarker"))) {
        loop->SetEventType(EventTypes(0));
        loop->SetEventStartTime(0);
        loop->SetEventEndTime(1000);
        loop->SetInfinityLoopFlag(true);
        loop->SetLoopCount(3);
    }
    core_->ResumeNotifyEvent();
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
