#include "registry/KfLocalizeMessageSets.h"

#define QIV_KF_DEFINE_MESSAGE_SET(Scope, Set)                                    \
    namespace Qivx::Zel2::QivKestoForge::KfLocalize::Scope {                     \
    const ::Qivx::TypeInfo Set##Type = ::Qivx::TypeInfoOf<Set>();                \
    }
QIV_KF_MESSAGE_SETS(QIV_KF_DEFINE_MESSAGE_SET)
#undef QIV_KF_DEFINE_MESSAGE_SET

namespace Qivx::Zel2::QivKestoForge::KfLocalize {

const QString kLocaleNameChinese = QStringLiteral("zh_CN");
const QString kLocaleNameJapanese = QStringLiteral("ja_JP");

const char* GetMessageSetName(const ::Qivx::TypeInfo& messageSet)
{
#define QIV_KF_NAME_MESSAGE_SET(Scope, Set)                                      \
    if (messageSet == ::Qivx::TypeInfoOf<Scope::Set>())                          \
        return #Scope "::" #Set;
    QIV_KF_MESSAGE_SETS(QIV_KF_NAME_MESSAGE_SET)
#undef QIV_KF_NAME_MESSAGE_SET
    return nullptr;
}

} // namespace Qivx::Zel2::QivKestoForge::KfLocalize
