#include "views/KfObjectIconCache.h"

#include <map>

#include "editing/KfObjectIcons.h"

namespace Qivx::Zel2::QivKestoForge::KfView {

const QIcon& GetCachedIcon(const QString& resourcePath)
{
    // Entries are never removed, so references stay valid.
    static std::map<QString, QIcon> cache;
    auto found = cache.find(resourcePath);
    if (found == cache.end())
        found = cache.emplace(resourcePath, QIcon(resourcePath)).first;
    return found->second;
}

const QIcon& GetObjectIcon(const Selka::Selka2Object* object)
{
    return GetCachedIcon(QStringLiteral(":/") + QString::fromStdString(KfCore::GetObjectIconPath(object)));
}

} // namespace Qivx::Zel2::QivKestoForge::KfView
