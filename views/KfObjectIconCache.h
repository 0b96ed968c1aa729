#pragma once

#include <QIcon>
#include <QString>

namespace Qivx::Selka {
class Selka2Object;
}

namespace Qivx::Zel2::QivKestoForge::KfView {

// The cached icon of the resource path (":/" + icon path). One QIcon per
// path for the life of the process, the same object each time; main thread
// only.
const QIcon& GetCachedIcon(const QString& resourcePath);
// The cached icon of the object's icon path; an object without an icon gets
// the empty icon of ":/".
const QIcon& GetObjectIcon(const Selka::Selka2Object* object);

} // namespace Qivx::Zel2::QivKestoForge::KfView
