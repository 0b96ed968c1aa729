// The preview-setting editor over the session's preview settings (which
// the "presets", "addresses", "interior" and "referenced" arguments shape).
#include <QJsonArray>
#include <QJsonObject>

#include "framework/reflection/ClassTypeInfo.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "tools/kf_dialog_shot/DialogShotSession.h"
#include "tools/kf_dialog_shot/ShotCatalogue.h"
#include "views/DialogEditPreviewSetting.h"

namespace QivDialogShot {

namespace {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;

QJsonArray DescribePresets(DialogShotSession& session)
{
    QJsonArray presets;
    for (auto* preset :
         KfCore::FindChildObjects<KfCore::KfOoTargetPreviewSettingDefault>(session.Core().GetPreviewSettings(), true, true)) {
        QJsonObject entry{{"name", QString::fromStdString(preset->GetName())},
                          {"class", QString::fromLatin1(preset->GetTypeName())},
                          {"address", QString::fromStdString(preset->GetIpAddress())}};
        if (auto* pc = dynamic_cast<KfCore::KfOoTargetPreviewSettingPc*>(preset))
            entry["interior"] = pc->GetIsConnectInteriorLibrary();
        presets.append(entry);
    }
    return presets;
}

int ShowEditPreviewSetting(DialogShotSession& session)
{
    const Qivx::TypeInfo& kind =
        Qivx::GetTypeInfoByName("Qivx.QivKestoForge.KfCore." + session.Argument("targetConfig", "KfOoTargetConfigPc"));
    KfCore::KfOoTargetPreviewSettingDefault* given = nullptr;
    for (auto* preset :
         KfCore::FindChildObjects<KfCore::KfOoTargetPreviewSettingDefault>(session.Core().GetPreviewSettings(), true, true))
        if (preset->GetName() == session.Argument("preset"))
            given = preset;
    Qivx::Zel2::QivKestoForge::DialogEditPreviewSetting dialog(&session.Core(), kind, given);
    QJsonArray deleted;
    QObject::connect(&dialog, &Qivx::Zel2::QivKestoForge::DialogEditPreviewSetting::DeletePreviewSetting,
                     [&deleted](KfCore::KfOoTargetPreviewSettingDefault* preset) {
                         // Still whole when the signal comes.
                         deleted.append(QString::fromStdString(preset->GetName()));
                     });
    const int result = session.RunModal(dialog);
    session.SetOutput("deleted", deleted);
    session.SetOutput("presets", DescribePresets(session));
    return result;
}

} // namespace

void RegisterSettingsShots(ShotCatalogue& catalogue)
{
    catalogue.Add({"DialogEditPreviewSetting",
                   "the preview-setting editor (args: targetConfig: class, preset: name; and the session's preset "
                   "arguments)",
                   false, ShowEditPreviewSetting});
}

} // namespace QivDialogShot
