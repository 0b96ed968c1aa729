#include "framework/utilities/LibraryUtility.h"

#include "framework/utilities/FileUtility.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <iostream>

namespace Qivx::SprockQt {

namespace {

// The file QLibrary is given. An absolute name makes it try that file
// first instead of guessed prefixes and suffixes.
QString LibraryFileName(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists() && info.suffix().compare(QLatin1String("dll"), Qt::CaseInsensitive) == 0)
        return info.absoluteDir().filePath(info.completeBaseName());
    return info.absoluteFilePath();
}

QLibrary* Load(const QString& fileName, QObject* parent)
{
    auto* library = new QLibrary(fileName, parent);
    if (library->load())
        return library;
    std::cerr << library->errorString().toStdString() << std::endl;
    delete library;
    return nullptr;
}

} // namespace

QLibrary* LibraryUtility::LoadPluginLibrary(std::string path, QObject* parent)
{
    return Load(LibraryFileName(path), parent);
}

std::vector<QLibrary*> LibraryUtility::LoadPluginLibraries(std::vector<std::string> folders, QObject* parent)
{
    // Each file with the folder it was found in: a link that leaves its
    // folder would load code from wherever it points.
    std::vector<std::pair<std::string, QString>> paths;
    for (const std::string& folder : folders) {
        const QString root = QFileInfo(QString::fromStdString(folder)).canonicalFilePath();
        for (std::string& file : FileUtility::GetFiles(folder, true))
            paths.emplace_back(std::move(file), root);
    }
    std::vector<QLibrary*> libraries;
    for (const auto& [path, root] : paths) {
        const QFileInfo info(QString::fromStdString(path));
        const QString fileName = info.absoluteFilePath();
        if (!info.canonicalFilePath().startsWith(root + QLatin1Char('/'))) {
            std::cerr << "Cannot load library " << fileName.toStdString() << ": it leads out of its folder"
                      << std::endl;
            continue;
        }
        // Only files named as shared libraries are handed to the loader: it
        // would run the start-up code of anything that it can map.
        if (!QLibrary::isLibrary(fileName)) {
            std::cerr << "Cannot load library " << fileName.toStdString() << ": not a shared library" << std::endl;
            continue;
        }
        if (QLibrary* library = Load(fileName, parent))
            libraries.push_back(library);
    }
    return libraries;
}

} // namespace Qivx::SprockQt
