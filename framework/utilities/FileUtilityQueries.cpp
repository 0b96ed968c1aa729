#include "framework/utilities/FileUtility.h"

#include "framework/utilities/FileUtilityRecords.h"
#include "framework/utilities/StringUtility.h"
#include "platform/file/ReplacingFile.h"
#include "platform/file/ReadingFile.h"
#include "platform/shell/FileManager.h"
#include "platform/shell/UserAccount.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextCodec>
#include <QTextStream>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <ios>
#include <sstream>
#include <system_error>

namespace Qivx::SprockQt {

using FileRecords::ToQ;

namespace {

std::string HexText(const QByteArray& digest) { return digest.toHex().toStdString(); }

// The file at the path is replaced whole once every byte reached the disk; a
// link there is replaced, never written through. A file that may not be
// written stays as it is, as it would when written in place.
bool WriteWhole(const std::string& path, const char* data, std::size_t size, std::string* why,
                bool deferCommit = false)
{
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode) && ::access(path.c_str(), W_OK) != 0) {
        if (why)
            *why = Platform::SystemErrorText(errno);
        return false;
    }
    Platform::ReplacingFile file(path);
    if (deferCommit)
        file.DeferCommit();
    if (file.Open() && file.Write(data, size) && file.Commit())
        return true;
    if (why)
        *why = file.GetError();
    return false;
}

std::vector<unsigned char> ToBytes(const QByteArray& data)
{
    return std::vector<unsigned char>(data.begin(), data.end());
}

QByteArray Md5Of(const unsigned char* data, unsigned long long length)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    // addData takes an int length; large buffers go in pieces.
    constexpr unsigned long long kPiece = 1ULL << 30;
    for (unsigned long long offset = 0; offset < length; offset += kPiece) {
        const unsigned long long size = std::min(kPiece, length - offset);
        hash.addData(reinterpret_cast<const char*>(data + offset), static_cast<int>(size));
    }
    return hash.result();
}

// The first entry of a standard location list, or empty text.
std::string FirstLocation(const QStringList& locations) { return locations.value(0).toStdString(); }

} // namespace

QString FileRecords::ProgramBaseDirectory(const QString& programDirectory)
{
    if (programDirectory.isEmpty())
        return {};
    QString path = QDir::cleanPath(programDirectory);
    const QString last = QFileInfo(path).fileName().toLower();
    if (last == QLatin1String("debug") || last == QLatin1String("release"))
        path = QDir::cleanPath(path + QStringLiteral("/.."));
    return QDir(path).absolutePath();
}

long long FileUtility::GetFileSize(const std::string& path)
{
    const QFileInfo info(ToQ(path));
    return Exists(path) ? info.size() : 0;
}

bool FileUtility::IsReadOnly(const std::string& path)
{
    // The owner's write bit decides, as the file's read-only mark does, also
    // for a user (such as root) whom the system would let write anyway.
    return Exists(path) && !QFileInfo(ToQ(path)).permission(QFileDevice::WriteOwner);
}

std::string FileUtility::GetLastModifiedText(const std::string& path)
{
    // A missing file has no time and gives the lone separator.
    const QDateTime modified = QFileInfo(ToQ(path)).lastModified();
    return (modified.toString(QStringLiteral("yyyy/MM/dd")) + ' ' + modified.toString(QStringLiteral("hh:mm:ss")))
        .toStdString();
}

bool FileUtility::OpenForReading(QFile& file, const std::string& path, unsigned long long sizeLimit, std::string* why)
{
    // Only a regular file is read: a FIFO would block the open and a device
    // give bytes without end.
    Platform::ReadingFile checked;
    if (!checked.Open(path, sizeLimit)) {
        if (why != nullptr)
            *why = checked.GetError();
        return false;
    }
    if (!file.open(checked.Release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (why != nullptr)
            *why = "cannot read " + path + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

std::string FileUtility::GetFileMd5Hash(const std::string& path)
{
    QFile file;
    if (!OpenForReading(file, path))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    // A read that fails half-way is as unreadable as one that never began.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return {};
    return HexText(hash.result());
}

std::string FileUtility::GetMd5Hash(const std::vector<unsigned char>& bytes)
{
    return HexText(Md5Of(bytes.data(), bytes.size()));
}

std::vector<unsigned char> FileUtility::GetMd5Digest(const std::vector<unsigned char>& bytes)
{
    return ToBytes(Md5Of(bytes.data(), bytes.size()));
}

std::vector<unsigned char> FileUtility::GetMd5Digest(const unsigned char* data, unsigned long long length)
{
    return ToBytes(Md5Of(data, data ? length : 0));
}

std::string FileUtility::GetFileCrc32Text(const std::string& path)
{
    QFile file;
    if (!OpenForReading(file, path))
        return {};
    char block[4096];
    unsigned int crc = 0;
    for (;;) {
        const qint64 read = file.read(block, sizeof block);
        if (read < 0)
            return {};
        if (read == 0)
            break;
        crc = StringUtility::Crc32(block, static_cast<unsigned long long>(read), crc);
    }
    std::ostringstream text;
    text << std::hex << crc;
    return text.str();
}

bool FileUtility::IsSameEntry(const std::string& pathA, const std::string& pathB)
{
    if (pathA == pathB)
        return true;
    const std::filesystem::path a(pathA);
    const std::filesystem::path b(pathB);
    if (a.filename() != b.filename())
        return false;
    // A bare name lies in the current folder.
    auto folderOf = [](const std::filesystem::path& path) {
        return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    };
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(folderOf(a), error);
    if (error)
        return false;
    const std::filesystem::path other = std::filesystem::canonical(folderOf(b), error);
    return !error && folder == other;
}

bool FileUtility::IsSameFileContent(const std::string& pathA, const std::string& pathB)
{
    if (!Exists(pathA) || !Exists(pathB))
        return false;
    if (GetFileSize(pathA) != GetFileSize(pathB))
        return false;
    const std::string digest = GetFileMd5Hash(pathA);
    return !digest.empty() && digest == GetFileMd5Hash(pathB);
}

std::vector<unsigned char> FileUtility::ReadAllBytes(const std::string& path)
{
    QFile file;
    if (!OpenForReading(file, path))
        return {};
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return ToBytes(data);
}

bool FileUtility::WriteAllBytes(const std::string& path, const std::vector<unsigned char>& bytes, std::string* why)
{
    return WriteWhole(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), why);
}

std::string FileUtility::ReadTextFile(const std::string& path, const std::string& encoding)
{
    QFile file;
    std::string why;
    if (!OpenForReading(file, path, ~0ULL, &why))
        throw std::system_error(std::error_code(5, std::iostream_category()),
                                "Can't Open File. " + FileRecords::Quoted(path) + " (" + why + ")");
    QTextStream stream(&file);
    stream.setCodec(encoding.c_str());
    return stream.readAll().toStdString();
}

bool FileUtility::WriteTextFile(const std::string& text, const std::string& path, const std::string& encoding,
                                bool writeBom, std::string* why, bool deferCommit)
{
    // Shift_JIS goes through the one conversion that keeps the characters
    // the codec alone would lose.
    const QTextCodec* codec = QTextCodec::codecForName(encoding.c_str());
    if (codec != nullptr && codec->name() == "Shift_JIS") {
        const std::string bytes = StringUtility::ToShiftJis(text, false);
        return WriteWhole(path, bytes.data(), bytes.size(), why, deferCommit);
    }
    QByteArray bytes;
    {
        QTextStream stream(&bytes, QIODevice::WriteOnly);
        if (writeBom && encoding == "UTF-8")
            stream.setGenerateByteOrderMark(true);
        stream.setCodec(encoding.c_str());
        stream << QString::fromStdString(text);
        stream.flush();
        if (stream.status() != QTextStream::Ok) {
            if (why)
                *why = "the text cannot be encoded as " + encoding;
            return false;
        }
    }
    return WriteWhole(path, bytes.constData(), static_cast<std::size_t>(bytes.size()), why, deferCommit);
}

std::string FileUtility::GetApplicationBaseDirectory()
{
    return FileRecords::ProgramBaseDirectory(QCoreApplication::applicationDirPath()).toStdString();
}

std::string FileUtility::GetDocumentsPath()
{
    // Read once, as the data path is: the application log asks at each line.
    static const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return FirstLocation(locations);
}

std::string FileUtility::GetGenericDataPath()
{
    // Read once; the list does not change while the program runs.
    static const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    return FirstLocation(locations);
}

std::string FileUtility::GetUserName() { return Platform::LoginName(); }

bool FileUtility::ShowInExplorer(const std::string& path) { return ShowInExplorer(ToQ(path)); }

bool FileUtility::ShowInExplorer(const QString& path)
{
    if (!Exists(path))
        return false;
    return Platform::ShowInFileManager(path);
}

} // namespace Qivx::SprockQt
