#pragma once

#include <map>
#include <string>
#include <vector>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// Runs kf_dialog_shot as a user would: one named dialog or widget, offscreen,
// with a script of inputs, over an optional project. The captures are kept in
// the build folder's "dialog-shots/<test suite>.<test>" as the test's
// artefacts.
namespace QivTest {

struct DialogShot {
    int exitCode = -1;
    QString folder;
    // The program's report: "result", "captures", "questions", "log", "outputs".
    QJsonObject report;
    QString errorOutput;

    int Result() const { return report.value("result").toInt(-1); }
    QJsonValue Output(const char* key) const { return report.value("outputs").toObject().value(key); }
    bool Captured(const QString& name) const;
    // The widget tree of a capture ("<dialog object name>[-label]").
    QJsonObject Tree(const QString& capture) const;
    QImage Screenshot(const QString& capture) const;
    // The log lines of the level, in order.
    std::vector<QString> Log(int level) const;
    bool Logged(int level, const QString& text) const;
    // Everything the run printed, for failure messages.
    std::string Describe() const;
};

using ShotArguments = std::map<std::string, std::string>;

// The harness runs in `workingFolder` when one is given, else in the test's.
DialogShot RunDialogShot(const std::string& dialog, const QJsonObject& script = {},
                         const ShotArguments& arguments = {}, const std::string& projectPath = {},
                         const std::string& workingFolder = {});

// A script written as JSON text; a test failure when it does not parse.
QJsonObject Script(const char* json);

// The first node of that object name in a widget tree, depth first; empty
// when there is none.
QJsonObject FindNode(const QJsonObject& tree, const QString& objectName);
// The number of colours in the image: a blank grab has one or two.
int DistinctColours(const QImage& image);

} // namespace QivTest
