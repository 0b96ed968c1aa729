#include "tests/views/DialogShotRunner.h"

#include <set>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace QivTest {

namespace {

QString ArtefactFolder()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = test ? QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name())
                              : QStringLiteral("shot");
    return QDir(QStringLiteral(QIV_DIALOG_SHOT_ARTEFACTS)).filePath(name);
}

} // namespace

bool DialogShot::Captured(const QString& name) const
{
    return report.value("captures").toArray().contains(name);
}

QJsonObject DialogShot::Tree(const QString& capture) const
{
    QFile file(QDir(folder).filePath(capture + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QImage DialogShot::Screenshot(const QString& capture) const
{
    return QImage(QDir(folder).filePath(capture + QStringLiteral(".png")));
}

std::vector<QString> DialogShot::Log(int level) const
{
    std::vector<QString> lines;
    for (const QJsonValue& entry : report.value("log").toArray())
        if (entry.toArray().at(0).toInt() == level)
            lines.push_back(entry.toArray().at(1).toString());
    return lines;
}

bool DialogShot::Logged(int level, const QString& text) const
{
    for (const QString& line : Log(level))
        if (line == text)
            return true;
    return false;
}

std::string DialogShot::Describe() const
{
    return "exit " + std::to_string(exitCode) + "\n" +
           QJsonDocument(report).toJson(QJsonDocument::Indented).left(6000).toStdString() + "\n" +
           errorOutput.right(3000).toStdString();
}

DialogShot RunDialogShot(const std::string& dialog, const QJsonObject& script, const ShotArguments& arguments,
                         const std::string& projectPath, const std::string& workingFolder)
{
    DialogShot shot;
    shot.folder = ArtefactFolder();
    QDir(shot.folder).removeRecursively();
    QDir().mkpath(shot.folder);

    QStringList options{QStringLiteral("--dialog"), QString::fromStdString(dialog), QStringLiteral("--out"),
                        shot.folder};
    if (!projectPath.empty())
        options << QStringLiteral("--project") << QString::fromStdString(projectPath);
    if (!script.isEmpty())
        options << QStringLiteral("--script-json") << QString::fromUtf8(QJsonDocument(script).toJson());
    for (const auto& [key, value] : arguments)
        options << QStringLiteral("--arg") << QString::fromStdString(key + "=" + value);

    // The per-user folders of a fresh user, the sample project's user.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("USER"), QStringLiteral("sample"));
    environment.insert(QStringLiteral("LOGNAME"), QStringLiteral("sample"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingFolder.empty())
        process.setWorkingDirectory(QString::fromStdString(workingFolder));
    process.start(QStringLiteral(QIV_DIALOG_SHOT_PATH), options);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished();
    }
    shot.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    shot.errorOutput = QString::fromUtf8(process.readAllStandardError());
    const QByteArray output = process.readAllStandardOutput();
    shot.report = QJsonDocument::fromJson(output.left(output.indexOf('\n'))).object();
    return shot;
}

QJsonObject Script(const char* json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_TRUE(document.isObject()) << error.errorString().toStdString() << "\n" << json;
    return document.object();
}

QJsonObject FindNode(const QJsonObject& tree, const QString& objectName)
{
    if (tree.value("objectName").toString() == objectName)
        return tree;
    for (const QJsonValue& child : tree.value("children").toArray()) {
        const QJsonObject found = FindNode(child.toObject(), objectName);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

int DistinctColours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

} // namespace QivTest
