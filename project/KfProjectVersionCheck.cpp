#include "project/KfProjectReader.h"

#include "project/KfModelIncludes.h"
#include "project/KfProjectTexts.h"
#include "project/KfProjectVersions.h"
#include "project/core/KfCoreManager.h"

namespace Qivx::Zel2::QivKestoForge::KfCore {

namespace {

// The names from the nearest path root down to the object, "/"-separated,
// without the leading "/".
std::string PathOfNames(Selka::Selka2Object* object)
{
    std::string path;
    if (auto* base = dynamic_cast<KfOoBase*>(object))
        path = base->GetToolObjectPath();
    else if (object)
        path = object->GetPath();
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    return path;
}

} // namespace

int KfProjectReader::CheckFileVersion(Selka::Selka2Object* object, const std::string& path)
{
    auto* info = dynamic_cast<IKfOoFileInfo*>(object);
    if (!info)
        return 0;
    const std::string writer = info->GetVersionInfoV3().empty() ? info->GetVersionInfo() : info->GetVersionInfoV3();
    const std::string format = info->GetFormatVersion();
    const std::string current = GetCheckedFormatVersion(object->GetTypeInfo());
    const std::string shownWriter = writer.empty() ? TranslateProjectText("Unknown") : writer;
    const std::string header = FillArguments(TranslateProjectText("[Reader] %1"), {PathOfNames(object)});

    int result = 0;
    // A version text with more digits than the comparison's number holds
    // comes from a damaged file: it is treated as written by an unknown,
    // unsupported tool rather than compared.
    if (CompareVersionStrings(writer, kOldestSupportedToolVersion, 0) < 0 || IsVersionTextOutOfRange(writer) ||
        IsVersionTextOutOfRange(format)) {
        Log(KfLogError, header);
        Log(KfLogError,
            FillArguments(TranslateProjectText("Projects under %1 are unsupported. Version of loaded project %2. \n"
                                               "Please download \"QIV Kesto Forge Project Updater\" from the "
                                               "support site and convert it."),
                          {kOldestSupportedToolVersion, shownWriter}));
        result = KfLoadFlagUnsupported;
    } else if (CompareVersionStrings(format, current, 0) < 0) {
        Log(KfLogWarning, header);
        Log(KfLogWarning, FillArguments(TranslateProjectText("You are about to load an under format file created "
                                                             "with KestoForge %1. The current KestoForge version "
                                                             "is %2."),
                                        {shownWriter, kToolVersion}));
        Log(KfLogWarning, TranslateProjectText("Once saved it can not be read with the old KestoForge."));
        info->SetIsEdited(true);
        result = KfLoadFlagOlderFormat;
    } else if (CompareVersionStrings(format, current, 0) > 0) {
        Log(KfLogError, header);
        Log(KfLogError,
            FillArguments(TranslateProjectText("%1 is created with a newer version (%2) than KestoForge being used."),
                          {object->GetName(), shownWriter}));
        Log(KfLogError, FillArguments(TranslateProjectText("Format version of loaded file %1."), {format}));
        Log(KfLogError, FillArguments(TranslateProjectText("Current format version %1."), {current}));
        Log(KfLogError,
            TranslateProjectText("If you save it, the file will be damaged. disable the save function."));
        Log(KfLogError, TranslateProjectText("If continue work, Please open the latest tool."));
        result = KfLoadFlagNewerFormat;
    }
    loadFlags_ |= result;
    if (core_ && !path.empty())
        core_->GetFileMarks().Mark(path, result);
    return result;
}

} // namespace Qivx::Zel2::QivKestoForge::KfCore
