#include "framework/utilities/FileUtility.h"

#include "framework/utilities/FileUtilityRecords.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Qivx::SprockQt {

using FileRecords::ToQ;

namespace {

// '\' turned into '/', then at most one trailing '/' removed.
std::string NormalisedPath(const std::string& path)
{
    std::string text = FileUtility::ToSlashPath(path);
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

struct SplitPath {
    std::string folder;
    std::string name;
};

// Cuts the normalised path at its last '/'. Without one, the whole text is
// both the folder and the name.
SplitPath SplitAtLastSeparator(const std::string& path)
{
    const std::string text = NormalisedPath(path);
    const std::string::size_type slash = text.rfind('/');
    if (slash == std::string::npos)
        return {text, text};
    return {text.substr(0, slash), text.substr(slash + 1)};
}

// Position of the '.' that starts the extension of the last path
// component, or npos. Dots in folder names never count.
std::string::size_type ExtensionDot(const std::string& path)
{
    const std::string::size_type separator = path.find_last_of("/\\");
    const std::string::size_type nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::string::size_type dot = path.rfind('.');
    return dot != std::string::npos && dot >= nameStart ? dot : std::string::npos;
}

bool EndsWithSlash(const std::string& text) { return !text.empty() && text.back() == '/'; }

// The file-name check table; '/' first so that allowing it skips one entry.
constexpr const char* kForbiddenNameChars = "/\\?%*:|\"<>.";

const char* ForbiddenChars(bool allowSlash) { return allowSlash ? kForbiddenNameChars + 1 : kForbiddenNameChars; }

} // namespace

std::string FileRecords::ContainingDirectory(const std::string& path)
{
    if (NormalisedPath(path).find('/') == std::string::npos)
        return {};
    return FileUtility::GetDirectoryPath(path);
}

std::string FileUtility::ToSlashPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string FileUtility::GetDirectoryPath(const std::string& path) { return SplitAtLastSeparator(path).folder; }

QString FileUtility::GetDirectoryPath(const QString& path)
{
    return QString::fromStdString(GetDirectoryPath(path.toStdString()));
}

std::string FileUtility::GetFileName(const std::string& path) { return SplitAtLastSeparator(path).name; }

QString FileUtility::GetFileName(const QString& path)
{
    return QString::fromStdString(GetFileName(path.toStdString()));
}

std::string FileUtility::GetFileNameWithoutExtension(const std::string& path)
{
    std::string name = GetFileName(path);
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string FileUtility::GetExtension(const std::string& path)
{
    const std::string name = GetFileName(path);
    const std::string::size_type dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string FileUtility::ChangeExtension(const std::string& path, const std::string& extension)
{
    std::string result = path.substr(0, ExtensionDot(path));
    if (extension.find('.') == std::string::npos)
        result += '.';
    return result + extension;
}

std::string FileUtility::InsertSuffix(const std::string& path, const std::string& suffix)
{
    const std::string::size_type dot = ExtensionDot(path);
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    return path.substr(0, dot) + suffix + "." + extension;
}

std::string FileUtility::ResolveRelativePath(const std::string& baseDirectory, const std::string& path)
{
    if (!QFileInfo(ToQ(path)).isRelative())
        return path;

    if (path.compare(0, 3, "../") == 0) {
        // Only the leading ".." segments climb; later ones stay in the text.
        std::string::size_type restStart = 0;
        std::string base = baseDirectory;
        while (path.compare(restStart, 3, "../") == 0) {
            restStart += 3;
            base = GetDirectoryPath(base);
        }
        std::string result = base + "/" + path.substr(restStart);
        return result == "/" ? std::string() : result;
    }
    if (path.compare(0, 2, "./") == 0) {
        const std::string rest = path.substr(2);
        return EndsWithSlash(baseDirectory) ? baseDirectory + rest : baseDirectory + "/" + rest;
    }
    if (EndsWithSlash(baseDirectory) || (!path.empty() && path.front() == '/'))
        return baseDirectory + path;
    return baseDirectory + "/" + path;
}

int FileUtility::ValidateFileName(const std::string& name, bool allowSlash)
{
    if (name.empty())
        return 1;
    if (name.size() >= 256)
        return 3;
    const std::string forbidden = ForbiddenChars(allowSlash);
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 1 && byte <= 31) || (byte != 0 && forbidden.find(c) != std::string::npos))
            return 2;
    }
    return 0;
}

std::string FileUtility::RemoveInvalidFileNameChars(std::string name, bool allowSlash)
{
    const std::string forbidden = ForbiddenChars(allowSlash);
    name.erase(std::remove_if(name.begin(), name.end(),
                              [&](char c) { return forbidden.find(c) != std::string::npos; }),
               name.end());
    return name;
}

bool FileUtility::Exists(const std::string& path) { return Exists(ToQ(path)); }

bool FileUtility::Exists(const QString& path)
{
    // An empty path would name the current directory for QFileInfo.
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool FileUtility::IsDirectory(const std::string& path) { return !path.empty() && QFileInfo(ToQ(path)).isDir(); }

bool FileUtility::IsSymbolicLink(const std::string& path)
{
    return !path.empty() && QFileInfo(ToQ(path)).isSymLink();
}

bool FileUtility::IsAbsolutePath(const std::string& path) { return !QFileInfo(ToQ(path)).isRelative(); }

namespace {

constexpr QDir::Filters kFileListing = QDir::Files | QDir::NoDotAndDotDot;
constexpr QDir::Filters kDirectoryListing = QDir::Dirs | QDir::NoDotAndDotDot;
// A recursive listing never enters a link to a directory: a link to a
// folder above would make it endless, one to "/" take in the whole disk.
constexpr QDir::Filters kDescentListing = kDirectoryListing | QDir::NoSymLinks;

// Name order ignoring case; names that differ in case alone go lower case
// first, so the order never depends on how the file system lists them.
bool ListedBefore(const QString& a, const QString& b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    for (int i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i])
            continue;
        if (a[i].isLower() != b[i].isLower())
            return a[i].isLower();
        return a[i] < b[i];
    }
    return a.size() < b.size();
}

// Lists `filters` entries of `directory` in name order ignoring case; an
// empty or missing directory lists nothing.
QStringList ListEntries(const QDir& directory, QDir::Filters filters)
{
    if (directory.path().isEmpty() || !directory.exists())
        return {};
    QStringList names = directory.entryList(filters, QDir::Unsorted);
    std::sort(names.begin(), names.end(), ListedBefore);
    return names;
}

// The entries of `listed` kind that `filter` accepts, this level first,
// then the complete result of each sub-directory in turn.
std::vector<std::string> CollectEntries(const std::string& directory, const FileUtility::EntryFilter& filter,
                                        bool recursive, QDir::Filters listed)
{
    std::vector<std::string> result;
    if (!filter || directory.empty())
        return result;
    const QDir dir(ToQ(FileUtility::ToSlashPath(directory)));
    for (const QString& name : ListEntries(dir, listed)) {
        std::string path = dir.filePath(name).toStdString();
        if (filter(path))
            result.push_back(std::move(path));
    }
    if (recursive) {
        for (const QString& name : ListEntries(dir, kDescentListing)) {
            std::vector<std::string> below = CollectEntries(dir.filePath(name).toStdString(), filter, true, listed);
            result.insert(result.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
        }
    }
    return result;
}

} // namespace

std::vector<std::string> FileUtility::GetFiles(const std::string& directory, bool recursive)
{
    return GetFiles(directory, [](const std::string&) { return true; }, recursive);
}

void FileUtility::GetFiles(const std::string& directory, std::vector<std::string>& files, bool recursive)
{
    files = GetFiles(directory, recursive);
}

std::vector<std::string> FileUtility::GetFiles(const std::string& directory, const EntryFilter& filter, bool recursive)
{
    return CollectEntries(directory, filter, recursive, kFileListing);
}

void FileUtility::GetDirectories(std::string directory, std::vector<std::string>& directories, bool recursive)
{
    if (directory.empty())
        return;
    // The path is kept as given apart from its separators, so a trailing
    // '/' doubles in the entries.
    directory = ToSlashPath(directory);
    const std::size_t first = directories.size();
    for (const QString& name : ListEntries(QDir(ToQ(directory)), kDirectoryListing))
        directories.push_back(directory + "/" + name.toStdString());
    if (recursive) {
        const std::size_t last = directories.size();
        for (std::size_t i = first; i < last; ++i)
            if (!IsSymbolicLink(directories[i]))
                GetDirectories(std::string(directories[i]), directories, true);
    }
}

std::vector<std::string> FileUtility::GetDirectories(const std::string& directory, const EntryFilter& filter,
                                                     bool recursive)
{
    return CollectEntries(directory, filter, recursive, kDirectoryListing);
}

} // namespace Qivx::SprockQt
