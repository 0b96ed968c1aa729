// The object creation dialogs, each run through the windowed runner as
// object creation runs it, the selection dialogs, and object creation
// itself with its dialog.
#include <sstream>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "editing/KfCreationDialogInputs.h"
#include "editing/KfObjectCreation.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/objects/Selka2Manager.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "framework/objects/Undo/ISelka2UndoCommand.h"
#include "framework/objects/Undo/Selka2UndoManager.h"
#include "model/KfObjectTreeSearch.h"
#include "project/KfModelIncludes.h"
#include "tools/kf_dialog_shot/DialogShotSession.h"
#include "tools/kf_dialog_shot/ShotCatalogue.h"
#include "views/KfSelectableObjectDialog.h"
#include "views/KfWidgetCreationDialogRunner.h"

namespace QivDialogShot {

namespace {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;
namespace KfView = Qivx::Zel2::QivKestoForge::KfView;
using Qivx::Selka::Selka2Object;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The object at the argument's path from the root ("/Root/Folder/Name").
Selka2Object* ObjectAt(DialogShotSession& session, const char* key)
{
    const std::string path = session.Argument(key);
    return path.empty() || !session.Root() ? nullptr : Qivx::Selka::FindObjectByPath(session.Root(), path);
}

QString NameOf(Selka2Object* object) { return object ? Text(object->GetName()) : QStringLiteral("(none)"); }

KfCore::KfCreationDialogContext Context(DialogShotSession& session) { return {&session.Core(), nullptr}; }

KfView::KfWidgetCreationDialogRunner& Runner() { return KfView::WidgetCreationDialogRunner(); }

// 1 for an accepted dialog, whose values are the outputs; 0 for a rejected one.
template <class Choice, class Report>
int Answer(DialogShotSession& session, const std::optional<Choice>& choice, Report report)
{
    session.SetOutput("accepted", choice.has_value());
    if (!choice)
        return 0;
    report(*choice);
    return 1;
}

int ShowAddMarker(DialogShotSession& session)
{
    const KfCore::KfMarkerDialogInput input = KfCore::MakeMarkerDialogInput(
        &session.Core(), ObjectAt(session, "parent"), std::stod(session.Argument("position", "0")));
    return Answer(session, Runner().RunAddMarker(Context(session), input), [&](const KfCore::KfMarkerChoice& choice) {
        session.SetOutput("type", Text(Qivx::GetClassName(choice.type)));
        session.SetOutput("name", Text(choice.name));
        session.SetOutput("startTime", choice.startTime);
        session.SetOutput("endTime", choice.endTime);
        session.SetOutput("infiniteLoop", choice.infiniteLoop);
        session.SetOutput("loopCount", choice.loopCount);
        session.SetOutput("callbackId", choice.callbackId);
        session.SetOutput("callbackTag", Text(choice.callbackTag));
    });
}

int ShowCreateSoundProgramBank(DialogShotSession& session)
{
    KfCore::KfSoundProgramBankDialogInput input =
        KfCore::MakeSoundProgramBankDialogInput(ObjectAt(session, "parent"), session.Argument("name", "SoundProgramBank"));
    for (const std::string& name : SplitList(session.Argument("banks")))
        input.existingNames.push_back(name);
    return Answer(session, Runner().RunCreateSoundProgramBank(Context(session), input),
                  [&](const KfCore::KfSoundProgramBankChoice& choice) {
                      session.SetOutput("name", Text(choice.name));
                      session.SetOutput("programs", choice.programs);
                  });
}

int ShowAddMixerTaven(DialogShotSession& session)
{
    const KfCore::KfMixerTavenDialogInput input{ObjectAt(session, "parent"), session.Argument("name", "MixerTaven"),
                                                session.Argument("graph") == "1"};
    return Answer(session, Runner().RunAddMixerTaven(Context(session), input),
                  [&](const KfCore::KfAddMixerTavenChoice& choice) {
                      session.SetOutput("name", Text(choice.name));
                      session.SetOutput("control", NameOf(choice.control));
                      session.SetOutput("bus", NameOf(choice.bus));
                      session.SetOutput("graphType", choice.graphType);
                      session.SetOutput("busSend", choice.busLink ? NameOf(choice.busLink->GetBusSend()) : "(none)");
                  });
}

int ShowAddTaven(DialogShotSession& session)
{
    const KfCore::KfTavenDialogInput input{ObjectAt(session, "parent"), session.Argument("name", "TAVEN")};
    return Answer(session, Runner().RunAddTaven(Context(session), input), [&](const KfCore::KfAddTavenChoice& choice) {
        const bool plugin = choice.graphType == 55 && choice.midiOrParameter >= 128;
        session.SetOutput("name", Text(choice.name));
        session.SetOutput("control", NameOf(choice.control));
        session.SetOutput("graphType", choice.graphType);
        session.SetOutput("isPluginParameter", plugin);
        session.SetOutput("parameterIndex", plugin ? choice.midiOrParameter - 128 : choice.midiOrParameter);
        session.SetOutput("graphName", Text(choice.busName));
    });
}

int ShowCreateExternalCueLink(DialogShotSession& session)
{
    auto* project = KfCore::FindChildObject<KfCore::KfOoProjectV2>(session.Root(), false, false);
    // How the project identifies cues of other cue sheets: "id" or "name".
    if (project && !session.Argument("linkType").empty())
        project->SetExternalCueSynthLinkType(session.Argument("linkType") == "name"
                                                 ? KfCore::KfOoProjectV2::ExternalCueSynthLinkType::Name
                                                 : KfCore::KfOoProjectV2::ExternalCueSynthLinkType::Id);
    return Answer(session, Runner().RunCreateExternalCueLink(Context(session), {project}),
                  [&](const KfCore::KfExternalCueLinkChoice& choice) {
                      session.SetOutput("cueName", Text(choice.cueName));
                      session.SetOutput("cueId", choice.cueId);
                      session.SetOutput("cueSheet", NameOf(choice.cueSheet));
                      session.SetOutput("length", choice.lengthMs);
                  });
}

int ShowCreateWorkUnit(DialogShotSession& session)
{
    const KfCore::KfWorkUnitDialogInput input =
        KfCore::MakeWorkUnitDialogInput(&session.Core(), session.Argument("name", "WorkUnit"));
    QJsonArray existing;
    for (const std::string& name : input.existingNames)
        existing.append(Text(name));
    session.SetOutput("existingNames", existing);
    return Answer(session, Runner().RunCreateWorkUnit(Context(session), input),
                  [&](const KfCore::KfWorkUnitChoice& choice) {
                      session.SetOutput("name", Text(choice.name));
                      session.SetOutput("busMapPath", Text(choice.busMapPath));
                      session.SetOutput("manageMaterialsLocally", choice.manageMaterialsLocally);
                  });
}

int ShowAddLanguageSetting(DialogShotSession& session)
{
    const KfCore::KfLanguageSettingDialogInput input =
        KfCore::MakeLanguageSettingDialogInput(ObjectAt(session, "parent"), session.Argument("name", "Language"));
    return Answer(session, Runner().RunAddLanguageSetting(Context(session), input),
                  [&](const KfCore::KfLanguageSettingChoice& choice) {
                      session.SetOutput("name", Text(choice.name));
                      session.SetOutput("referenceFolderName", Text(choice.referenceFolderName));
                      session.SetOutput("outputFolderName", Text(choice.outputFolderName));
                  });
}

int ShowCreateSelectorLabel(DialogShotSession& session)
{
    auto* selector = dynamic_cast<KfCore::KfOoSelector*>(ObjectAt(session, "selector"));
    const KfCore::KfSelectorLabelDialogInput input{selector, session.Argument("name", "SelectorLabel"),
                                                   !Qivx::Selka::FindChildOf<KfCore::KfOoSelectorLabel>(selector)};
    return Answer(session, Runner().RunCreateSelectorLabel(Context(session), input),
                  [&](const KfCore::KfSelectorLabelChoice& choice) {
                      session.SetOutput("name", Text(choice.name));
                      session.SetOutput("setToDefault", choice.setToDefault);
                  });
}

template <class T>
std::vector<T*> Named(Selka2Object* root, const std::string& names)
{
    std::vector<T*> chosen;
    for (const std::string& name : SplitList(names))
        for (T* object : KfCore::FindChildObjects<T>(root, true, true))
            if (object->GetName() == name)
                chosen.push_back(object);
    return chosen;
}

int ShowEditCategories(DialogShotSession& session)
{
    KfView::DialogEditCategories dialog(session.Root(),
                                        Named<KfCore::KfOoCategory>(session.Root(), session.Argument("selected")),
                                        std::stoi(session.Argument("limit", "2")));
    const int result = session.RunModal(dialog);
    QJsonArray chosen;
    for (KfCore::KfOoCategory* category : dialog.GetSelectedCategories())
        chosen.append(Text(category->GetName()));
    session.SetOutput("selected", chosen);
    session.SetOutput("acceptedByButton", dialog.IsAcceptedByButton());
    return result;
}

int ShowLanguageSelector(DialogShotSession& session)
{
    const auto languages = KfCore::FindChildObjects<KfCore::KfOoLanguageSetting>(session.Root(), true, true);
    KfView::DialogLanguageSelector dialog(
        languages, Named<KfCore::KfOoLanguageSetting>(session.Root(), session.Argument("checked")));
    const int result = session.RunModal(dialog);
    QJsonArray chosen;
    for (KfCore::KfOoLanguageSetting* language : dialog.GetSelectedLanguages())
        chosen.append(Text(language->GetName()));
    session.SetOutput("selected", chosen);
    return result;
}

// CreateObjectUtility with its dialog, as the windowed program's creation
// commands run it; the outputs describe what was made and the undo steps
// it took, and "undo=1" undoes the last step afterwards.
int CreateObject(DialogShotSession& session)
{
    Selka2Object* parent = ObjectAt(session, "parent");
    const Qivx::TypeInfo& type = Qivx::GetTypeInfoByName("Qivx.QivKestoForge.KfCore." + session.Argument("type"));
    auto& undo = *session.Core().GetSelka2Manager()->GetUndoManager();
    const std::size_t before = undo.GetHistory().size();
    Selka2Object* made =
        KfCore::CreateObjectUtility(&session.Core(), parent, type, Text(session.Argument("name", "New")), -1,
                                    std::stod(session.Argument("position", "0")), nullptr, nullptr);
    session.SetOutput("created", made != nullptr);
    session.SetOutput("undoSteps", static_cast<int>(undo.GetHistory().size() - before));
    if (made) {
        session.SetOutput("class", Text(made->GetTypeName()));
        session.SetOutput("name", Text(made->GetName()));
        session.SetOutput("parent", NameOf(made->GetParent()));
        if (auto* event = dynamic_cast<KfCore::KfOoEventBase*>(made)) {
            session.SetOutput("eventType", static_cast<int>(event->GetEventType()));
            session.SetOutput("startTime", event->GetEventStartTime());
        }
        if (auto* loop = dynamic_cast<KfCore::KfOoEventLoop*>(made)) {
            session.SetOutput("endTime", loop->GetEventEndTime());
            session.SetOutput("infiniteLoop", loop->GetInfinityLoopFlag());
            session.SetOutput("loopCount", static_cast<int>(loop->GetLoopCount()));
        }
    }
    // A target configuration's link to its preview setting: every map of
    // the user settings, "map=preset (target)".
    if (type.IsDerivedFrom(Qivx::TypeInfoOf<KfCore::KfOoTargetConfigBase>())) {
        QJsonArray maps;
        for (auto* map : KfCore::FindChildObjects<KfCore::KfOoTargetPreviewSettingMap>(session.Root(), true, true))
            maps.append(Text(map->GetName() + "=" +
                             (map->GetPreviewSettings() ? map->GetPreviewSettings()->GetName() : std::string("(none)")) +
                             " (" + (map->GetTargetConfig() ? map->GetTargetConfig()->GetName() : std::string("none")) +
                             ")"));
        session.SetOutput("previewSettingMaps", maps);
    }
    if (session.Argument("undo") == "1" && undo.GetCurrentCommand()) {
        undo.GetCurrentCommand()->Undo();
        session.SetOutput("childrenAfterUndo", parent ? Qivx::Selka::CountChildren(parent, false) : 0);
    }
    return made ? 1 : 0;
}

} // namespace

void RegisterCreationShots(ShotCatalogue& catalogue)
{
    catalogue.Add({"DialogAddMarker", "the marker dialog (args: parent, position)", true, ShowAddMarker});
    catalogue.Add({"DialogCreateSoundProgramBank",
                   "the sound program bank dialog (args: parent, banks: more existing names, name)", false,
                   ShowCreateSoundProgramBank});
    catalogue.Add({"DialogAddMixerTaven", "the mixer TAVEN dialog (args: parent, name, graph: 1 for graph mode)", true,
                   ShowAddMixerTaven});
    catalogue.Add({"DialogAddTaven", "the TAVEN dialog (args: parent, name)", true, ShowAddTaven});
    catalogue.Add({"DialogCreateExternalCueLink", "the external cue link dialog (args: linkType: id or name)", true,
                   ShowCreateExternalCueLink});
    catalogue.Add({"DialogCreateWorkUnit", "the work unit dialog (args: name)", true, ShowCreateWorkUnit});
    catalogue.Add({"DialogAddLanguageSetting", "the language setting dialog (args: parent, name)", true,
                   ShowAddLanguageSetting});
    catalogue.Add({"DialogCreateSelectorLabel", "the selector label dialog (args: selector, name)", true,
                   ShowCreateSelectorLabel});
    catalogue.Add({"DialogEditCategories", "the category selection (args: selected, limit)", true, ShowEditCategories});
    catalogue.Add({"DialogLanguageSelector", "the language selection (args: checked)", true, ShowLanguageSelector});
    catalogue.Add({"CreateObject", "object creation with its dialog (args: parent, type, name, position, undo)", true,
                   CreateObject});
}

} // namespace QivDialogShot
