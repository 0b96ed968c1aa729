#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>

namespace Qivx::Zel2::QivKestoForge::KfScript {

// One entry of the script list: a script file or a script folder.
class ScriptItemBase {
public:
    virtual ~ScriptItemBase() = default;
    // 1 for a script file, 2 for a script folder.
    virtual int GetItemKind() const = 0;
};

// A Python script with the one-line descriptions of its header: a line
// holding "#", optional white space and "--Description:", whose text may be
// tagged "[en]", "[ja]" or "[zh]"; and whether it holds a block of user
// variables between "--BeginUserVariable" and "--EndUserVariable".
class ScriptFile : public ScriptItemBase {
public:
    explicit ScriptFile(const QString& path);
    int GetItemKind() const override { return 1; }

    QString name;
    QString description;
    QString japaneseDescription;
    QString englishDescription;
    QString chineseDescription;
    // The absolute path; the path as given when it names no file.
    QString filePath;
    QString folderPath;
    bool isFile = false;
    bool hasUserVariables = false;
};

// A script folder: a user's folder shown by its base name, or one of the
// program's own, shown by the name three folders up and " [QIV]".
class ScriptFolder : public ScriptItemBase {
public:
    ScriptFolder(const QString& path, bool isSystemFolder);
    int GetItemKind() const override { return 2; }

    // Empty when the folder does not exist.
    QString name;
    // The absolute path; the path as given when it names no folder.
    QString path;
    bool exists = false;
    bool isSystemFolder = false;
};

// The language of the descriptions shown; one for the whole process.
enum class ScriptDescriptionLanguage { Japanese, English, Chinese };

// The script folders, user folders first, each with the "*.py" files found
// directly in it, in file-name order.
class ScriptTree {
public:
    // Replaces every entry.
    void Rebuild(const std::vector<std::string>& userFolders, const std::vector<std::string>& systemFolders);
    void AddFolder(const QString& path, bool isSystemFolder);

    const std::vector<std::unique_ptr<ScriptFolder>>& GetFolders() const { return folders_; }
    // Entry i holds the files of folder i.
    const std::vector<std::vector<std::unique_ptr<ScriptFile>>>& GetFiles() const { return files_; }

    // From the application's language setting: 1 Japanese, 2 English,
    // 3 Chinese, anything else the system locale's language.
    static void SetDescriptionLanguage(int setting);
    static ScriptDescriptionLanguage GetDescriptionLanguage();

private:
    std::vector<std::unique_ptr<ScriptFolder>> folders_;
    std::vector<std::vector<std::unique_ptr<ScriptFile>>> files_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfScript
