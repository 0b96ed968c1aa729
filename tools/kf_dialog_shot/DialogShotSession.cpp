#include "tools/kf_dialog_shot/DialogShotSession.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QAction>
#include <QMenu>
#include <QPixmap>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sstream>
#include <utility>

#include "editing/KfProjectObjectCreators.h"
#include "model/KfObjectTreeSearch.h"
#include "editing/ProjectUtility.h"
#include "project/KfModelIncludes.h"
#include "project/KfSearchObjectUtility.h"
#include "project/core/KfCoreComponent.h"
#include "project/core/KfCoreEventArgs.h"
#include "framework/reflection/ClassTypeInfo.h"
#include "tools/kf_dialog_shot/WidgetTree.h"
#include "views/KfViewsStartup.h"
#include "views/KfWidgetQuestionPrompt.h"

namespace QivDialogShot {

namespace KfCore = Qivx::Zel2::QivKestoForge::KfCore;

// The harness's answers: scripted where the script speaks, the safe answer
// where it does not; every question is recorded. Dialogs run through the
// session, so that their steps apply and their states are captured.
class ShotPrompt final : public Qivx::Zel2::QivKestoForge::KfView::KfWidgetQuestionPrompt {
public:
    explicit ShotPrompt(DialogShotSession& session) : session_(session) {}

    KfCore::KfPromptAnswer Ask(const KfCore::KfPromptQuestion& question) override
    {
        QJsonArray buttons;
        for (const std::string& button : question.buttons)
            buttons.append(QString::fromStdString(button));
        session_.RecordQuestion({{"kind", "message"},
                                 {"icon", static_cast<int>(question.icon)},
                                 {"title", QString::fromStdString(question.title)},
                                 {"text", QString::fromStdString(question.text)},
                                 {"buttons", buttons}});
        KfCore::KfPromptAnswer answer;
        answer.button = question.safeButton;
        answer.checkBoxChecked = question.checkBoxChecked;
        const QJsonValue scripted = session_.NextAnswer("answers");
        if (scripted.isDouble())
            answer.button = scripted.toInt();
        for (std::size_t i = 0; scripted.isString() && i < question.buttons.size(); ++i)
            if (QString::fromStdString(question.buttons[i]) == scripted.toString())
                answer.button = static_cast<int>(i);
        return answer;
    }

    bool AskText(const std::string& title, const std::string& label, std::string& text) override
    {
        session_.RecordQuestion({{"kind", "text"}, {"title", QString::fromStdString(title)},
                                 {"text", QString::fromStdString(label)}});
        const QJsonValue scripted = session_.NextAnswer("texts");
        text = scripted.toString().toStdString();
        return scripted.isString();
    }

    std::string AskPath(const KfCore::KfPathQuestion& question) override
    {
        session_.RecordQuestion({{"kind", "path"},
                                 {"chooser", static_cast<int>(question.kind)},
                                 {"title", QString::fromStdString(question.title)},
                                 {"startPath", QString::fromStdString(question.startPath)}});
        return session_.NextAnswer("paths").toString().toStdString();
    }

    int RunDialog(QDialog& dialog) override { return session_.RunModal(dialog); }

private:
    DialogShotSession& session_;
};

std::vector<std::string> SplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::stringstream stream(text);
    for (std::string item; std::getline(stream, item, ',');)
        if (!item.empty())
            items.push_back(item);
    return items;
}

namespace {

// Keeps the code of every common event the run sends.
class CommonEventRecorder final : public KfCore::KfCoreComponent {
public:
    explicit CommonEventRecorder(QJsonArray& codes) : codes_(codes) {}
    std::string GetName() const override { return "CommonEventRecorder"; }
    void SetName(const std::string&) override {}
    const Qivx::TypeInfo& GetTypeInfo() const override { return Qivx::TypeInfoOf<CommonEventRecorder>(); }
    void OnCommonEvent(Qivx::Core::ComponentBase*, KfCore::KfCommonEventArgs* event) override
    {
        codes_.append(event->GetCode());
    }

private:
    QJsonArray& codes_;
};

// "Key<separator>Value" split at the first separator.
std::pair<std::string, std::string> SplitPair(const std::string& item, char separator)
{
    const std::size_t at = item.find(separator);
    return at == std::string::npos ? std::pair{item, std::string()}
                                   : std::pair{item.substr(0, at), item.substr(at + 1)};
}

// Lets what the last input started happen: queued signals, layouts, paints.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

Qt::Key KeyOf(const QString& name)
{
    static const std::pair<const char*, Qt::Key> kNames[] = {
        {"Escape", Qt::Key_Escape}, {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Tab", Qt::Key_Tab},
        {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},     {"Space", Qt::Key_Space}, {"Backspace", Qt::Key_Backspace},
    };
    for (const auto& [text, key] : kNames)
        if (name == QLatin1String(text))
            return key;
    const QKeySequence sequence = QKeySequence::fromString(name);
    return sequence.isEmpty() ? Qt::Key_unknown : static_cast<Qt::Key>(sequence[0] & ~Qt::KeyboardModifierMask);
}

// The item at the path of texts ("Group/Item") gets the check state.
void CheckTreeItem(QTreeWidget& tree, const QString& path, bool checked)
{
    QTreeWidgetItem* item = nullptr;
    for (const QString& text : path.split(QLatin1Char('/'))) {
        const int count = item ? item->childCount() : tree.topLevelItemCount();
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* candidate = item ? item->child(i) : tree.topLevelItem(i);
            if (candidate->text(0) == text)
                found = candidate;
        }
        if (!found)
            return;
        item = found;
    }
    if (item)
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

DialogShotSession::DialogShotSession(Options options)
    : options_(std::move(options)), prompt_(std::make_unique<ShotPrompt>(*this))
{
    QDir().mkpath(QString::fromStdString(options_.outputFolder));
    core_.Initialize();
    core_.SetCommandLineMode(false);
    core_.SetToolConfig(&toolConfig_);
    // The preview settings a first run of the program has: one preset of
    // each class, named after it.
    previewSettings_.folder = new KfCore::KfOoTargetPreviewSettingFolder();
    previewSettings_.folder->SetName("PreviewSetting");
    for (const Qivx::TypeInfo& type :
         {Qivx::TypeInfoOf<KfCore::KfOoTargetPreviewSettingPc>(), Qivx::TypeInfoOf<KfCore::KfOoTargetPreviewSettingPs4>(),
          Qivx::TypeInfoOf<KfCore::KfOoTargetPreviewSettingXboxOne>(),
          Qivx::TypeInfoOf<KfCore::KfOoTargetPreviewSettingAndroid>(),
          Qivx::TypeInfoOf<KfCore::KfOoTargetPreviewSettingiPhone>(),
          Qivx::TypeInfoOf<KfCore::KfOoTargetPreviewSettingPublic>(),
          Qivx::TypeInfoOf<KfCore::KfOoTargetPreviewSettingWebGl>(),
          Qivx::TypeInfoOf<KfCore::KfOoTargetPreviewSettingSwitch>()})
        KfCore::Utils::CreateObject_KfOoTargetPreviewSetting(previewSettings_.folder, type, "");
    core_.SetPreviewSettings(previewSettings_.folder);
    core_.SetLogSink([this](int level, const std::string& text) {
        log_.append(QJsonArray{level, QString::fromStdString(text)});
    });
    Qivx::Zel2::QivKestoForge::KfView::AttachViews(core_);
    core_.SetPrompt(prompt_.get());
    eventRecorder_ = std::make_unique<CommonEventRecorder>(commonEvents_);
    core_.RegisterComponent(eventRecorder_.get());
}

DialogShotSession::~DialogShotSession()
{
    core_.UnregisterComponent(eventRecorder_.get());
    core_.SetPrompt(nullptr);
    core_.SetLogSink({});
    core_.SetToolConfig(nullptr);
    core_.SetPreviewSettings(nullptr);
}

DialogShotSession::PreviewSettingsOwner::~PreviewSettingsOwner() { Qivx::Selka::DeleteTree(folder); }

Qivx::Selka::Selka2Object* DialogShotSession::Root() { return core_.GetRootObject(); }

bool DialogShotSession::LoadProject(std::string& message)
{
    if (!KfCore::ProjectUtility::LoadProject(options_.projectPath, &core_, nullptr, message))
        return false;
    KfCore::Utils::IncludeWorkUnit(&core_, KfCore::KfSearchObjectUtility::GetAllWorkUnitFiles(Root()), nullptr,
                                   nullptr);
    return true;
}

void DialogShotSession::ApplyPreviewSettingArguments()
{
    const auto preset = [this](const std::string& name) -> KfCore::KfOoTargetPreviewSettingDefault* {
        for (auto* found : KfCore::FindChildObjects<KfCore::KfOoTargetPreviewSettingDefault>(previewSettings_.folder, true, true))
            if (found->GetName() == name)
                return found;
        return nullptr;
    };
    for (const std::string& item : SplitList(Argument("presets"))) {
        const auto [className, name] = SplitPair(item, ':');
        KfCore::Utils::CreateObject_KfOoTargetPreviewSetting(
            previewSettings_.folder, Qivx::GetTypeInfoByName("Qivx.QivKestoForge.KfCore." + className), name);
    }
    for (const std::string& item : SplitList(Argument("addresses")))
        if (auto* found = preset(SplitPair(item, '=').first))
            found->SetIpAddress(SplitPair(item, '=').second);
    for (const std::string& item : SplitList(Argument("interior"))) {
        auto* found = preset(SplitPair(item, '=').first);
        const bool interior = SplitPair(item, '=').second == "1";
        if (auto* pc = dynamic_cast<KfCore::KfOoTargetPreviewSettingPc*>(found))
            pc->SetIsConnectInteriorLibrary(interior);
        else if (auto* shared = dynamic_cast<KfCore::KfOoTargetPreviewSettingPublic*>(found))
            shared->SetIsConnectInteriorLibrary(interior);
    }
    auto* settings = Root() ? KfCore::FindChildObject<KfCore::KfOoUserSettings>(Root(), false, false) : nullptr;
    for (const std::string& item : SplitList(Argument("referenced"))) {
        const auto [presetName, targetName] = SplitPair(item, ':');
        KfCore::KfOoTargetConfigBase* target = nullptr;
        for (auto* found : KfCore::FindChildObjects<KfCore::KfOoTargetConfigBase>(Root(), true, true))
            if (found->GetName() == targetName)
                target = found;
        KfCore::KfOoTargetPreviewSettingDefault* setting = preset(presetName);
        if (!settings || !target || !setting)
            continue;
        Qivx::Selka::Selka2Object* folder =
            KfCore::FindChildObject<KfCore::KfOoTargetPreviewSettingMapFolder>(settings, false, false);
        if (!folder) {
            folder = new KfCore::KfOoTargetPreviewSettingMapFolder();
            folder->SetName("TargetPreviewSettingMaps");
            Qivx::Selka::AppendChild(settings, folder);
        }
        auto* map = new KfCore::KfOoTargetPreviewSettingMap();
        map->SetName(target->GetName());
        map->SetTargetConfig(target);
        map->SetTargetConfigUniqId(target->GetOoUniqId());
        map->SetPreviewSettings(setting);
        map->SetPreviewSettingsUniqId(setting->GetOoUniqId());
        Qivx::Selka::AppendChild(folder, map);
    }
}

std::string DialogShotSession::Argument(const std::string& key, const std::string& fallback) const
{
    const auto found = options_.arguments.find(key);
    return found != options_.arguments.end() ? found->second : fallback;
}

QJsonValue DialogShotSession::NextAnswer(const char* list)
{
    const QJsonArray answers = options_.script.value(QLatin1String(list)).toArray();
    int& position = answerPositions_[list];
    return position < answers.size() ? answers.at(position++) : QJsonValue();
}

QString DialogShotSession::CaptureName(const QString& objectName)
{
    const int run = ++dialogRuns_[objectName];
    return run == 1 ? objectName : objectName + QStringLiteral("-%1").arg(run);
}

void DialogShotSession::Capture(QWidget& widget, const QString& name)
{
    Settle();
    CaptureAsIs(widget, name);
}

void DialogShotSession::CaptureAsIs(QWidget& widget, const QString& name)
{
    QWidget* window = widget.window();
    const QString base = QDir(QString::fromStdString(options_.outputFolder)).filePath(name);
    QFile tree(base + QStringLiteral(".json"));
    if (tree.open(QIODevice::WriteOnly | QIODevice::Truncate))
        tree.write(QJsonDocument(DescribeWidgetTree(window)).toJson(QJsonDocument::Indented));
    window->grab().save(base + QStringLiteral(".png"));
    for (const QJsonValue& known : captures_)
        if (known.toString() == name)
            return;
    captures_.append(name);
}

int DialogShotSession::RunModal(QDialog& dialog, const std::function<void(std::function<void()> ready)>& whenReady)
{
    const QString objectName = dialog.objectName().isEmpty()
                                   ? QString::fromLatin1(dialog.metaObject()->className())
                                   : dialog.objectName();
    const QString name = CaptureName(objectName);
    std::function<void()> begin = [this, &dialog, name, objectName] {
        RunSteps(dialog, objectName, name);
        if (!dialog.isVisible())
            return;
        const QString end = options_.script.value("dialogs").toObject().value(objectName).toObject().value("end")
                                .toString(QStringLiteral("close"));
        if (end == QLatin1String("accept"))
            dialog.accept();
        else if (end == QLatin1String("reject"))
            dialog.reject();
        if (end != QLatin1String("wait") && dialog.isVisible())
            dialog.done(QDialog::Rejected);
    };
    if (whenReady)
        whenReady(std::move(begin));
    else
        QTimer::singleShot(0, &dialog, std::move(begin));
    return dialog.exec();
}

int DialogShotSession::ShowWidget(QWidget& widget, QSize size)
{
    std::unique_ptr<QWidget> host;
    if (!widget.isWindow()) {
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("host"));
        auto* layout = new QVBoxLayout(host.get());
        layout->addWidget(&widget);
        layout->addStretch();
        if (size.isValid())
            host->resize(size);
        host->show();
    } else {
        widget.show();
    }
    const QString objectName = widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                                             : widget.objectName();
    RunSteps(widget, objectName, CaptureName(objectName));
    if (host) {
        // The widget stays its caller's.
        host->layout()->removeWidget(&widget);
        widget.setParent(nullptr);
    }
    return 0;
}

void DialogShotSession::RunSteps(QWidget& widget, const QString& objectName, const QString& name)
{
    const QJsonObject dialog = options_.script.value("dialogs").toObject().value(objectName).toObject();
    const QJsonArray steps = dialog.value("steps").toArray();
    const bool driven = dialog.value("end").toString() == QLatin1String("wait");
    // Without a turn of the event loop the other thread stops at its next
    // call to the dialog, so the steps find it where the first shot did.
    if (driven)
        CaptureAsIs(widget, name);
    else
        Capture(widget, name);
    for (const QJsonValue& step : steps) {
        if (!widget.window()->isVisible())
            break;
        ApplyStep(widget, step.toObject(), name);
        if (driven) {
            // What the step did is all there is to show: a turn of the event
            // loop would let the other thread answer first (a build that
            // answers its cancel closes its dialog).
            if (widget.window()->isVisible())
                CaptureAsIs(widget, name);
            continue;
        }
        Settle();
        if (widget.window()->isVisible())
            Capture(widget, name);
    }
}

void DialogShotSession::ApplyStep(QWidget& window, const QJsonObject& step, const QString& name)
{
    const auto find = [&window](const QString& objectName) -> QWidget* {
        if (objectName.isEmpty() || objectName == window.objectName())
            return &window;
        return window.findChild<QWidget*>(objectName);
    };
    if (step.contains("wait_ms")) {
        QTest::qWait(step.value("wait_ms").toInt());
    } else if (step.contains("capture")) {
        Capture(window, name + QLatin1Char('-') + step.value("capture").toString());
    } else if (step.contains("choose")) {
        ChooseFromMenu(window, step, name);
    } else if (step.contains("hover") || step.contains("unhover")) {
        const bool entering = step.contains("hover");
        if (QWidget* target = find(step.value(entering ? "hover" : "unhover").toString())) {
            QEvent crossing(entering ? QEvent::Enter : QEvent::Leave);
            QApplication::sendEvent(target, &crossing);
        }
    } else if (step.contains("key")) {
        QWidget* target = find(step.value("object").toString());
        if (target)
            QTest::keyClick(target, KeyOf(step.value("key").toString()));
    } else {
        QString verb;
        for (const char* known : {"click", "type", "set_text", "check", "select", "expand"})
            if (step.contains(QLatin1String(known)))
                verb = QLatin1String(known);
        QWidget* target = verb.isEmpty() ? nullptr : find(step.value(verb).toString());
        if (target == nullptr) {
            SetOutput(QStringLiteral("missing"), step);
            return;
        }
        ApplyInput(*target, verb, step);
    }
}

void DialogShotSession::ChooseFromMenu(QWidget& window, const QJsonObject& step, const QString& name)
{
    const QString buttonName = step.value("from").toString();
    auto* button = qobject_cast<QAbstractButton*>(window.findChild<QWidget*>(buttonName));
    if (!button) {
        SetOutput(QStringLiteral("missing"), step);
        return;
    }
    const QJsonArray path = step.value("choose").toArray();
    // The menu runs its own loop once the button opens it: the entry is
    // picked from inside that loop, and every menu still open is closed.
    QTimer::singleShot(0, &window, [this, path, name, step] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu)
            Capture(*menu, name + QStringLiteral("-menu"));
        QAction* entry = nullptr;
        for (int i = 0; menu && i < path.size(); ++i) {
            entry = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == path.at(i).toString())
                    entry = action;
            menu = entry && i + 1 < path.size() ? entry->menu() : nullptr;
        }
        if (entry && !entry->menu())
            entry->trigger();
        else
            SetOutput(QStringLiteral("missing"), step);
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    button->click();
}

void DialogShotSession::ApplyInput(QWidget& target, const QString& verb, const QJsonObject& step)
{
    if (verb == QLatin1String("click")) {
        auto* view = qobject_cast<QAbstractItemView*>(&target);
        if (auto* button = qobject_cast<QAbstractButton*>(&target)) {
            button->click();
        } else if (view && step.contains("row")) {
            const QModelIndex index = view->model()->index(step.value("row").toInt(), 0, view->rootIndex());
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
        } else {
            QTest::mouseClick(&target, Qt::LeftButton);
        }
    } else if (verb == QLatin1String("type")) {
        target.setFocus();
        // QTest names ASCII keys only; any other character comes as the text
        // of a key without a code, as an input method delivers it.
        for (const QChar character : step.value("text").toString()) {
            if (character.unicode() < 0x80) {
                QTest::keyClick(&target, character.toLatin1());
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(&target, &press);
            QApplication::sendEvent(&target, &release);
        }
    } else if (verb == QLatin1String("set_text")) {
        const QString text = step.value("text").toString();
        if (auto* line = qobject_cast<QLineEdit*>(&target))
            line->setText(text);
        else if (auto* edit = qobject_cast<QTextEdit*>(&target))
            edit->setPlainText(text);
        else if (auto* combo = qobject_cast<QComboBox*>(&target))
            combo->setCurrentText(text);
        else if (auto* spin = qobject_cast<QSpinBox*>(&target))
            spin->setValue(text.toInt());
        else if (auto* real = qobject_cast<QDoubleSpinBox*>(&target))
            real->setValue(text.toDouble());
    } else if (verb == QLatin1String("check")) {
        const bool checked = step.value("checked").toBool(true);
        if (auto* button = qobject_cast<QAbstractButton*>(&target))
            button->setChecked(checked);
        else if (auto* tree = qobject_cast<QTreeWidget*>(&target))
            CheckTreeItem(*tree, step.value("item").toString(), checked);
        else if (auto* table = qobject_cast<QTableWidget*>(&target); table && table->item(step.value("row").toInt(), 0))
            table->item(step.value("row").toInt(), 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    } else if (verb == QLatin1String("select")) {
        const int index = step.value("index").toInt();
        if (auto* combo = qobject_cast<QComboBox*>(&target))
            combo->setCurrentIndex(index);
        else if (auto* view = qobject_cast<QAbstractItemView*>(&target))
            view->setCurrentIndex(view->model()->index(index, 0, view->rootIndex()));
    } else if (verb == QLatin1String("expand")) {
        if (auto* tree = qobject_cast<QTreeView*>(&target))
            tree->expandAll();
    }
}

QJsonObject DialogShotSession::Report(int result) const
{
    return {{"result", result},          {"captures", captures_}, {"questions", questions_}, {"log", log_},
            {"commonEvents", commonEvents_}, {"outputs", outputs_}};
}

} // namespace QivDialogShot
