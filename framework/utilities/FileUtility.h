#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

class QFile;
class QString;

namespace Qivx::SprockQt {

// File-system operations on UTF-8 path strings. Paths may use '/' or '\';
// the operations that normalise return '/'-separated text. Operations that
// change the file system append what they did to a caller-owned log stream;
// a record that begins with "ERR#" is an error. None keeps state, so any
// thread may call them as long as each passes its own log stream or message.
class FileUtility {
public:
    // What a logged move or copy does when the target exists. Passed as an
    // int: any other value leaves everything alone and records nothing.
    enum CollisionMode : int {
        Overwrite = 0,
        SkipIfSame = 1, // equal MD5 digests cancel, different contents replace
        Cancel = 2,
    };

    using EntryFilter = std::function<bool(const std::string&)>;

    // --- copy and replace -------------------------------------------------

    // Copies (or renames) `source` onto `target` unless the target already
    // has the same content. `done` tells whether anything was written;
    // failures are appended to `message`.
    static bool CompareMd5HashAndCopyFile(std::string source, std::string target, std::string& message, bool& done,
                                          bool deleteFirst, bool rename, bool checkWritable);
    // Puts `newFile` in place of `target` through `backup` when the contents
    // differ; `newFile` is gone afterwards in every successful case. On a
    // failure the target keeps its old content. An interrupt (Ctrl+C,
    // SIGTERM) that arrives while the target is moved aside takes effect
    // once the target is whole again.
    static bool CompareMd5HashAndReplaceFile(std::string newFile, std::string target, std::string backup,
                                             std::string& message, bool keepBackup, bool& replaced, bool deleteFirst,
                                             bool checkWritable);
    // The points between the moves of a replace, where tests interrupt it.
    enum class ReplaceStep { TargetMovedAside, NewFileInPlace };
    using ReplaceStepHook = std::function<void(const std::string& target, ReplaceStep step)>;
    // Tests only: called at each step of every replace; an empty hook ends that.
    static void SetReplaceStepHookForTests(ReplaceStepHook hook);
    static bool Copy(std::string source, std::string target, int mode, std::stringstream& log);
    static bool CopyDirectory(std::string source, std::string target, std::stringstream& log);

    // --- create, delete, move and rename -----------------------------------

    static void CreateDirectories(const std::string& path);
    static void CreateDirectories(const std::string& path, std::stringstream& log);
    static void CreateDirectories(const QString& path);
    static void CreateDirectories(const QString& path, std::stringstream& log);
    // True when nothing is left at the path. A directory goes with its tree;
    // a symbolic link (here and in the removals below) goes as a link, and
    // what it points to stays.
    static bool DeleteFile(std::string path, bool clearReadOnly);
    // Without `force` only an empty directory is removed.
    static bool RemoveDirectory(std::string path, bool force);
    static bool DeleteDirectory(std::string path, std::stringstream& log);
    static bool DeleteDirectories(std::vector<std::string> paths, std::stringstream& log, bool checkExists);
    static bool MoveFile(std::string source, std::string target, int mode, std::stringstream& log);
    static bool RenameFile(std::string source, std::string target, std::stringstream& log);

    // --- path texts and names -----------------------------------------------

    static std::string ToSlashPath(std::string path);
    static std::string GetDirectoryPath(const std::string& path);
    static QString GetDirectoryPath(const QString& path);
    static std::string GetFileName(const std::string& path);
    static QString GetFileName(const QString& path);
    static std::string GetFileNameWithoutExtension(const std::string& path);
    static std::string GetExtension(const std::string& path);
    // An extension given with a '.' is appended as it is.
    static std::string ChangeExtension(const std::string& path, const std::string& extension);
    // out/a.wav with _pre gives out/a_pre.wav.
    static std::string InsertSuffix(const std::string& path, const std::string& suffix);
    static std::string ResolveRelativePath(const std::string& baseDirectory, const std::string& path);
    // 0 valid, 1 empty, 2 forbidden character, 3 longer than 255 bytes.
    static int ValidateFileName(const std::string& name, bool allowSlash);
    static std::string RemoveInvalidFileNameChars(std::string name, bool allowSlash);

    // --- tests and listings ---------------------------------------------------

    static bool Exists(const std::string& path);
    static bool Exists(const QString& path);
    static bool IsDirectory(const std::string& path);
    // The entry itself is a symbolic link, whatever it points to.
    static bool IsSymbolicLink(const std::string& path);
    static bool IsAbsolutePath(const std::string& path);
    // Listings skip hidden and system entries and go by name, ignoring case
    // (names that differ in case alone lower case first); a recursive
    // listing gives each level's own entries before those below and does
    // not enter links to directories.
    static std::vector<std::string> GetFiles(const std::string& directory, bool recursive);
    static void GetFiles(const std::string& directory, std::vector<std::string>& files, bool recursive);
    static std::vector<std::string> GetFiles(const std::string& directory, const EntryFilter& filter, bool recursive);
    // Appends to `directories`, keeping what it held.
    static void GetDirectories(std::string directory, std::vector<std::string>& directories, bool recursive);
    static std::vector<std::string> GetDirectories(const std::string& directory, const EntryFilter& filter,
                                                   bool recursive);

    // --- queries and contents -------------------------------------------------

    static long long GetFileSize(const std::string& path);
    // True for an existing entry without its owner's write permission.
    static bool IsReadOnly(const std::string& path);
    // "yyyy/MM/dd hh:mm:ss" in local time.
    static std::string GetLastModifiedText(const std::string& path);
    // Opens the file for reading when it is a regular file (links to one
    // included) of at most `sizeLimit` bytes, never blocking on a FIFO;
    // otherwise false, with `why` naming the path and what stands there.
    static bool OpenForReading(QFile& file, const std::string& path, unsigned long long sizeLimit = ~0ULL,
                               std::string* why = nullptr);
    // Lowercase hexadecimal digests; empty when the file cannot be read.
    static std::string GetFileMd5Hash(const std::string& path);
    static std::string GetMd5Hash(const std::vector<unsigned char>& bytes);
    static std::vector<unsigned char> GetMd5Digest(const std::vector<unsigned char>& bytes);
    static std::vector<unsigned char> GetMd5Digest(const unsigned char* data, unsigned long long length);
    static std::string GetFileCrc32Text(const std::string& path);
    // Whether both paths are one name, however their folders are spelt (one
    // reached through a link). Two names of one file (links of their own)
    // stay two names.
    static bool IsSameEntry(const std::string& pathA, const std::string& pathB);
    // False unless both files can be read and hold the same bytes.
    static bool IsSameFileContent(const std::string& pathA, const std::string& pathB);
    static std::vector<unsigned char> ReadAllBytes(const std::string& path);
    // The writers replace the file whole, and only once every byte reached
    // the disk: a failure leaves the old file as it was, and a symbolic
    // link at the path is replaced rather than written through.
    // False when the file cannot be written completely, `why` (when given)
    // then saying why in the system's words.
    static bool WriteAllBytes(const std::string& path, const std::vector<unsigned char>& bytes,
                              std::string* why = nullptr);
    // Throws std::system_error ("Can't Open File. ...") when the file cannot be opened.
    static std::string ReadTextFile(const std::string& path, const std::string& encoding);
    // False when the file cannot be opened or written completely. With
    // `deferCommit`, a file nothing reads before the step that writes it
    // ends (see Platform::ReplacingFile::DeferCommit).
    static bool WriteTextFile(const std::string& text, const std::string& path, const std::string& encoding,
                              bool writeBom, std::string* why = nullptr, bool deferCommit = false);

    // --- program, user and shell -------------------------------------------------

    static std::string GetApplicationBaseDirectory();
    static std::string GetDocumentsPath();
    static std::string GetGenericDataPath();
    static std::string GetUserName();
    static bool ShowInExplorer(const std::string& path);
    static bool ShowInExplorer(const QString& path);
};

} // namespace Qivx::SprockQt
