#include "model/KfObjectQueryUtility.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <stdexcept>
#include <typeinfo>

#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectQueries.h"
#include "model/KfObjectTreeSearch.h"
#include "model/KfOoActionTrack.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoCueSynth.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoPreset.h"
#include "model/KfOoTargetConfig.h"
#include "model/KfOoTrack.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;
using SprockQt::FileUtility;

constexpr const char* kDefaultMaterialRoot = "Materials";

bool IsLockedStreamRoot(const KfOoWaveformSubFolder* folder)
{
    return folder->GetStreamKwbRoot() && folder->GetLockEditMaterial();
}

// From `folder` up through the ancestors whose class is exactly the sub
// folder.
bool AnyLockedFromHere(const KfOoWaveformSubFolder* folder)
{
    for (; folder; folder = FindParentObject<KfOoWaveformSubFolder>(folder, false, false))
        if (IsLockedStreamRoot(folder))
            return true;
    return false;
}

bool HasExtension(const std::string& extension, std::initializer_list<const char*> accepted)
{
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(accepted.begin(), accepted.end(), [&](const char* known) { return lower == known; });
}

KfOoCueSheet* CueSheetAbove(const Selka2Object* object)
{
    return FindParentObject<KfOoCueSheet>(object, false, false);
}

} // namespace

bool IsOmittedInHierarchy(const Selka2Object* object)
{
    for (; object; object = object->GetParent()) {
        const auto* omitable = dynamic_cast<const IKfOoOmitable*>(object);
        if (omitable && omitable->GetOmit())
            return true;
    }
    return false;
}

bool IsTrackForLanguage(const Selka2Object* track, const std::string& languageName)
{
    while (track) {
        const auto* synth = dynamic_cast<const KfOoCueSynth*>(track);
        if (synth && !synth->GetLanguageName().empty() &&
            !KfObjectQueries::HasLanguageName(const_cast<Selka2Object*>(track), languageName))
            return false;
        const Selka2Object* parent = track->GetParent();
        if (!parent || typeid(*parent) == typeid(KfOoCueSynthCue))
            return true;
        // A track in a sub-synth that itself lies on a track.
        track = dynamic_cast<const KfOoCueSynthTrack*>(parent->GetParent());
    }
    return true;
}

bool HasLockedMaterialFolderAncestor(const Selka2Object* object)
{
    return object && AnyLockedFromHere(FindParentObject<KfOoWaveformSubFolder>(object, false, false));
}

bool IsInLockedMaterialFolder(const Selka2Object* object)
{
    const KfOoWaveformSubFolder* nearest = FindParentObject<KfOoWaveformSubFolder>(object, true, true);
    if (!nearest)
        return false;
    return IsLockedStreamRoot(nearest) ||
           AnyLockedFromHere(FindParentObject<KfOoWaveformSubFolder>(nearest, false, false));
}

bool HasRelativeName(const Selka2Object* object)
{
    return object && !object->GetName().empty() && object->GetName().front() != '/';
}

bool IsPublicTargetConfig(const KfOoTargetConfigBase* target)
{
    return dynamic_cast<const KfOoTargetConfigPublic*>(target) != nullptr;
}

bool IsConnectInteriorLibrary(Selka2Object* root, const KfOoTargetConfigBase* target)
{
    if (!target)
        return false;
    const bool pc = typeid(*target) == typeid(KfOoTargetConfigPc);
    if (!pc && typeid(*target) != typeid(KfOoTargetConfigPublic))
        return false;
    KfOoTargetPreviewSettingDefault* setting = KfObjectQueries::GetTargetPreviewSetting(root, target);
    if (pc) {
        if (const auto* typed = dynamic_cast<const KfOoTargetPreviewSettingPc*>(setting))
            return typed->GetIsConnectInteriorLibrary();
    } else if (const auto* typed = dynamic_cast<const KfOoTargetPreviewSettingPublic*>(setting)) {
        return typed->GetIsConnectInteriorLibrary();
    }
    throw std::runtime_error("Invalid Preview Setting");
}

bool IsSkipKwbBuild(const KfOoCueSheet* cueSheet)
{
    return cueSheet && cueSheet->GetSkipKwbBuild();
}

bool IsAudioFileExtension(const std::string& extension)
{
    return HasExtension(extension, {"wav", "aif", "aiff", "xpa", "xpamx", "zel"});
}

bool IsMidiFileExtension(const std::string& extension)
{
    return HasExtension(extension, {"mid", "midi"});
}

bool IsMaterialFileExtension(const std::string& extension)
{
    return IsAudioFileExtension(extension) || IsMidiFileExtension(extension);
}

void RenewUniqIds(KfOoBase* object, bool recursive)
{
    if (!object)
        return;
    qiv_uuid id;
    qiv_uuid::Create(id);
    object->SetOoUniqId(id);
    if (!recursive)
        return;
    for (Selka2Object* child = object->GetFirstChild(); child; child = child->GetNextSibling()) {
        auto* base = dynamic_cast<KfOoBase*>(child);
        if (!base)
            break;
        RenewUniqIds(base, true);
    }
}

bool UpdateKwbHash(KfOoCueSheet* cueSheet, bool forceNew)
{
    if (!cueSheet || (cueSheet->GetKwbHash() != 0 && !forceNew))
        return false;
    // A fresh generator per draw: hashes drawn in one run share no state.
    std::random_device device;
    std::mt19937 engine(device());
    const auto hash = static_cast<unsigned short>(engine() & 0xFFFFu);
    if (hash == cueSheet->GetKwbHash())
        return false;
    cueSheet->SetKwbHash(hash);
    return true;
}

bool AssignMissingKwbHashes(Selka2Object* object)
{
    bool changed = false;
    for (KfOoCueSheet* cueSheet : FindChildObjects<KfOoCueSheet>(object, true, false))
        changed = UpdateKwbHash(cueSheet, false) || changed;
    return changed;
}

bool ConvertOldEncryptionKeyType(KfOoCueSheet* cueSheet)
{
    if (!cueSheet)
        return false;
    const int type = static_cast<int>(cueSheet->GetEncryptionKeyType());
    if (type != 3 && type != 4)
        return false;
    cueSheet->SetEncryptionKeyType(static_cast<EncryptionKeyType>(type - 2));
    return true;
}

void SetMaterialInfoFilePath(KfOoMaterialInfoFile* file, const std::string& path)
{
    if (!file)
        return;
    file->SetMaterialInfoPathAbsolutePath(path);
    const std::string directory = FileUtility::GetDirectoryPath(path);
    const std::string& rootPath = file->GetMaterialRootPath();
    std::string root;
    if (rootPath == kDefaultMaterialRoot)
        // A file path without a folder keeps the root relative, rather than
        // putting it at the top of the file system.
        root = directory.empty() ? rootPath : directory + "/" + rootPath;
    else
        root = FileUtility::ResolveRelativePath(directory, rootPath);
    file->SetMaterialRootAbsolutePath(root);
    if (auto* rootFolder = dynamic_cast<KfOoWaveformFolder*>(file->GetFirstChild())) {
        rootFolder->SetSrcFileAbsolutePath(root);
        rootFolder->SetMaterialAbsolutePath(root);
    }
}

void ReplaceLinkTargetWithPathObject(Selka2Object* object)
{
    auto* link = dynamic_cast<KfOoCueSynthLink*>(object);
    auto* actionTrack = link ? nullptr : dynamic_cast<KfOoCueSynthActionTrack*>(object);
    Selka2Object* target = link ? static_cast<Selka2Object*>(link->GetLinkCueSynth())
                                : actionTrack ? static_cast<Selka2Object*>(actionTrack->GetTargetObject()) : nullptr;
    if (!target)
        return;
    // A target outside any cue sheet, or in a cue sheet that is itself a
    // stored path, has no path of its own to give.
    const KfOoCueSheet* targetSheet = CueSheetAbove(target);
    if (!targetSheet || targetSheet->GetName().rfind('/', 0) == 0)
        return;
    const std::string name = MakeCueSheetRelativeLinkPath(target, CueSheetAbove(object));
    if (link) {
        auto* placeholder = new KfOoCueSynthCue();
        placeholder->SetName(name);
        link->SetLinkCueSynth(placeholder);
    } else {
        auto* placeholder = new KfOoBase();
        placeholder->SetName(name);
        actionTrack->SetTargetObject(placeholder);
    }
}

std::string MakeCueSheetRelativeLinkPath(Selka2Object* target, Selka2Object* cueSheet)
{
    if (!target)
        return {};
    std::string path = target->GetPath();
    if (!cueSheet)
        return path;
    const std::string prefix = "/" + cueSheet->GetName();
    if (path.rfind(prefix, 0) == 0)
        path.erase(0, prefix.size());
    return cueSheet->GetPath() + path;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
