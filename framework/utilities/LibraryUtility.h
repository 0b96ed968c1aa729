#pragma once

#include <string>
#include <vector>

class QLibrary;
class QObject;

namespace Qivx::SprockQt {

// Loads plug-in libraries at run time. Every returned library is owned by the
// caller and stays loaded until the caller unloads or deletes it; a library
// that fails to load costs one line on the standard error stream.
class LibraryUtility {
public:
    // A name given with ".dll" that names no file is looked up under the
    // platform's own library naming. Null when nothing could be loaded.
    static QLibrary* LoadPluginLibrary(std::string path, QObject* parent);
    // Loads every shared library found in the folders and their sub-folders,
    // folder after folder, each folder's own files first. Files that are no
    // shared library, and links that lead out of their folder, are reported
    // and skipped.
    static std::vector<QLibrary*> LoadPluginLibraries(std::vector<std::string> folders, QObject* parent);
};

} // namespace Qivx::SprockQt
