#include "views/KfObjectIconCache.h"

#include <map>

#include "editing/KfObjectIcons.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

const QIcon& GetCachedIcon(const QString& resourcePath)
{
    // Entries are never removed, so references stay valid; the map is never
    // destroyed, since icons must not be freed after the application object
    // at the program's end.
    static auto* const cache = new std::map<QString, QIcon>();
    auto found = cache->find(resourcePath);
    if (found == cache->end())
        found = cache->emplace(resourcePath, QIcon(resourcePath)).first;
    return found->second;
}

const QIcon& GetObjectIcon(const Selka::Selka2Object* object)
{
    return GetCachedIcon(QStringLiteral(":/") + QString::fromStdString(KfCore::GetObjectIconPath(object)));
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
