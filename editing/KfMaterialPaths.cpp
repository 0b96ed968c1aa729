#include "editing/KfMaterialPaths.h"

#include <stdexcept>
#include <typeinfo>

#include <QString>

#include "build/encode/KfAudioFileUtility.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/FileUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore::Utils {

namespace {

using Selka::Selka2Object;
using SprockQt::FileUtility;

std::string ProjectDirectory(KfCoreManager* coreManager)
{
    Selka2Object* root = coreManager ? coreManager->GetRootObject() : nullptr;
    KfOoProjectV2* project = root ? Selka::FindChildOf<KfOoProjectV2>(root, true) : nullptr;
    return project ? FileUtility::GetDirectoryPath(project->GetProjectFilePath()) : std::string();
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

void CollectExactWaveforms(Selka2Object* object, std::vector<KfOoWaveform*>& out)
{
    for (Selka2Object* child : object->GetChildren()) {
        if (child && typeid(*child) == typeid(KfOoWaveform))
            out.push_back(static_cast<KfOoWaveform*>(child));
        if (child)
            CollectExactWaveforms(child, out);
    }
}

} // namespace

std::string ArgText(const char* text, const std::string& a)
{
    return QString::fromUtf8(text).arg(Q(a)).toStdString();
}

std::string ArgText(const char* text, const std::string& a, const std::string& b)
{
    return QString::fromUtf8(text).arg(Q(a), Q(b)).toStdString();
}

std::string ArgText(const char* text, const std::string& a, const std::string& b, const std::string& c,
                    const std::string& d)
{
    return QString::fromUtf8(text).arg(Q(a), Q(b), Q(c), Q(d)).toStdString();
}

std::string RemoveThroughFirst(const std::string& text, const std::string& marker)
{
    const std::string::size_type at = text.find(marker);
    return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

std::vector<MaterialPathPair> MakeRelativeMaterialPaths(const std::vector<Selka2Object*>& objects,
                                                        Selka2Object* root)
{
    std::vector<MaterialPathPair> pairs;
    const std::string rootPath = root ? root->GetPath() : std::string();
    for (Selka2Object* object : objects) {
        if (!dynamic_cast<KfOoWaveform*>(object) && !dynamic_cast<KfOoMIDI*>(object))
            continue;
        const std::string path = object->GetPath();
        std::string relative = rootPath.empty() ? std::string() : RemoveThroughFirst(path, rootPath);
        if (relative.empty())
            throw std::runtime_error(ArgText("Incomplete path. Relative path conversion failed. \"%1\"", path));
        pairs.push_back({object, std::move(relative)});
    }
    return pairs;
}

std::string GetWorkUnitMaterialDirectory(KfCoreManager* coreManager, KfOoWorkUnit* workUnit,
                                         bool usesOwnMaterialInfo)
{
    const std::string projectDirectory = ProjectDirectory(coreManager);
    if (usesOwnMaterialInfo && workUnit) {
        auto* folder = dynamic_cast<KfOoWorkUnitFolder*>(workUnit->GetParent());
        if (!folder)
            return std::string();
        return folder->GetFolderAbsolutePath() + "/" + workUnit->GetName() + "/" + "Materials";
    }
    return projectDirectory.empty() ? projectDirectory : projectDirectory + "/" + "Materials";
}

std::string GetSoundInstrumentMaterialDirectory(KfCoreManager* coreManager, KfOoSoundProgramBank* bank)
{
    const std::string projectDirectory = ProjectDirectory(coreManager);
    if (projectDirectory.empty() || !bank)
        return std::string();
    return projectDirectory + "/SoundInstrumentsFolder/" + bank->GetName() + "/Materials";
}

bool CheckLinkMaterialOfWaveformRegion(KfCoreManager* coreManager, KfOoCueSynthWaveform* region,
                                       Selka2Object* material, const ErrorCallback& onError)
{
    if (!coreManager || !region)
        return false;
    std::string error;
    if (!material) {
        error = ArgText("Cannot \"None\" the Link Material in a Waveform Region. path: \"%1\"", region->GetPath());
    } else if (typeid(*material) != typeid(KfOoWaveform)) {
        error = ArgText("Cannot set other than Material as Link Material of a waveform regions. path: \"%1\", "
                    "material path: \"%2\"",
                    region->GetPath(), material->GetPath());
    } else {
        auto* workUnit = Selka::FindAncestorOf<KfOoWorkUnit>(region, true, false);
        KfOoMaterialInfoFile* regionInfo =
            workUnit ? KfSearchObjectUtility::GetMaterialInfoFileFor(workUnit, coreManager->GetRootObject())
                     : nullptr;
        auto* materialInfo = Selka::FindAncestorOf<KfOoMaterialInfoFile>(material, true, false);
        if (regionInfo && regionInfo == materialInfo)
            return true;
        error = ArgText("Cannot change to a Material in a different Material Info. path: \"%1\", material path: \"%2\"",
                    region->GetPath(), material->GetPath());
    }
    if (onError)
        onError(error);
    else
        coreManager->SendLogs(nullptr, KfLogError, error);
    return false;
}

bool AnalyzeWaveformInformation(const std::vector<Selka2Object*>& objects, KfCoreManager* coreManager,
                                Core::ComponentBase* sender)
{
    if (objects.empty() || !coreManager)
        return false;
    std::vector<KfOoWaveform*> waveforms;
    for (Selka2Object* object : objects) {
        if (auto* waveform = dynamic_cast<KfOoWaveform*>(object))
            waveforms.push_back(waveform);
        else if (object && !dynamic_cast<KfOoMIDI*>(object))
            CollectExactWaveforms(object, waveforms);
    }
    if (waveforms.empty())
        return true;
    KfAudioFileUtility::AnalyzeAudio_RunAll(waveforms, coreManager, {});
    const std::vector<std::string> errors = KfAudioFileUtility::AnalyzeAudio_TakeErrors();
    if (!errors.empty()) {
        coreManager->SendLogs(sender, KfLogError, "Failed to anlyze of waveform infomation.");
        for (const std::string& error : errors)
            coreManager->SendLogs(sender, KfLogError, error);
    }
    for (const auto& [code, path] : KfAudioFileUtility::AnalyzeAudio_GetResultCodes()) {
        if (code == KfAudioFileUtility::LoopCorrected) {
            coreManager->SendLogs(sender, KfLogWarning,
                                  "Corrected loop information of Waveform-Material.\n"
                                  "Please check the contents of the log for details.");
            break;
        }
    }
    return errors.empty();
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore::Utils
