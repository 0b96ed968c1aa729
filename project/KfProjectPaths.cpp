#include "project/KfProjectPaths.h"

#include "framework/utilities/FileUtility.h"
#include "model/KfOoProject.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

using SprockQt::FileUtility;

namespace {

std::string SiblingPath(const std::string& projectFilePath, const std::string& suffix)
{
    return GetProjectDirectory(projectFilePath) + "/" + GetProjectBaseName(projectFilePath) + suffix;
}

} // namespace

std::string GetProjectDirectory(const std::string& projectFilePath)
{
    return FileUtility::GetDirectoryPath(projectFilePath);
}

std::string GetProjectBaseName(const std::string& projectFilePath)
{
    return FileUtility::GetFileNameWithoutExtension(projectFilePath);
}

std::string GetGlobalsFilePath(const std::string& projectFilePath)
{
    return SiblingPath(projectFilePath, std::string(".") + kGlobalsFileExtension);
}

std::string GetMaterialInfoFilePath(const std::string& projectFilePath)
{
    return SiblingPath(projectFilePath, std::string(".") + kMaterialInfoFileExtension);
}

std::string GetBookmarksFilePath(const std::string& projectFilePath)
{
    return SiblingPath(projectFilePath, std::string(".") + kBookmarksFileExtension);
}

std::string GetUserSettingsFilePath(const std::string& projectFilePath)
{
    return GetUserSettingsFilePath(projectFilePath, FileUtility::GetUserName());
}

std::string GetUserSettingsFilePath(const std::string& projectFilePath, const std::string& userName)
{
    return SiblingPath(projectFilePath, "_" + userName + "." + kUserSettingsFileExtension);
}

std::string GetPresetFolderPath(const KfOoProjectV2* project)
{
    if (!project)
        return std::string();
    return FileUtility::GetDirectoryPath(project->GetProjectFilePath()) + "/Preset/";
}

std::string GetIRReverbFolderPath(const std::string& projectFilePath)
{
    return GetProjectDirectory(projectFilePath) + "/IRReverb";
}

std::string GetIRReverbProjectPath(const std::string& projectFilePath)
{
    return GetIRReverbFolderPath(projectFilePath) + "/IRReverb.irproj";
}

std::string GetCacheFolderPath(const std::string& projectFilePath) { return SiblingPath(projectFilePath, "_Cache"); }

std::string GetBackupFolderPath(const std::string& projectFilePath) { return SiblingPath(projectFilePath, "_Backup"); }

std::string GetLipSyncJsonFileName(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + "_lips.json";
}

std::string GetSoundInstrumentsFolderPath(const std::string& projectFilePath)
{
    return GetProjectDirectory(projectFilePath) + "/SoundInstrumentsFolder";
}

std::string GetSoundProgramBankFilePath(const std::string& projectFilePath, const std::string& bankName)
{
    return GetSoundInstrumentsFolderPath(projectFilePath) + "/" + bankName + "/" + bankName + "." +
           kSoundProgramBankFileExtension;
}

FileObjectNameProblem CheckFileObjectName(std::string_view name)
{
    if (name.empty())
        return FileObjectNameProblem::Empty;
    if (name == "." || name == "..")
        return FileObjectNameProblem::DotName;
    // A NUL or a separator, whichever comes first, is named before any
    // other control character.
    bool control = false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > ':' && c != '\\')
            continue;
        if (c == '\0')
            return FileObjectNameProblem::NulCharacter;
        if (c == '/' || c == '\\' || c == ':')
            return FileObjectNameProblem::Separator;
        control = control || byte < 0x20;
    }
    return control ? FileObjectNameProblem::ControlCharacter : FileObjectNameProblem::None;
}

std::string PrintableText(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return text;
}

bool IsValidFileObjectName(std::string_view name) { return CheckFileObjectName(name) == FileObjectNameProblem::None; }

std::string DescribeFileObjectNameProblem(const std::string& what, const std::string& name)
{
    std::string reason;
    switch (CheckFileObjectName(name)) {
    case FileObjectNameProblem::None:
        return std::string();
    case FileObjectNameProblem::Empty:
        reason = "is empty";
        break;
    case FileObjectNameProblem::Separator:
        reason = "holds \"/\", \"\\\" or \":\"";
        break;
    case FileObjectNameProblem::NulCharacter:
        reason = "holds a NUL character";
        break;
    case FileObjectNameProblem::ControlCharacter:
        reason = "holds a control character";
        break;
    case FileObjectNameProblem::DotName:
        reason = "is \".\" or \"..\"";
        break;
    }
    return "The " + what + " name \"" + PrintableText(name) + "\" " + reason + " and cannot be used as a file name.";
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
