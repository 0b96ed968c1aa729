#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace Qivx::Selka {
class Selka2Object;
}

// What the build workers share: their texts cross between the maker's UTF-8
// strings and Qt's, and their error logs lie in the project's folder.
namespace Qivx::Zel2::QivKestoForge::KfView::BuildWorkerFiles {

inline QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// One to one, empty lines included.
QStringList ToLines(const std::vector<std::string>& texts);

// The file of that name in the folder of the project file of the project
// directly below the root; empty without a project.
QString ProjectFolderFile(const Selka::Selka2Object* root, const char* fileName);

} // namespace Qivx::Zel2::QivKestoForge::KfView::BuildWorkerFiles
