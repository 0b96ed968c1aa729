#include "model/KfLanguageMaterialResolver.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <vector>

#include "framework/objects/Selka2Tree.h"
#include "model/KfObjectQueryUtility.h"
#include "model/KfOoCueSheet.h"
#include "model/KfOoMaterial.h"
#include "model/KfOoProject.h"
#include "model/KfOoTrack.h"
#include "model/KfOoUserSettings.h"
#include "model/KfOoWaveformRegion.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using KfObjectQueries::HasFlaggedWaveformFolderAncestor;

namespace {

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

std::string Slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::vector<std::string> SplitText(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at = text.find(separator); ; at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) {
            break;
        }
        from = at + 1;
    }
    return parts;
}

// (head, rest) around the last "/name/" of the path.
std::pair<std::string, std::string> SplitAtFolder(const std::string& path, const std::string& name)
{
    std::string marker = "/" + name + "/";
    std::size_t at = path.rfind(marker);
    if (at == std::string::npos) {
        return {};
    }
    return {path.substr(0, at), path.substr(at + marker.size())};
}

template <class T>
T* FirstChild(Selka::Selka2Object* parent)
{
    for (Selka::Selka2Object* child = parent ? parent->GetFirstChild() : nullptr; child; child = child->GetNextSibling()) {
        if (typeid(*child) == typeid(T)) {
            return static_cast<T*>(child);
        }
    }
    return nullptr;
}

KfOoKestoForgeV2Root* RootOf(Selka::Selka2Object* object)
{
    for (; object != nullptr; object = object->GetParent()) {
        if (auto* root = dynamic_cast<KfOoKestoForgeV2Root*>(object)) {
            return root;
        }
    }
    return nullptr;
}

bool IsLanguageFolder(const Selka::Selka2Object* object)
{
    const auto* folder = dynamic_cast<const KfOoWaveformFolder*>(object);
    return folder != nullptr && folder->GetLanguageUseFlag();
}

} // namespace

KfLanguageMaterialResolver::KfLanguageMaterialResolver(KfOoLanguageSetting* language,
                                                       std::vector<KfOoLanguageSetting*> languages)
    : mRoot(RootOf(language)), mLanguages(std::move(languages)), mCurrent(language)
{
}

KfLanguageMaterialResolver::KfLanguageMaterialResolver(Selka::Selka2Object* anyProjectObject)
    : mRoot(RootOf(anyProjectObject))
{
    if (auto* folder = FirstChild<KfOoLanguageSettingFolder>(FirstChild<KfOoGlobalFolder>(mRoot))) {
        for (Selka::Selka2Object* child = folder->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (typeid(*child) == typeid(KfOoLanguageSetting)) {
                mLanguages.push_back(static_cast<KfOoLanguageSetting*>(child));
            }
        }
    }
    if (auto* user = FirstChild<KfOoUserSettings>(mRoot)) {
        mCurrent = user->GetCurrentLanguageSetting();
    }
}

Selka::Selka2Object* KfLanguageMaterialResolver::Lookup(const std::string& path) const
{
    if (mRoot == nullptr) {
        return nullptr;
    }
    return Selka::FindObjectByPathIgnoreCase(mRoot, StartsWith(path, "/") ? path.substr(1) : path);
}

KfOoWaveform* KfLanguageMaterialResolver::LookupWaveform(const std::string& path) const
{
    return dynamic_cast<KfOoWaveform*>(Lookup(path));
}

std::pair<int, KfOoWaveform*> KfLanguageMaterialResolver::ResolveWaveformWithKind(KfOoWaveform* waveform) const
{
    if (mCurrent == nullptr || !HasFlaggedWaveformFolderAncestor(waveform)) {
        return {NotLocalized, waveform};
    }
    if (KfOoWaveform* found = LookupWaveform(GetLocalizedMaterialPath(waveform, mCurrent))) {
        return {CurrentLanguage, found};
    }
    if (mCurrent->GetReplaceLanguage() != nullptr) {
        return {ReplacementLanguage, LookupWaveform(GetLocalizedMaterialPath(waveform, mCurrent->GetReplaceLanguage()))};
    }
    return {CurrentLanguage, nullptr};
}

KfOoWaveform* KfLanguageMaterialResolver::ResolveWaveform(KfOoWaveform* waveform) const
{
    return ResolveWaveformWithKind(waveform).second;
}

std::pair<std::string, bool> KfLanguageMaterialResolver::GetResolvedSourcePath(KfOoWaveform* waveform) const
{
    bool inLanguageFolder = HasFlaggedWaveformFolderAncestor(waveform);
    if (!inLanguageFolder) {
        return {waveform != nullptr ? waveform->GetSrcFileAbsolutePath() : std::string(), false};
    }
    KfOoWaveform* resolved = mCurrent != nullptr ? ResolveWaveform(waveform) : nullptr;
    return {resolved != nullptr ? resolved->GetSrcFileAbsolutePath() : std::string(), true};
}

KfLanguageMaterialResolver::Split KfLanguageMaterialResolver::SplitByFolderName(const std::string& path) const
{
    std::vector<std::string> parts = SplitText(path, '/');
    for (const KfOoLanguageSetting* language : mLanguages) {
        const std::string& name = language->GetReferenceFolderName();
        auto part = std::find(parts.begin(), parts.end(), name);
        if (name.empty() || part == parts.end()) {
            continue;
        }
        Split split = SplitAtFolder(path, name);
        if (split.first.empty() && split.second.empty() && parts.back() == name && EndsWith(path, "/" + name)) {
            split = {path.substr(0, path.size() - name.size() - 1), std::string()};
        }
        if (!split.first.empty() || !split.second.empty()) {
            return split;
        }
    }
    return {};
}

KfLanguageMaterialResolver::Split KfLanguageMaterialResolver::SplitByLanguageFolder(const std::string& path) const
{
    for (std::size_t end = path.rfind('/'); end != std::string::npos && end > 0; end = path.rfind('/', end - 1)) {
        std::string directory = path.substr(0, end);
        Selka::Selka2Object* object = Lookup(directory);
        if (object == nullptr || dynamic_cast<KfOoMaterialInfoFile*>(object) != nullptr) {
            return {};
        }
        if (IsLanguageFolder(object)) {
            for (const KfOoLanguageSetting* language : mLanguages) {
                if (object->GetName() == Lower(language->GetReferenceFolderName())) {
                    return SplitAtFolder(path, language->GetReferenceFolderName());
                }
            }
        }
    }
    return {};
}

KfLanguageMaterialResolver::Split KfLanguageMaterialResolver::SplitByLanguageRoot(const std::string& path) const
{
    for (std::size_t end = path.rfind('/'); end != std::string::npos && end > 0; end = path.rfind('/', end - 1)) {
        std::string directory = path.substr(0, end);
        Selka::Selka2Object* object = Lookup(directory);
        if (object == nullptr || dynamic_cast<KfOoMaterialInfoFile*>(object) != nullptr) {
            return {};
        }
        bool isLanguageName = std::any_of(mLanguages.begin(), mLanguages.end(), [&](const KfOoLanguageSetting* l) {
            return l->GetReferenceFolderName() == object->GetName();
        });
        if (IsLanguageFolder(object) && !isLanguageName) {
            return {directory, path.substr(end + 1)};
        }
    }
    return {};
}

std::string KfLanguageMaterialResolver::GetLocalizedMaterialPath(KfOoWaveform* waveform,
                                                                 const KfOoLanguageSetting* language) const
{
    if (waveform == nullptr) {
        return {};
    }
    std::string path = Slashes(waveform->GetPath());
    if (language == nullptr) {
        return GetCommonMaterialPath(path);
    }
    if (!HasFlaggedWaveformFolderAncestor(waveform) || path.empty()) {
        return {};
    }
    Split split = SplitByFolderName(path);
    if (split.first.empty() && split.second.empty()) {
        split = SplitByLanguageFolder(path);
    }
    if (split.first.empty() && split.second.empty()) {
        split = SplitByLanguageRoot(path);
    }
    if (split.first.empty() && split.second.empty()) {
        return {};
    }
    auto& [head, rest] = split;
    std::string name = rest.substr(rest.rfind('/') == std::string::npos ? 0 : rest.rfind('/') + 1);
    if (!name.empty() && EndsWith(path, name)) {
        while (EndsWith(rest, name)) {
            rest.erase(rest.size() - name.size());
        }
    }
    std::size_t dot = name.rfind('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (const KfOoLanguageSetting* other : mLanguages) {
        const std::string& prefix = other->GetPrefix();
        if (!prefix.empty() && StartsWith(base, prefix) && base.size() > prefix.size()) {
            base.erase(0, prefix.size());
        }
        const std::string& suffix = other->GetSuffix();
        if (!suffix.empty() && EndsWith(base, suffix) && base.size() > suffix.size()) {
            base.erase(base.size() - suffix.size());
        }
    }
    if (!language->GetIgnoredSuffix().empty()) {
        for (const std::string& ignored : SplitText(language->GetIgnoredSuffix(), ' ')) {
            if (!ignored.empty() && EndsWith(base, ignored)) {
                base.erase(base.size() - ignored.size());
                break;
            }
        }
    }
    std::string file = rest + language->GetPrefix() + base + language->GetSuffix() + "." + extension;
    return JoinMaterialPath(head, language->GetReferenceFolderName(), file);
}

std::string KfLanguageMaterialResolver::GetCommonMaterialPath(const std::string& objectPath) const
{
    std::string path = Slashes(objectPath);
    auto [head, rest] = SplitByLanguageRoot(path);
    if (head.empty() && rest.empty()) {
        return {};
    }
    std::string walked = head;
    std::size_t remove = 0;
    for (const std::string& part : SplitText(rest, '/')) {
        walked += "/" + part;
        Selka::Selka2Object* object = Lookup(walked);
        if (IsLanguageFolder(object)) {
            remove = object->GetName().size() + 1;
            break;
        }
    }
    return head + "/" + rest.substr(std::min(remove, rest.size()));
}

bool IsInLanguageFolder(const KfOoWaveformFolder* folder)
{
    return folder != nullptr && (folder->GetLanguageUseFlag() || HasFlaggedWaveformFolderAncestor(folder));
}

bool NeedsLanguageBuild(const Selka::Selka2Object* object)
{
    // One walk down that leaves out every omitted subtree, rather than each
    // region and track asking all its ancestors: a build of many cue sheets
    // asks this of each of them, changed or not.
    if (object == nullptr || IsOmittedInHierarchy(object)) {
        return false;
    }
    // Waveforms found in no flagged folder: a sheet links a few, many times.
    std::unordered_set<const KfOoWaveform*> plain;
    std::vector<const Selka::Selka2Object*> cursor{object->GetFirstChild()};
    while (!cursor.empty()) {
        const Selka::Selka2Object* node = cursor.back();
        if (node == nullptr) {
            cursor.pop_back();
            continue;
        }
        cursor.back() = node->GetNextSibling();
        const auto* omitable = dynamic_cast<const IKfOoOmitable*>(node);
        if (omitable != nullptr && omitable->GetOmit()) {
            continue;
        }
        if (const auto* region = dynamic_cast<const KfOoCueSynthWaveform*>(node)) {
            const KfOoWaveform* waveform = region->GetLinkWaveform();
            if (!plain.count(waveform)) {
                if (HasFlaggedWaveformFolderAncestor(waveform)) {
                    return true;
                }
                plain.insert(waveform);
            }
        }
        if (const auto* track = dynamic_cast<const KfOoCueSynthTrack*>(node)) {
            if (!track->GetLanguageName().empty()) {
                return true;
            }
        }
        cursor.push_back(node->GetFirstChild());
    }
    return false;
}

bool ContainsLanguageData(const KfOoCueSheet* cueSheet) { return NeedsLanguageBuild(cueSheet); }

std::string JoinMaterialPath(const std::string& head, const std::string& folderName, const std::string& tail)
{
    return folderName.empty() ? head + "/" + tail : head + "/" + folderName + "/" + tail;
}

std::string GetToolVersionText() { return "Ver.3.54.08"; }

} // namespace Qivx::Zel2::QivKestoForge::KfCore
