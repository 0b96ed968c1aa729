#include "model/KfLanguageMaterialResolver.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "framework/objects/Selka2Tree.h"
#include "model/KfOoProject.h"
#include "model/KfOoUserSettings.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

using Selka::Selka2Object;
using Split = std::pair<std::string, std::string>;

bool StartsWith(const std::string& text, const std::string& part)
{
    return text.compare(0, part.size(), part) == 0;
}

bool EndsWith(const std::string& text, const std::string& part)
{
    return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

std::string ToLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (std::size_t at; (at = text.find(separator, begin)) != std::string::npos; begin = at + 1)
        parts.push_back(text.substr(begin, at - begin));
    parts.push_back(text.substr(begin));
    return parts;
}

// Splits around the last occurrence of `marker`; both empty when absent.
Split SplitAtLast(const std::string& path, const std::string& marker)
{
    const std::size_t at = path.rfind(marker);
    if (at == std::string::npos)
        return {};
    return {path.substr(0, at), path.substr(at + marker.size())};
}

bool IsFlaggedFolder(const Selka2Object* object)
{
    const auto* folder = dynamic_cast<const KfOoWaveformFolder*>(object);
    return folder && folder->GetLanguageUseFlag();
}

} // namespace

std::string JoinMaterialPath(const std::string& head, const std::string& folder, const std::string& tail)
{
    return folder.empty() ? head + "/" + tail : head + "/" + folder + "/" + tail;
}

KfLanguageMaterialResolver::KfLanguageMaterialResolver(KfOoLanguageSetting* language,
                                                       std::vector<KfOoLanguageSetting*> languages)
    : root_(language ? Selka::FindAncestorOf<KfOoKestoForgeV2Root>(language) : nullptr),
      languages_(std::move(languages)),
      language_(language)
{
}

KfLanguageMaterialResolver::KfLanguageMaterialResolver(Selka2Object* projectObject)
    : root_(Selka::FindAncestorOf<KfOoKestoForgeV2Root>(projectObject, false, true))
{
    auto* globals = Selka::FindChildOf<KfOoGlobalFolder>(root_);
    auto* folder = Selka::FindChildOf<KfOoLanguageSettingFolder>(globals);
    for (Selka2Object* child = folder ? folder->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
        if (child->GetTypeInfo() == TypeInfoOf<KfOoLanguageSetting>())
            languages_.push_back(static_cast<KfOoLanguageSetting*>(child));
    if (auto* settings = Selka::FindChildOf<KfOoUserSettings>(root_))
        language_ = settings->GetCurrentLanguageSetting();
}

KfOoWaveform* KfLanguageMaterialResolver::ResolveWaveform(KfOoWaveform* waveform) const
{
    return ResolveWaveformWithKind(waveform).second;
}

std::pair<int, KfOoWaveform*> KfLanguageMaterialResolver::ResolveWaveformWithKind(KfOoWaveform* waveform) const
{
    if (!language_ || !KfObjectQueries::HasFlaggedWaveformFolderAncestor(waveform))
        return {0, waveform};
    if (KfOoWaveform* found = FindWaveform(GetLocalizedMaterialPath(waveform, *language_)))
        return {1, found};
    if (KfOoLanguageSetting* replacement = language_->GetReplaceLanguage())
        return {2, FindWaveform(GetLocalizedMaterialPath(waveform, *replacement))};
    return {1, nullptr};
}

KfOoWaveform* KfLanguageMaterialResolver::FindWaveform(const std::string& path) const
{
    if (!root_ || path.empty())
        return nullptr;
    return dynamic_cast<KfOoWaveform*>(
        Selka::FindObjectByPathIgnoreCase(root_, path.front() == '/' ? path.substr(1) : path));
}

std::string KfLanguageMaterialResolver::GetLocalizedMaterialPath(KfOoWaveform* waveform,
                                                                 const KfOoLanguageSetting& language) const
{
    if (!waveform || !KfObjectQueries::HasFlaggedWaveformFolderAncestor(waveform))
        return {};
    std::string path = waveform->GetPath();
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty())
        return {};
    Split split = SplitByFolderName(path);
    if (split.first.empty() && split.second.empty())
        split = SplitByLanguageFolder(path);
    if (split.first.empty() && split.second.empty())
        split = SplitByLanguageRoot(path);
    auto& [head, rest] = split;
    if (head.empty() && rest.empty())
        return {};

    const std::string name = rest.substr(rest.rfind('/') == std::string::npos ? 0 : rest.rfind('/') + 1);
    if (!name.empty() && EndsWith(path, name))
        while (EndsWith(rest, name))
            rest.erase(rest.size() - name.size());
    const std::size_t dot = name.rfind('.');
    std::string base = name.substr(0, dot);
    for (const KfOoLanguageSetting* other : languages_) {
        if (StartsWith(base, other->GetPrefix()) && base.size() > other->GetPrefix().size())
            base.erase(0, other->GetPrefix().size());
        if (EndsWith(base, other->GetSuffix()) && base.size() > other->GetSuffix().size())
            base.erase(base.size() - other->GetSuffix().size());
    }
    if (!language.GetIgnoredSuffix().empty())
        for (const std::string& ignored : SplitAt(language.GetIgnoredSuffix(), ' '))
            if (!ignored.empty() && EndsWith(base, ignored)) {
                base.erase(base.size() - ignored.size());
                break;
            }
    const std::string fileName = path.substr(path.rfind('/') + 1);
    const std::size_t extensionDot = fileName.rfind('.');
    const std::string extension = extensionDot == std::string::npos ? std::string() : fileName.substr(extensionDot + 1);
    const std::string file = rest + language.GetPrefix() + base + language.GetSuffix() + "." + extension;
    return JoinMaterialPath(head, language.GetReferenceFolderName(), file);
}

std::pair<std::string, std::string> KfLanguageMaterialResolver::SplitByFolderName(const std::string& path) const
{
    const std::vector<std::string> parts = SplitAt(path, '/');
    for (const KfOoLanguageSetting* language : languages_) {
        const std::string& folder = language->GetReferenceFolderName();
        const auto part = std::find(parts.begin(), parts.end(), folder);
        if (folder.empty() || part == parts.end())
            continue;
        // The last part has no "/" after it.
        const bool last = parts.back() == folder;
        Split split = SplitAtLast(path, "/" + folder + (last ? "" : "/"));
        if (!split.first.empty() || !split.second.empty())
            return split;
    }
    return {};
}

std::pair<std::string, std::string> KfLanguageMaterialResolver::SplitByLanguageFolder(const std::string& path) const
{
    return WalkUpDirectories(path, [&](const std::string& directory, Selka2Object* object) -> Split {
        if (!IsFlaggedFolder(object))
            return {};
        const std::string name = directory.substr(directory.rfind('/') + 1);
        for (const KfOoLanguageSetting* language : languages_) {
            if (name != ToLower(language->GetReferenceFolderName()))
                continue;
            Split split = SplitAtLast(path, "/" + language->GetReferenceFolderName() + "/");
            if (!split.first.empty() || !split.second.empty())
                return split;
        }
        return {};
    });
}

std::pair<std::string, std::string> KfLanguageMaterialResolver::SplitByLanguageRoot(const std::string& path) const
{
    return WalkUpDirectories(path, [&](const std::string& directory, Selka2Object* object) -> Split {
        const std::string name = directory.substr(directory.rfind('/') + 1);
        const bool isLanguageFolder = std::any_of(languages_.begin(), languages_.end(), [&](auto* language) {
            return language->GetReferenceFolderName() == name;
        });
        if (!IsFlaggedFolder(object) || isLanguageFolder)
            return {};
        return {"/" + directory, path.substr(directory.size() + 2)};
    });
}

std::pair<std::string, std::string> KfLanguageMaterialResolver::WalkUpDirectories(
    const std::string& path, const std::function<Split(const std::string&, Selka2Object*)>& visit) const
{
    if (!root_)
        return {};
    // The walk ends at the material information, above every material.
    std::string directory = path.substr(1);
    for (std::size_t cut; (cut = directory.rfind('/')) != std::string::npos;) {
        directory.erase(cut);
        Selka2Object* object = Selka::FindObjectByPathIgnoreCase(root_, directory);
        if (!object || dynamic_cast<KfOoMaterialInfoFile*>(object))
            return {};
        Split split = visit(directory, object);
        if (!split.first.empty() || !split.second.empty())
            return split;
    }
    return {};
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
