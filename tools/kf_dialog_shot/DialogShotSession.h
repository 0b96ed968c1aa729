#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QSize>
#include <QString>

#include "model/KfOoToolConfig.h"
#include "project/core/KfCoreManager.h"

class QDialog;
class QWidget;

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfCore {
class KfCoreComponent;
}

namespace QivDialogShot {

// The non-empty items of a comma-separated argument, in order.
std::vector<std::string> SplitList(const std::string& text);

class ShotPrompt;

// One run of the harness: a core manager with the fixture project loaded,
// the script of inputs, and the folder where every state of a dialog is
// written as `<name>.json` (its widget tree) and `<name>.png` (its
// screenshot).
//
// The script is a JSON object:
//   "answers": message-box answers in the order the boxes come, each a
//              button word ("Yes") or its index; missing ones take the safe
//              button
//   "texts", "paths": answers of text boxes and choosers; missing: cancelled
//   "dialogs": per dialog object name, {"steps": [...], "end": ...}
// A step is one of
//   {"click": name}  {"type": name, "text": t}  {"set_text": name, "text": t}
//   {"check": name, "checked": b}  {"select": name, "index": i}
//   {"check": table, "row": r, "checked": b}
//   {"click": view, "row": r}  {"check": tree, "item": "Group/Item", "checked": b}
//   {"key": "Escape"|"Return"|..., "object": name (optional)}
//   {"expand": name}  {"wait_ms": n}  {"capture": label}
//   {"choose": ["Submenu", "Entry"], "from": button}: clicks the button and
//              picks the entry of the menu it opens (captured as
//              "<capture>-menu")
//   {"hover": name}  {"unhover": name}: the mouse enters or leaves it
// and "end" says what happens when the steps are done and the dialog is
// still open: "accept", "reject" (closes it if its reject keeps it open),
// "wait" (until it closes itself: a progress dialog, whose task may not have
// begun yet) or, by default, "close" (rejected). A dialog that waits is
// driven by another thread too: each step's state is captured as the step
// leaves it, before that thread's next call can change or close it.
class DialogShotSession {
public:
    struct Options {
        std::string outputFolder;
        std::string projectPath;
        QJsonObject script;
        std::map<std::string, std::string> arguments;
    };

    explicit DialogShotSession(Options options);
    ~DialogShotSession();

    Qivx::Zel2::QivKestoForge::KfCore::KfCoreManager& Core() { return core_; }
    // The loaded project's root; null before LoadProject or without one.
    Qivx::Selka::Selka2Object* Root();
    // Loads the project of the options with every work unit.
    bool LoadProject(std::string& message);
    // The preview settings the arguments ask for, after the project loaded:
    //   "presets": more presets, "Class:Name,..." (the class without its
    //              namespace, such as KfOoTargetPreviewSettingPc)
    //   "addresses": "Name=address,..."; "interior": "Name=0|1,..."
    //   "referenced": "Preset:Target,...", maps in the project's user
    //              settings that link the target configuration to the preset
    void ApplyPreviewSettingArguments();
    std::string Argument(const std::string& key, const std::string& fallback = {}) const;
    const std::string& OutputFolder() const { return options_.outputFolder; }

    // Runs the dialog modally with its steps, capturing it when shown and
    // after every step that leaves it open; the dialog's result. With
    // `whenReady`, the first capture and the steps wait until the dialog
    // shows the state it is to show: `whenReady` gets the call to make then.
    int RunModal(QDialog& dialog, const std::function<void(std::function<void()> ready)>& whenReady = {});
    // Shows the widget (in a window of the size when it is no window of its
    // own), runs its steps and captures it; 0.
    int ShowWidget(QWidget& widget, QSize size = QSize());
    // Writes `<name>.json` and `<name>.png` of the widget's window.
    void Capture(QWidget& widget, const QString& name);

    // A value printed with the result.
    void SetOutput(const QString& key, const QJsonValue& value) { outputs_[key] = value; }
    void RecordQuestion(const QJsonObject& question) { questions_.append(question); }
    // The next scripted answer of that list ("answers", "texts", "paths").
    QJsonValue NextAnswer(const char* list);

    // The result, the captures, the questions, the log lines, the codes of
    // the common events sent, and the outputs.
    QJsonObject Report(int result) const;

private:
    void RunSteps(QWidget& widget, const QString& objectName, const QString& name);
    // Capture without letting the event loop run first.
    void CaptureAsIs(QWidget& widget, const QString& name);
    void ApplyStep(QWidget& window, const QJsonObject& step, const QString& name);
    void ApplyInput(QWidget& target, const QString& verb, const QJsonObject& step);
    void ChooseFromMenu(QWidget& window, const QJsonObject& step, const QString& name);
    QString CaptureName(const QString& objectName);

    Options options_;
    // The tool configuration as a first run of the program has it.
    // The tool's preview settings, the session's own. Declared before the
    // core manager so that they outlive the project, whose maps point at
    // them.
    struct PreviewSettingsOwner {
        Qivx::Zel2::QivKestoForge::KfCore::KfOoTargetPreviewSettingFolder* folder = nullptr;
        ~PreviewSettingsOwner();
    } previewSettings_;
    Qivx::Zel2::QivKestoForge::KfCore::KfOoToolConfig toolConfig_;
    Qivx::Zel2::QivKestoForge::KfCore::KfCoreManager core_;
    std::unique_ptr<ShotPrompt> prompt_;
    std::map<std::string, int> answerPositions_;
    std::map<QString, int> dialogRuns_;
    QJsonArray captures_;
    QJsonArray questions_;
    QJsonArray log_;
    QJsonArray commonEvents_;
    std::unique_ptr<Qivx::Zel2::QivKestoForge::KfCore::KfCoreComponent> eventRecorder_;
    QJsonObject outputs_;
};

} // namespace QivDialogShot
