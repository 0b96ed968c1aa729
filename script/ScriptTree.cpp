#include "script/ScriptTree.h"

#include "framework/utilities/FileUtility.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <atomic>

namespace Qivx::Zel2::QivKestoForge::KfScript {

namespace {

std::atomic<ScriptDescriptionLanguage> gDescriptionLanguage{ScriptDescriptionLanguage::English};

const QRegularExpression& DescriptionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("#[\\s]*\\-\\-Description:"));
    return pattern;
}

const QRegularExpression& UserVariablePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("#[\\s]*\\-\\-BeginUserVariable[^\\n]*\\n(.*)#[\\s]*\\-\\-EndUserVariable"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

} // namespace

ScriptFile::ScriptFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (!info.isFile()) {
        filePath = path;
        return;
    }
    isFile = true;
    name = info.baseName();
    filePath = info.absoluteFilePath();
    folderPath = info.absolutePath();

    QFile file;
    if (!SprockQt::FileUtility::OpenForReading(file, filePath.toStdString()))
        return;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        const QRegularExpressionMatch match = DescriptionPattern().match(line);
        if (!match.hasMatch())
            continue;
        const QString text = line.mid(match.capturedEnd());
        if (text.startsWith(QLatin1String("[en]")))
            englishDescription = text.mid(4);
        else if (text.startsWith(QLatin1String("[ja]")))
            japaneseDescription = text.mid(4);
        else if (text.startsWith(QLatin1String("[zh]")))
            chineseDescription = text.mid(4);
        else
            description = text;
    }
    stream.seek(0);
    hasUserVariables = UserVariablePattern().match(stream.readAll()).hasMatch();
}

ScriptFolder::ScriptFolder(const QString& folderPath, bool systemFolder) : isSystemFolder(systemFolder)
{
    if (folderPath.isEmpty())
        return;
    const QFileInfo info(folderPath);
    if (!info.isDir()) {
        path = folderPath;
        return;
    }
    exists = true;
    if (isSystemFolder) {
        QDir up(info.absoluteFilePath());
        for (int i = 0; i < 3; ++i)
            up.cdUp();
        name = up.dirName() + QStringLiteral(" [QIV]");
    } else {
        name = info.baseName();
    }
    path = info.absoluteFilePath();
}

void ScriptTree::Rebuild(const std::vector<std::string>& userFolders, const std::vector<std::string>& systemFolders)
{
    folders_.clear();
    files_.clear();
    for (const std::string& folder : userFolders)
        AddFolder(QString::fromStdString(folder), false);
    for (const std::string& folder : systemFolders)
        AddFolder(QString::fromStdString(folder), true);
}

void ScriptTree::AddFolder(const QString& path, bool isSystemFolder)
{
    folders_.push_back(std::make_unique<ScriptFolder>(path, isSystemFolder));
    std::vector<std::unique_ptr<ScriptFile>>& files = files_.emplace_back();
    if (path.isEmpty())
        return;
    QFileInfoList entries = QDir(path).entryInfoList({QStringLiteral("*.py")});
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    for (const QFileInfo& entry : entries)
        files.push_back(std::make_unique<ScriptFile>(entry.absoluteFilePath()));
}

void ScriptTree::SetDescriptionLanguage(int setting)
{
    ScriptDescriptionLanguage language = ScriptDescriptionLanguage::English;
    switch (setting) {
    case 1:
        language = ScriptDescriptionLanguage::Japanese;
        break;
    case 2:
        language = ScriptDescriptionLanguage::English;
        break;
    case 3:
        language = ScriptDescriptionLanguage::Chinese;
        break;
    default:
        switch (QLocale::system().language()) {
        case QLocale::Japanese:
            language = ScriptDescriptionLanguage::Japanese;
            break;
        case QLocale::Chinese:
            language = ScriptDescriptionLanguage::Chinese;
            break;
        default:
            break;
        }
    }
    gDescriptionLanguage = language;
}

ScriptDescriptionLanguage ScriptTree::GetDescriptionLanguage() { return gDescriptionLanguage; }

} // namespace Qivx::Zel2::QivKestoForge::KfScript
