#pragma once

#include <QCoreApplication>
#include <QString>

// Gives a class the translation context of its full name, as a Qt meta-object
// class would, without needing the meta-object compiler: metadata texts are
// English source texts translated once, when their registration runs.
#define QIV_TRANSLATION_CONTEXT(FullName)                                     \
public:                                                                       \
    static constexpr const char* kTranslationContext = FullName;              \
    static QString tr(const char* sourceText)                                 \
    {                                                                         \
        return QCoreApplication::translate(kTranslationContext, sourceText);  \
    }

namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas {

// The generic context of registrations that have none of their own.
inline constexpr const char* kGenericTranslationContext = "QObject";

} // namespace Qivx::Zel2::QivKestoForge::KfObjects::Metas
