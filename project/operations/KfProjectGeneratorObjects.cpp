#include <cmath>
#include <cstdio>
#include <sstream>

#include "build/encode/KfAudioFileUtility.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/reflection/ObjectFactory.h"
#include "framework/utilities/FileUtility.h"
#include "framework/utilities/StringUtility.h"
#include "model/KfObjectQueryUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfProjectPaths.h"
#include "project/KfProjectTexts.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreEventArgs.h"
#include "project/operations/KfIdUtility.h"
#include "project/operations/KfProjectGeneratorSupport.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using Selka::Selka2Object;
using SprockQt::FileUtility;
using SprockQt::StringUtility;

namespace {

bool HasSeparatorOrColon(const std::string& name)
{
    return name.find('/') != std::string::npos || name.find(':') != std::string::npos;
}

std::string InvalidCharactersText(const char* what, const std::string& name)
{
    const std::string source = std::string("Failed to create ") + what +
                               ". The name contains the invalid characters \"/\" or \":\". Name: %1";
    return FillArguments(TranslateProjectText(source.c_str()), {name});
}

std::string TwoDigits(int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

template <class T>
T* MakeBandFilter(int band)
{
    auto* filter = dynamic_cast<T*>(Selka::CreateObjectByTypeName(T::kTypeName));
    if (!filter)
        return nullptr;
    filter->SetName("Filter" + TwoDigits(band));
    filter->SetFilterNumber(band);
    filter->SetFrequency(static_cast<int>(std::trunc(24.0 * std::pow(1000.0, band / 33.0))));
    return filter;
}

} // namespace

KfOoCueSheet* KfProjectGenerator::CreateCueSheet(Selka2Object* folder, const std::string& name)
{
    auto* cueSheet = Make<KfOoCueSheet>(folder, name);
    SetDefaultValues(cueSheet);
    return cueSheet;
}

KfOoCueSheetSubFolder* KfProjectGenerator::CreateCueSheetSubFolder(Selka2Object* parent, const std::string& name)
{
    if (!IsExactly<KfOoCueSheetSubFolder>(parent) && !IsExactly<KfOoCueSheetFolder>(parent)) {
        Log(KfLogDetail, TranslateProjectText("Failed to create CueSheet Folder. Parent is invalid.\"") +
                             (parent ? parent->GetPath() : std::string()) + "\"");
        return nullptr;
    }
    Log(KfLogDetail, TranslateProjectText("Creaet CueSheet Folder. \"") + parent->GetPath() + "\"");
    return Make<KfOoCueSheetSubFolder>(parent, name);
}

Selka2Object* KfProjectGenerator::CreateCueSheetFolderPath(Selka2Object* parent, const std::string& path,
                                                           std::ostream& stream)
{
    if (!IsExactly<KfOoCueSheetSubFolder>(parent) && !IsExactly<KfOoCueSheetFolder>(parent))
        return nullptr;
    Selka2Object* current = parent;
    for (const std::string& part : StringUtility::Split(path, "/")) {
        if (Selka2Object* found = Selka::FindObjectByPath(current, part);
            dynamic_cast<KfOoCueSheetSubFolder*>(found)) {
            current = found;
            continue;
        }
        if (KfOoCueSheetSubFolder* made = CreateCueSheetSubFolder(current, part)) {
            stream << TranslateProjectText("Create CueSheet Folder. \"") << part << "\"";
            current = made;
        } else {
            stream << TranslateProjectText("Failed to create CueSheet Folder. \"") << part << "\"";
        }
    }
    return current;
}

KfOoCueSynthCue* KfProjectGenerator::CreateCue(Selka2Object* parent, const std::string& name, bool assignId)
{
    if (!core_ || !parent)
        return nullptr;
    auto* cue = dynamic_cast<KfOoCueSynthCue*>(Selka::CreateNamedObject(KfOoCueSynthCue::kTypeName, name));
    if (!cue)
        return nullptr;
    cue->SetPos3dDistanceMax(500.0f);
    cue->SetPos3dDistanceMin(1.0f);
    if (assignId) {
        if (auto* cueSheet = FindParentObject<KfOoCueSheet>(parent, true, true)) {
            unsigned int start = 0;
            if (auto* sheet = dynamic_cast<KfOoCueSheet*>(parent))
                start = sheet->GetStartCueId();
            else if (auto* cueFolder = dynamic_cast<KfOoCueFolder*>(parent))
                start = cueFolder->GetStartCueId();
            cue->SetCueID(KfIdUtility::GetUniqueCueIdInRange(cueSheet, start));
        }
    }
    if (!core_->AddObject(parent, cue, nullptr)) {
        Selka::DeleteTree(cue);
        return nullptr;
    }
    return cue;
}

KfOoCueSynthTrack* KfProjectGenerator::CreateTrack(Selka2Object* parent, const std::string& name)
{
    Log(KfLogDetail, "Track作成 \"" + name + "\"");
    return Make<KfOoCueSynthTrack>(parent, name);
}

KfOoCueSynthWaveform* KfProjectGenerator::CreateWaveformRegion(Selka2Object* parent, const std::string& name)
{
    Log(KfLogDetail, "Waveform作成 \"" + name + "\"");
    auto* region = Make<KfOoCueSynthWaveform>(parent, name);
    if (region)
        region->SetPanType(KfOoVoiceParam::PanType(0));
    return region;
}

KfOoCueSynthCue* KfProjectGenerator::CreateCueFromWaveform(Selka2Object* parent, KfOoWaveform* material)
{
    if (!material)
        return nullptr;
    KfOoCueSynthCue* cue = CreateCue(parent, material->GetName(), true);
    if (!cue)
        return nullptr;
    const std::string name = KfObjectBaseNames::GetBaseName(TypeInfoOf<KfOoCueSynthTrack>(), material, -1);
    KfOoCueSynthTrack* track = CreateTrack(cue, name);
    if (KfOoCueSynthWaveform* region = CreateWaveformRegion(track, name))
        region->SetLinkWaveform(material);
    const int type = static_cast<int>(material->GetOutputPortTypeActual());
    if (track && type != 0 && type != 1)
        if (KfOoOutputPort* port = KfSearchObjectUtility::FetchOutputPortFromOutputPortType(
                KfSearchObjectUtility::GetTopAncestor(parent), type))
            track->SetOutputPort(port);
    return cue;
}

KfOoWaveformSubFolder* KfProjectGenerator::CreateWaveformSubFolder(Selka2Object* parent, const std::string& name)
{
    auto* folder = dynamic_cast<KfOoWaveformFolder*>(parent);
    if (!folder) {
        Log(KfLogDetail,
            WithQuotedPath("Failed to create WaveformSubFolder. Parent is not KfOoWaveformFolder.", parent));
        return nullptr;
    }
    Log(KfLogDetail, WithQuotedPath("WaveformSubFolder作成 ", parent));
    // The name becomes a directory below the parent's: it must not lead out.
    if (HasSeparatorOrColon(name)) {
        Log(KfLogError, InvalidCharactersText("Material Folder", name));
        return nullptr;
    }
    if (!IsValidFileObjectName(name)) {
        Log(KfLogError, DescribeFileObjectNameProblem("material folder", name));
        return nullptr;
    }
    auto* sub = dynamic_cast<KfOoWaveformSubFolder*>(
        Selka::CreateNamedObject(KfOoWaveformSubFolder::kTypeName, name));
    if (!sub || !core_)
        return nullptr;
    const std::string directory = folder->GetSrcFileAbsolutePath() + "/" + name;
    sub->SetMaterialAbsolutePath(directory);
    sub->SetSrcFileAbsolutePath(directory);
    if (!core_->AddObject(parent, sub, nullptr)) {
        Selka::DeleteTree(sub);
        return nullptr;
    }
    FileUtility::CreateDirectories(directory);
    KfVersionControlEventArgs event(kVersionControlAdded, sub);
    core_->Notify(nullptr, &event);
    return sub;
}

KfOoWaveformFolder* KfProjectGenerator::CreateMaterialFolderPath(KfOoWaveformFolder* folder, const std::string& path,
                                                                 std::ostream& stream)
{
    KfOoWaveformFolder* current = folder;
    for (const std::string& part : StringUtility::Split(path, "/")) {
        // "." and ".." are refused rather than followed, so that every
        // folder reached stays below the given one.
        if (IsValidFileObjectName(part))
            if (auto* found = dynamic_cast<KfOoWaveformFolder*>(Selka::FindChildByName(current, part))) {
                current = found;
                continue;
            }
        KfOoWaveformSubFolder* made = IsValidFileObjectName(part) ? CreateWaveformSubFolder(current, part) : nullptr;
        if (!made) {
            if (!IsValidFileObjectName(part))
                Log(KfLogError, DescribeFileObjectNameProblem("material folder", part));
            stream << TranslateProjectText("Failed to create Material Folder. \"") << part << "\"";
            return nullptr;
        }
        stream << TranslateProjectText("Create Material Folder. \"") << part << "\"";
        current = made;
    }
    return current;
}

KfOoWaveformFolder* KfProjectGenerator::CreateMaterialFolderPath(KfOoWaveformFolder* folder, const std::string& path)
{
    std::ostringstream dropped;
    return CreateMaterialFolderPath(folder, path, dropped);
}

KfOoWaveform* KfProjectGenerator::CreateMaterial(Selka2Object* folder, const std::string& name)
{
    if (!core_ || !folder)
        return nullptr;
    Log(KfLogDetail, TranslateProjectText("Create Material. \"") + folder->GetPath() + "\"");
    if (HasSeparatorOrColon(name)) {
        Log(KfLogError, InvalidCharactersText("Material", FileUtility::GetFileName(name)));
        return nullptr;
    }
    core_->SuspendNotifyEvent();
    auto* material = Make<KfOoWaveform>(folder, name);
    if (!material) {
        core_->ResumeNotifyEvent();
        return nullptr;
    }
    std::string folderPath;
    if (auto* waveformFolder = dynamic_cast<KfOoWaveformFolder*>(folder))
        folderPath = waveformFolder->GetSrcFileAbsolutePath();
    material->SetSrcFileAbsolutePath(folderPath + "/" + name);
    Selka2Object* rootObject = folder;
    while (rootObject && !IsExactly<KfOoWaveformFolder>(rootObject))
        rootObject = rootObject->GetParent();
    if (auto* materialRoot = static_cast<KfOoWaveformFolder*>(rootObject)) {
        const std::string& absolute = material->GetSrcFileAbsolutePath();
        const std::size_t cut = std::min(absolute.size(), materialRoot->GetSrcFileAbsolutePath().size());
        material->SetSrcFilePath(absolute.substr(cut));
    } else {
        material->SetSrcFilePath("/" + name);
    }
    const bool analysed = KfAudioFileUtility::AnalyzeAudio_Run(material, core_);
    core_->ResumeNotifyEvent();
    if (!analysed) {
        const std::vector<std::string> messages = KfAudioFileUtility::AnalyzeAudio_TakeMessages();
        if (!messages.empty()) {
            Log(KfLogError, TranslateProjectText("Failed to anlyze of waveform infomation."));
            for (const std::string& message : messages)
                Log(KfLogError, message);
        }
    }
    core_->NotifyCreateObjects(nullptr, {material});
    return material;
}

std::vector<Selka2Object*> KfProjectGenerator::CreateMaterials(const std::vector<std::string>& paths,
                                                               KfOoWaveformFolder* folder,
                                                               const ProgressCallback& progress)
{
    std::vector<Selka2Object*> result;
    if (!folder || !core_)
        return result;
    const std::string root = folder->GetSrcFileAbsolutePath();
    std::vector<std::string> relative;
    for (const std::string& path : paths) {
        if (!FileUtility::IsDirectory(path) && !IsMaterialFileExtension(FileUtility::GetExtension(path)))
            continue;
        // Only a leading root is cut; anything else lies outside the
        // material folder and would make folders and materials elsewhere.
        if (path == root) {
            relative.push_back(std::string());
        } else if (!root.empty() && path.compare(0, root.size() + 1, root + "/") == 0) {
            relative.push_back(path.substr(root.size()));
        } else {
            Log(KfLogError, FillArguments(TranslateProjectText("Failed to create Material. %1 is not in the "
                                                               "material folder %2."),
                                          {Quoted(path), Quoted(root)}));
        }
    }
    std::vector<Selka2Object*> newMidi;
    const int total = static_cast<int>(relative.size());
    for (int i = 0; i < total; ++i) {
        const std::string& part = relative[i];
        if (progress)
            progress(i, total);
        if (FileUtility::IsDirectory(root + "/" + part)) {
            CreateMaterialFolderPath(folder, part);
            continue;
        }
        KfOoWaveformFolder* target = CreateMaterialFolderPath(folder, FileUtility::GetDirectoryPath(part));
        if (!target)
            continue;
        const std::string file = FileUtility::GetFileName(part);
        const std::string extension = FileUtility::GetExtension(file);
        Selka2Object* existing = Selka::FindObjectByPath(target, file);
        if (IsAudioFileExtension(extension)) {
            auto* material = dynamic_cast<KfOoWaveform*>(existing);
            if (!material) {
                material = CreateMaterial(target, file);
                if (!material)
                    continue;
                KfVersionControlEventArgs event(kVersionControlAdded, material);
                core_->Notify(nullptr, &event);
            }
            result.push_back(material);
        } else if (IsMidiFileExtension(extension)) {
            if (auto* midi = dynamic_cast<KfOoMIDI*>(existing)) {
                result.push_back(midi);
                continue;
            }
            if (auto* midi = Make<KfOoMIDI>(target, file)) {
                midi->SetDisplayName(file);
                midi->SetMidiPath(target->GetSrcFileAbsolutePath() + "/" + file);
                result.push_back(midi);
                newMidi.push_back(midi);
            }
        }
    }
    if (!newMidi.empty())
        core_->NotifyCreateObjects(nullptr, newMidi);
    return result;
}

void KfProjectGenerator::CreateMaterialsFromPaths(const std::vector<std::string>& paths, KfOoWaveformFolder* folder)
{
    CreateMaterials(paths, folder, nullptr);
}

KfOoBusMap* KfProjectGenerator::CreateCustomBusMap(Selka2Object* owner)
{
    if (!IsExactly<KfOoCueSynthCue>(owner) && !IsExactly<KfOoTaven>(owner) &&
        !IsExactly<KfOoActionPlaybackParam>(owner)) {
        Log(KfLogDetail, WithQuotedPath("Custom BusMap作成 NG 親が不正です。", owner));
        return nullptr;
    }
    if (FindChildObject<KfOoBusMap>(owner, false, false)) {
        Log(KfLogDetail, WithQuotedPath("Custom BusMap作成 NG 既にBusMapが作成済みです。", owner));
        return nullptr;
    }
    Log(KfLogDetail, "Custom BusMap作成");
    return Make<KfOoBusMap>(owner, "BusMap_Local");
}

KfOoDspSetting* KfProjectGenerator::CreateDspSetting(const std::string& name, KfCoreManager* core)
{
    auto* setting = dynamic_cast<KfOoDspSetting*>(Selka::CreateNamedObject(KfOoDspSetting::kTypeName, name));
    if (setting)
        KfProjectGenerator(core).CreateDspBusMaster(setting);
    return setting;
}

KfOoBase* KfProjectGenerator::CreateDspFx(const std::string& typeName, const std::string& name)
{
    Selka2Object* made = Selka::CreateObjectByTypeName(typeName);
    auto* effect = dynamic_cast<KfOoBase*>(made);
    if (!effect) {
        if (made)
            Selka::DeleteTree(made);
        return nullptr;
    }
    effect->SetName(name);
    if (auto* reverb = dynamic_cast<KfOoDspFxI3DL2Reverb*>(effect); reverb && IsExactly<KfOoDspFxI3DL2Reverb>(effect))
        reverb->SetModuleVersion(KfOoDspFxI3DL2Reverb::MODULE_VERSION::Version2);
    if (auto* delay = dynamic_cast<KfOoDspFxMultiTapDelay*>(effect); delay && IsExactly<KfOoDspFxMultiTapDelay>(effect))
        delay->SetModuleVersion(KfOoDspFxMultiTapDelay::MODULE_VERSION::Version2);
    SetLocalizedDisplayName(effect);
    return effect;
}

KfOoDspFx32BandEQFilter* KfProjectGenerator::Create32BandEQFilter(int band)
{
    return MakeBandFilter<KfOoDspFx32BandEQFilter>(band);
}

KfOoDspFxChannelSplitEQFilter* KfProjectGenerator::CreateChannelSplitEQFilter(int band)
{
    return MakeBandFilter<KfOoDspFxChannelSplitEQFilter>(band);
}

template <class T>
bool KfProjectGenerator::EnsureBandFilters(Selka2Object* effect, int count)
{
    if (!effect)
        return true;
    const auto makeBand = [effect](int band) -> Selka2Object* {
        if (IsExactly<KfOoDspFx32BandEQ>(effect))
            return Create32BandEQFilter(band);
        if (IsExactly<KfOoDspFxChannelSplitEQ>(effect))
            return CreateChannelSplitEQFilter(band);
        return nullptr;
    };
    int band = 1;
    Selka2Object* child = effect->GetFirstChild();
    while (band <= count) {
        if (!child) {
            if (Selka2Object* made = makeBand(band))
                Selka::AppendChild(effect, made);
            ++band;
            continue;
        }
        auto* filter = dynamic_cast<T*>(child);
        if (!filter) {
            child = child->GetNextSibling();
        } else if (filter->GetFilterNumber() == band) {
            child = child->GetNextSibling();
            ++band;
        } else {
            if (Selka2Object* made = makeBand(band))
                Selka::InsertBefore(child, made);
            ++band;
        }
    }
    return true;
}

template bool KfProjectGenerator::EnsureBandFilters<KfOoDspFx32BandEQFilter>(Selka2Object*, int);
template bool KfProjectGenerator::EnsureBandFilters<KfOoDspFxChannelSplitEQFilter>(Selka2Object*, int);

KfOoBase* KfProjectGenerator::CreateParam(Selka2Object* parent, const std::string& typeName, const std::string& name,
                                          int paramType, Sender* sender)
{
    Selka2Object* made = Selka::CreateObjectByTypeName(typeName);
    auto* param = dynamic_cast<KfOoBase*>(made);
    if (!param || !core_) {
        if (made)
            Selka::DeleteTree(made);
        return nullptr;
    }
    param->SetName(name);
    if (auto* base = dynamic_cast<KfOoParamBase*>(param)) {
        base->SetParamEnableFlag(true);
        if (IsExactly<KfOoParam>(param))
            base->SetParamType(KfOoParamBase::ParamType(paramType));
    }
    if (!core_->AddObject(parent, param, sender)) {
        Selka::DeleteTree(param);
        return nullptr;
    }
    return param;
}

KfOoSoundProgramBank* KfProjectGenerator::CreateSoundProgramBank(Selka2Object* parent, int programs)
{
    auto* bank = Make<KfOoSoundProgramBank>(parent, "SoundProgramBank");
    if (!bank)
        return nullptr;
    for (int i = 0; i < programs; ++i)
        if (auto* program = Make<KfOoSoundProgram>(bank, "SoundProgram_" + std::to_string(i)))
            program->SetProgramIndex(i);
    bank->SetIsEdited(true);
    return bank;
}

KfOoOutputPort* KfProjectGenerator::CreateOutputPort(Selka2Object* parent, const std::string& name)
{
    if (!parent || !core_)
        return nullptr;
    auto* port = dynamic_cast<KfOoOutputPort*>(CreateObject(nullptr, KfOoOutputPort::kTypeName, name));
    if (!port)
        return nullptr;
    using Kind = KfOoOutputPort::ReservedNameType;
    const Kind kind = OutputPortNameKind(name);
    if (kind != Kind::None) {
        port->SetChannelConfigurationPort(true);
        if (kind != Kind::_7_1_4)
            port->SetUseDedicatedMixer(true);
    }
    if (!core_->AddObject(parent, port, nullptr)) {
        Selka::DeleteTree(port);
        return nullptr;
    }
    return port;
}

Selka2Object* KfProjectGenerator::CreateObject(Selka2Object* parent, const std::string& typeName,
                                               const std::string& name)
{
    Selka2Object* object = Selka::CreateObjectByTypeName(typeName);
    if (!object)
        return nullptr;
    object->SetName(name);
    if (parent)
        Selka::AppendChild(parent, object);
    return object;
}

std::vector<KfOoBookMark*> KfProjectGenerator::CreateBookMarks(KfOoBookMarkFolder* folder,
                                                                const std::vector<Selka2Object*>& objects)
{
    std::vector<KfOoBookMark*> made;
    if (!folder || !core_)
        return made;
    for (Selka2Object* object : objects) {
        auto* base = dynamic_cast<KfOoBase*>(object);
        if (!base)
            continue;
        bool marked = false;
        for (Selka2Object* child = folder->GetFirstChild(); child && !marked; child = child->GetNextSibling())
            if (auto* mark = dynamic_cast<KfOoBookMark*>(child))
                marked = mark->GetBookMarkObject() == base;
        if (marked)
            continue;
        auto* mark = dynamic_cast<KfOoBookMark*>(Selka::CreateNamedObject(KfOoBookMark::kTypeName, object->GetName()));
        if (!mark)
            continue;
        mark->SetBookMarkObject(base);
        made.push_back(mark);
    }
    if (made.empty())
        return made;
    core_->BeginUpdate("Create Bookmark");
    std::vector<KfOoBookMark*> added;
    for (KfOoBookMark* mark : made) {
        if (core_->AddObject(folder, mark, nullptr))
            added.push_back(mark);
        else
            Selka::DeleteTree(mark);
    }
    core_->EndUpdate();
    return added;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
