#include "build/orchestration/descriptions/KfMakeKcfJsonFile.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include "build/orchestration/descriptions/KfJsonDescription.h"
#include "framework/utilities/FileUtility.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"

using Qivx::SprockQt::FileUtility;

namespace Qivx::Zel2::QivKestoForge::KfMakeBinary {

using namespace KfCore;

namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

QJsonObject Named(const KfOoBase* object)
{
    return QJsonObject{{"Comment", ToQString(object->GetComment())}, {"Name", ToQString(object->GetName())}};
}

template <class T>
QJsonArray NamedList(const std::vector<T*>& objects)
{
    QJsonArray list;
    for (const T* object : objects)
        list.append(Named(object));
    return list;
}

} // namespace

bool KfMakeKestoFile::KfMakeKcfJsonFile::CreateKcfJsonFile(const std::string& path)
{
    QJsonObject config;
    {
        // A maker of its own, without a parent list: what the name check
        // reports belongs to the KCF's build, not to this file.
        KfMakeKestoFile maker(GetContext());
        config["Name"] = ToQString(FileUtility::GetFileNameWithoutExtension(maker.GetKcfFileName(GetProject())));
    }
    config["BuildDate"] = ToQString(Descriptions::BuildDateText());
    config["NumCategoriesPerPlayback"] = GetGlobalFolder() != nullptr ? GetGlobalFolder()->GetNumMaxCategories() : 0;
    config["NumCategories"] = static_cast<int>(GetCategories().size());
    config["NumTavenControls"] = static_cast<int>(GetTavenControls().size());
    config["NumGlobalTavens"] = static_cast<int>(GetGlobalTavens().size());
    config["NumVoiceLimitGroups"] = static_cast<int>(GetVoiceLimitGroups().size());
    config["NumDspBusSettings"] = static_cast<int>(GetDspSettings().size());
    int snapshots = 0;
    for (const auto& entry : GetSnapshots())
        snapshots += static_cast<int>(entry.second.size());
    config["NumDspBusSettingSnapshots"] = snapshots;
    // The runtime's count of bus lists, one per setting.
    config["NumDspBus"] = static_cast<int>(GetBuses().size());
    config["NumGameVariables"] = static_cast<int>(GetGameVariables().size());
    config["NumSelectors"] = static_cast<int>(GetSelectors().size());
    config["NumKavuns"] = static_cast<int>(GetKavuns().size());

    QJsonArray selectors;
    for (const auto& [selector, labels] : GetSelectors()) {
        QJsonObject object = Named(selector);
        object["Labels"] = NamedList(labels);
        const KfOoSelectorLabel* defaultLabel = selector->GetDefaultSelectorLabel();
        object["DefaultSelectorLabel"] = defaultLabel != nullptr ? ToQString(defaultLabel->GetName()) : QString();
        selectors.append(object);
    }
    config["Selector"] = selectors;

    QJsonArray controls;
    for (KfOoTavenControl* control : GetTavenControls()) {
        QJsonObject object = Named(control);
        // The position in its folder, which the runtime's control table uses.
        object["Id"] = control->GetParent() != nullptr ? control->GetIndex() : 0;
        controls.append(object);
    }
    config["TavenControl"] = controls;

    QJsonArray variables;
    for (const KfOoGameVariable* variable : GetGameVariables()) {
        QJsonObject object = Named(variable);
        object["Value"] = static_cast<double>(variable->GetInitValue());
        variables.append(object);
    }
    config["GameVariable"] = variables;

    QJsonArray tavens;
    for (const KfOoTaven* taven : GetGlobalTavens()) {
        QJsonObject object = Named(taven);
        object["TavenControl"] = ToQString(taven->GetTavenControlName());
        tavens.append(object);
    }
    config["GlobalTaven"] = tavens;

    QJsonArray categories;
    for (const auto& [group, members] : GetCategories()) {
        for (const KfOoCategory* category : members) {
            QJsonObject object = Named(category);
            object["Id"] = static_cast<double>(category->GetCategoryId());
            object["Group"] = ToQString(group->GetName());
            object["Volume"] = Descriptions::TruncatedLevel(category->GetVolume());
            categories.append(object);
        }
    }
    config["Category"] = categories;

    QJsonArray settings;
    for (KfOoDspSetting* setting : GetDspSettings()) {
        QJsonObject object{{"Comment", ToQString(setting->GetComment())},
                           {"BusSettingsName", ToQString(setting->GetName())}};
        const auto* snapshotList = GetSnapshots().Find(setting);
        const auto* busList = GetBuses().Find(setting);
        object["Snapshot"] = snapshotList != nullptr ? NamedList(*snapshotList) : QJsonArray();
        object["Bus"] = busList != nullptr ? NamedList(*busList) : QJsonArray();
        settings.append(object);
    }
    config["DspBusSettings"] = settings;
    config["Kavun"] = NamedList(GetKavuns());

    QJsonArray ports;
    for (const KfOoOutputPort* port : GetOutputPorts()) {
        QJsonObject object = Named(port);
        object["Type"] = static_cast<int>(port->GetOutputPortType());
        object["EnableMonauralMix"] = port->GetOutputPortEnableMonauralMix();
        ports.append(object);
    }
    config["OutputPort"] = ports;

    const std::string text = Descriptions::JsonDocumentText(config);
    if (Descriptions::IsSameApartFromBuildDate(path, text))
        return true;
    return SaveFile(path, text);
}

} // namespace Qivx::Zel2::QivKestoForge::KfMakeBinary
